"""schemehash.CryptContext against passlib's CryptContext for the same
configurations: the same handler names, the same layouts, the same answers
of identify, verify and verify_and_update, and needs_update by the "at
least" rule (where passlib asks only for its min_rounds)."""

import warnings

import pytest

import schemehash

CONFIGS = [
    (
        ["sha512_crypt", "md5_crypt", "ldap_salted_sha1", "apr_md5_crypt"],
        {"deprecated": "auto", "sha512_crypt__rounds": 5000},
    ),
    (
        ["bcrypt", "ldap_salted_sha512", "ldap_md5", "des_crypt"],
        {"deprecated": ["ldap_salted_sha512", "ldap_md5", "des_crypt"], "bcrypt__rounds": 4},
    ),
    (
        ["argon2", "pbkdf2_sha256", "scrypt", "ldap_pbkdf2_sha512"],
        {
            "deprecated": "auto",
            "argon2__memory_cost": 256,
            "argon2__time_cost": 1,
            "argon2__parallelism": 2,
            "pbkdf2_sha256__rounds": 1000,
            "scrypt__rounds": 4,
            "ldap_pbkdf2_sha512__rounds": 1000,
        },
    ),
    (
        ["pbkdf2_sha512", "pbkdf2_sha1", "ldap_sha256_crypt", "ldap_bcrypt", "mysql41"],
        {"default": "ldap_sha256_crypt", "all__rounds": 1000, "ldap_bcrypt__rounds": 5, "deprecated": ["mysql41"]},
    ),
    (
        ["ldap_salted_sha256", "ldap_salted_md5", "sha256_crypt", "ldap_sha1"],
        {"ldap_salted_sha256__salt_size": 12, "sha256_crypt__rounds": 1000},
    ),
]

PASSWORDS = ["correct horse", "pässwörd ✓"]


@pytest.fixture(scope="module")
def passlib_context():
    return pytest.importorskip("passlib.context").CryptContext


def both(passlib_context, names, settings):
    ours = schemehash.CryptContext(schemes=names, **settings)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        theirs = passlib_context(schemes=names, **settings)
    return ours, theirs


def values_of(theirs, names):
    """A value of each handler of the context, by passlib, with the
    context's settings (the read-only ones by passlib's own handler)."""
    made = {}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for name in names:
            made[name] = theirs.hash(PASSWORDS[1], scheme=name)
    return made


def settings_of(theirs, name, value):
    """passlib's reading of a value's settings, its salt and checksum left
    out (where the handler has parsehash), and schemehash's."""
    handler = theirs.handler(name)
    try:
        parsed = handler.parsehash(value, checksum=False)
    except AttributeError:  # a wrapper handler: its inner layout, ours read
        parsed = {}
    parsed.pop("salt", None)
    info = schemehash.identify(value)
    return parsed, info.scheme, info.form, info.params


@pytest.mark.parametrize("names,settings", CONFIGS, ids=[c[0][0] for c in CONFIGS])
def test_the_same_answers_as_passlib(passlib_context, names, settings):
    ours, theirs = both(passlib_context, names, settings)
    assert ours.schemes() == tuple(names)
    assert ours.default_scheme() == theirs.default_scheme()
    table = schemehash._handlers.handlers()

    # Every value either made verifies with both, and both name its handler.
    made = values_of(theirs, names)
    for name in names:
        if table[name].makes:
            ours_value = ours.hash(PASSWORDS[1], scheme=name)
            made[name + " (ours)"] = ours_value
            # The same layout and settings as passlib writes for this context.
            assert settings_of(theirs, name, ours_value) == settings_of(theirs, name, made[name]), ours_value
    for label, value in made.items():
        name = label.split(" ")[0]
        assert ours.identify(value) == theirs.identify(value) == name, value
        for pw in PASSWORDS:
            expected = pw == PASSWORDS[1]
            assert ours.verify(pw, value) is expected, (label, value)
            assert theirs.verify(pw, value) is expected, (label, value)
        if name in (theirs.default_scheme(),):
            # passlib wants its own 16-byte tag of an Argon2 value; ours
            # are 32 bytes, as the library makes them.
            assert ours.needs_update(value) is False, value
            assert theirs.needs_update(value) is (name == "argon2" and label.endswith("(ours)")), value
            assert ours.verify_and_update(PASSWORDS[1], value) == (True, None)
        elif name in ours._deprecated:
            assert ours.needs_update(value) is True and theirs.needs_update(value) is True, value
            ok, new = ours.verify_and_update(PASSWORDS[1], value)
            assert ok is True and theirs.identify(new) == theirs.default_scheme()
            assert theirs.verify(PASSWORDS[1], new)
        assert ours.verify_and_update(PASSWORDS[0], value) == (False, None)

    # The default's new value is passlib's layout.
    fresh = ours.hash(PASSWORDS[0])
    assert theirs.identify(fresh) == theirs.default_scheme()
    assert theirs.verify(PASSWORDS[0], fresh)
    assert not ours.needs_update(fresh)
    assert theirs.needs_update(fresh) is (theirs.default_scheme() == "argon2")


