"""schemehash.Policy over the library's policy: parsed from text or a file,
its refusals with their line, verdicts with their reasons, new values and
the upgrade on login; and the policy a CryptContext judges by."""

import pytest

import schemehash

TEXT = """\
# a site's policy
default SHA512-CRYPT rounds=10000
accept BCRYPT cost>=8
accept SSHA512
"""


def test_verdicts_with_their_reasons():
    policy = schemehash.Policy(TEXT)
    assert policy.default_scheme == "SHA512-CRYPT"
    assert policy.text == TEXT
    rows = [
        (schemehash.make("x", "SHA512-CRYPT", rounds=10000), ("ok", "")),
        (schemehash.make("x", "SHA512-CRYPT", rounds=20000), ("ok", "")),
        (schemehash.make("x", "SHA512-CRYPT", rounds=9999), ("needs_update", "rounds 9999 below 10000")),
        (schemehash.make("x", "BCRYPT", cost=8), ("ok", "")),
        (schemehash.make("x", "BCRYPT-2Y", cost=8), ("ok", "")),  # BCRYPT covers $2y$
        (schemehash.make("x", "BCRYPT", cost=7), ("needs_update", "cost 7 below 8")),
        (schemehash.make("x", "SSHA512"), ("ok", "")),
        (schemehash.make("x", "SSHA"), ("needs_update", "{SSHA} is not accepted")),
        ("!$6$locked", ("no_password", "the field is locked")),
        ("not a value", ("unreadable", "none of the forms read here, or malformed")),
    ]
    for stored, verdict in rows:
        assert policy.verdict(stored) == verdict, stored
        if verdict[0] in ("ok", "needs_update"):
            assert policy.needs_update(stored) is (verdict[0] == "needs_update")
        else:
            with pytest.raises(schemehash.UnreadableValue):
                policy.needs_update(stored)


def test_new_values_and_the_upgrade_on_login(tmp_path):
    path = tmp_path / "policy"
    path.write_text(TEXT)
    policy = schemehash.Policy.from_file(path)
    fresh = policy.hash("correct horse")
    assert fresh.startswith("$6$rounds=10000$")
    assert schemehash.verify("correct horse", fresh) and not policy.needs_update(fresh)
    assert policy.hash("correct horse", form="ldap").startswith("{CRYPT}$6$rounds=10000$")

    weak = schemehash.make("correct horse", "SSHA", salt=b"NaCl")
    assert policy.verify_and_update("wrong", weak) == (False, None)
    ok, new = policy.verify_and_update("correct horse", weak)
    # The new value in the stored value's form: {SSHA} stands under a tag the
    # directory servers read.
    assert ok is True and new.startswith("{CRYPT}$6$rounds=10000$")
    assert schemehash.verify("correct horse", new) and not policy.needs_update(new)
    assert policy.verify_and_update("correct horse", fresh) == (True, None)
    with pytest.raises(schemehash.UnreadableValue):
        policy.verify_and_update("x", "not a value")
    # A PostgreSQL md5 value is checked for its role's name.
    pg = schemehash.make("correct horse", "PG-MD5", user="alice")
    ok, new = policy.verify_and_update("correct horse", pg, user="alice")
    assert ok is True and new.startswith("$6$rounds=10000$")
    assert policy.verify_and_update("correct horse", pg, user="bob") == (False, None)
    with pytest.raises(ValueError, match="user=NAME"):
        policy.verify_and_update("correct horse", pg)


def test_the_built_in_policy():
    policy = schemehash.Policy.builtin()
    assert policy.default_scheme == "ARGON2ID"
    assert "accept BCRYPT cost>=10" in policy.text
    assert not policy.needs_update(policy.hash("pw"))
    assert policy.needs_update(schemehash.make("pw", "BCRYPT", cost=9))
    assert not policy.needs_update(schemehash.make("pw", "PASSLIB-SCRYPT", cost=17))
    assert policy.needs_update(schemehash.make("pw", "PASSLIB-SCRYPT", cost=16))


REFUSED = [
    ("", "no default line"),
    ("accept SSHA\n", "no default line"),
    ("default SSHA\ndefault SSHA512\n", "line 2: "),
    ("default NO-SUCH\n", "line 1: unknown scheme NO-SUCH"),
    ("default SHA512-CRYPT rounds=5\n", "line 1: rounds takes a number from 1000 to 999999999 for SHA512-CRYPT"),
    ("default SSHA\nallow BCRYPT\n", "line 2: "),
    ("default SSHA\naccept DES-CRYPT\n", "line 2: "),
    ("default SSHA\naccept SSHA rounds>=5\n", "line 2: "),
]


@pytest.mark.parametrize("text,words", REFUSED, ids=[r[0][:30] for r in REFUSED])
def test_texts_that_are_no_policy(text, words):
    with pytest.raises(schemehash.PolicyError) as caught:
        schemehash.Policy(text)
    assert str(caught.value).startswith(words)
    assert isinstance(caught.value, ValueError)


def test_a_policy_is_text():
    with pytest.raises(TypeError):
        schemehash.Policy(42)
    assert schemehash.Policy(TEXT.encode()).default_scheme == "SHA512-CRYPT"
    with pytest.raises(FileNotFoundError):
        schemehash.Policy.from_file("/nonexistent/policy")


def test_a_crypt_context_is_judged_by_its_policy():
    ctx = schemehash.CryptContext(
        schemes=["argon2", "bcrypt", "sha512_crypt", "ldap_salted_sha1"],
        deprecated=["ldap_salted_sha1"],
        argon2__memory_cost=1024,
        argon2__time_cost=2,
        argon2__parallelism=2,
        bcrypt__min_rounds=6,
        sha512_crypt__rounds=5000,
    )
    assert ctx.policy.text == (
        "default ARGON2ID memory=1024 passes=2 lanes=2\n"
        "accept ARGON2ID memory>=1024 passes>=2\n"
        "accept BCRYPT cost>=6\n"
        "accept SHA512-CRYPT rounds>=5000\n"
    )
    # A handler that is not deprecated but whose settings make no default
    # line of their own still judges by its accept line.
    pg = schemehash.CryptContext(schemes=["postgres_md5", "mysql41"], deprecated=["mysql41"])
    assert "accept PG-MD5" in pg.policy.text
    assert not pg.needs_update(schemehash.make("pw", "PG-MD5", user="alice"))
    assert pg.needs_update(schemehash.make("pw", "MYSQL-NATIVE"))