def test_values_of_no_scheme_of_the_context(passlib_context):
    ours, theirs = both(passlib_context, ["sha512_crypt", "ldap_salted_sha1"], {})
    for value in [schemehash.make("x", "BCRYPT", cost=4), "{SSHA512}" + "A" * 88, "not a hash", ""]:
        assert ours.identify(value) is None
        assert theirs.identify(value) is None
        with pytest.raises(ValueError):
            theirs.verify("x", value)
        with pytest.raises(ValueError):
            ours.verify("x", value)
        with pytest.raises(ValueError):
            ours.identify(value, required=True)
    assert ours.verify("x", None) is False and theirs.verify("x", None) is False


def test_needs_update_asks_for_at_least_the_context_s_parameters(passlib_context):
    """Where passlib's rule and the "at least" rule part: a value made with
    more than the context asks for needs no update here; passlib asks for
    exactly the configured rounds (given as <name>__rounds) and Argon2
    parameters, and for passlib's own 16-byte Argon2 tag."""
    settings = {"sha512_crypt__rounds": 20000, "argon2__memory_cost": 512, "argon2__time_cost": 2, "argon2__parallelism": 2}
    ours, theirs = both(passlib_context, ["sha512_crypt", "argon2"], settings)
    rows = [
        # (value, ours, passlib's)
        (schemehash.make("x", "SHA512-CRYPT", rounds=19999), True, True),
        (schemehash.make("x", "SHA512-CRYPT", rounds=20000), False, False),
        (schemehash.make("x", "SHA512-CRYPT", rounds=40000), False, True),
        (schemehash.make("x", "ARGON2ID", memory=256, passes=2, lanes=2), True, True),
        (schemehash.make("x", "ARGON2ID", memory=1024, passes=2, lanes=2), False, True),
        (schemehash.make("x", "ARGON2ID", memory=512, passes=1, lanes=2), True, True),
        (schemehash.make("x", "ARGON2I", memory=512, passes=2, lanes=2), True, True),
    ]
    for value, here, there in rows:
        assert ours.needs_update(value) is here, value
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            assert theirs.needs_update(value) is there, value
    floor = schemehash.CryptContext(schemes=["sha512_crypt"], sha512_crypt__min_rounds=10000, sha512_crypt__max_rounds=30000)
    assert floor.needs_update(schemehash.make("x", "SHA512-CRYPT", rounds=9999))
    assert not floor.needs_update(schemehash.make("x", "SHA512-CRYPT", rounds=10000))
    assert floor.needs_update(schemehash.make("x", "SHA512-CRYPT", rounds=30001))


def test_postgres_md5_takes_the_user(passlib_context):
    ours, theirs = both(passlib_context, ["postgres_md5"], {})
    value = ours.hash("pw", user="alice")
    assert value == theirs.hash("pw", user="alice")
    assert ours.verify("pw", value, user="alice") and not ours.verify("pw", value, user="bob")


REFUSED = [
    ({"schemes": ["no_such_handler"]}, KeyError),
    ({"schemes": ["sha512_crypt"], "sha512_crypt__bogus": 3}, KeyError),
    ({"schemes": ["sha512_crypt"], "bogus": 3}, KeyError),
    ({"schemes": ["sha512_crypt"], "default": "md5_crypt"}, KeyError),
    ({"schemes": ["sha512_crypt"], "deprecated": ["md5_crypt"]}, KeyError),
    ({"schemes": ["sha512_crypt"], "deprecated": ["sha512_crypt"]}, ValueError),
    ({"schemes": ["des_crypt"]}, ValueError),
    ({"schemes": ["bcrypt"], "bcrypt__ident": "2a"}, ValueError),
    ({"schemes": ["scrypt"], "scrypt__block_size": 16}, ValueError),
    ({"schemes": []}, ValueError),
]


@pytest.mark.parametrize("kwargs,error", REFUSED, ids=[str(r[0]) for r in REFUSED])
def test_configurations_it_cannot_carry_are_refused(kwargs, error):
    with pytest.raises(error):
        schemehash.CryptContext(**kwargs)


def test_a_setting_out_of_range_is_the_library_s_refusal():
    ctx = schemehash.CryptContext(schemes=["sha512_crypt"], sha512_crypt__rounds=10)
    with pytest.raises(schemehash.ParameterError, match="rounds takes a number from 1000 to 999999999"):
        ctx.hash("x")
