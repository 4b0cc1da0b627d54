"""make, verify, identify and make_batch: str and bytes, the parameters a
value carries, the refusals with their types and words, many threads."""

import sys
import threading

import pytest

import schemehash


def test_str_is_its_utf8_bytes():
    for scheme, kw in [("SSHA", {"salt": b"NaCl"}), ("SHA512-CRYPT", {"salt": "saltsalt"})]:
        text = schemehash.make("pässwörd ✓", scheme, **kw)
        raw = schemehash.make("pässwörd ✓".encode(), scheme, **kw)
        assert text == raw
        assert schemehash.verify("pässwörd ✓", raw)
        assert schemehash.verify("pässwörd ✓".encode(), text)
        assert schemehash.verify(bytearray("pässwörd ✓".encode()), text)
        assert not schemehash.verify("pässwörd ✓".encode("utf-16-le"), text)


def test_known_values():
    """Published and hand-checked values, compared in full."""
    # RFC 3112-style {SSHA}: SHA-1 of "correct horse" || "NaCl", then the salt.
    assert schemehash.make("correct horse", "ssha", salt=b"NaCl") == "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs"
    assert schemehash.make("correct horse", "{SHA}") == "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A="
    # The SHA-crypt paper's first test vector (rounds=5000 is written as none).
    assert (
        schemehash.make("Hello world!", "SHA512-CRYPT", salt="saltstring")
        == "$6$saltstring$svn8UoSVapNtMuq1ukKS4tPQd8iKwSMHWjl/O817G3uBnIFNjnQJuesI68u4OTLiBFdcbYEdFCoEOfaS35inz1"
    )
    assert schemehash.make("correct horse", "MD5", form="dovecot") == "{LDAP-MD5}PLTnMmMfR+brlh80VUt83g=="


@pytest.mark.parametrize(
    "scheme,kw,stored_form,params",
    [
        ("SSHA512", {}, "ldap", {"salt_bytes": 8}),
        ("SSHA", {"salt": b"0123456789abcdef"}, "ldap", {"salt_bytes": 16}),
        ("SHA512-CRYPT", {"rounds": 1000}, "plain", {"rounds": 1000, "salt_bytes": 16}),
        ("SHA256-CRYPT", {}, "plain", {"rounds": 5000, "salt_bytes": 16}),
        ("BCRYPT", {"cost": 4, "form": "ldap"}, "ldap", {"cost": 4, "salt_bytes": 16}),
        (
            "ARGON2I",
            {"memory": 64, "passes": 2, "lanes": 1, "form": "dovecot"},
            "dovecot",
            {"memory": 64, "passes": 2, "lanes": 1, "salt_bytes": 16},
        ),
        ("PBKDF2-SHA256", {"rounds": 2000}, "ldap", {"rounds": 2000, "salt_bytes": 16}),
        ("MD5", {}, "ldap", {}),
    ],
)
def test_identify_reads_what_make_wrote(scheme, kw, stored_form, params):
    stored = schemehash.make("pw", scheme, **kw)
    info = schemehash.identify(stored)
    assert isinstance(info, schemehash.Info)
    assert info.scheme == scheme
    assert info.form == stored_form
    assert {k: v for k, v in info.params.items() if k in params} == params
    assert set(info.params) == set(params)
    assert schemehash.verify("pw", stored)


def test_names_in_any_case_with_or_without_braces():
    for name in ["SSHA", "ssha", "{SSHA}", "{sSha}"]:
        assert schemehash.identify(schemehash.make("x", name)).scheme == "SSHA"
    assert schemehash.identify(schemehash.make("x", "blf-crypt", cost=4)).scheme == "BCRYPT"
    assert schemehash.make("x").startswith("$argon2id$v=19$m=65536,t=3,p=4$")


P = schemehash.ParameterError
REFUSALS = [
    # (call, exception, words it must say)
    (lambda: schemehash.make("x", "NO-SUCH"), schemehash.UnknownScheme, "unknown scheme: NO-SUCH"),
    (lambda: schemehash.make("x", "SSHA", form="nginx"), P, "form takes plain, ldap or dovecot, not nginx"),
    (lambda: schemehash.make("x", "RMD160", form="dovecot"), P, "RMD160 has no name in the dovecot form"),
    (lambda: schemehash.make("x", "SHA512-CRYPT", rounds=999), P, "rounds takes a number from 1000 to 999999999 for SHA512-CRYPT"),
    (lambda: schemehash.make("x", "SHA512-CRYPT", rounds=0), P, "rounds takes a number from 1000 to 999999999"),
    (lambda: schemehash.make("x", "SHA512-CRYPT", rounds=-5), P, "rounds takes a number from 1000"),
    (lambda: schemehash.make("x", "BCRYPT", cost=2**40), P, "cost takes a number from 4 to 31 for BCRYPT"),
    (lambda: schemehash.make("x", "SSHA", rounds=1000), P, "SSHA takes no rounds"),
    (lambda: schemehash.make("x", "MD5", salt=b"abcd"), P, "MD5 takes no salt"),
    (lambda: schemehash.make("x", "ARGON2ID", memory=16, lanes=4), P, "memory must be at least 8 KiB per lane"),
    (lambda: schemehash.make("x", "SHA512-CRYPT", salt="bad salt!"), P, "salt does not suit SHA512-CRYPT: it takes 1 to 16 characters of ./0-9A-Za-z"),
    (lambda: schemehash.make("x", "ARGON2ID", salt=b"short"), P, "salt does not suit ARGON2ID: it takes 8 to 64 bytes"),
    (lambda: schemehash.make("x", "BCRYPT", cost=31), P, "BCRYPT with these parameters is over the work budget"),
    (lambda: schemehash.make("x", "BIGCRYPT"), P, "BIGCRYPT values are read, never made: make SHA512-CRYPT values instead"),
    (lambda: schemehash.make("a\0b", "SHA256-CRYPT"), schemehash.PasswordError, "the password holds a NUL byte, which SHA256-CRYPT"),
    (lambda: schemehash.make("x" * 512, "MD5-CRYPT"), schemehash.PasswordError, "longer than 511 bytes"),
    (lambda: schemehash.verify("x", "{SSHA}not base64!"), schemehash.UnreadableValue, "unreadable value"),
    (lambda: schemehash.verify("x", "$6$salt"), schemehash.UnreadableValue, "unreadable value"),
    (lambda: schemehash.verify("x", "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=\0"), schemehash.UnreadableValue, "NUL"),
    (lambda: schemehash.verify("x", "$2b$31$" + "a" * 53), schemehash.UnreadableValue, "its check would take about"),
    (lambda: schemehash.identify("plain text"), schemehash.UnreadableValue, "unreadable value"),
    (lambda: schemehash.make(42, "SSHA"), TypeError, "a password is str or bytes, not int"),
    (lambda: schemehash.make("x", "SHA512-CRYPT", rounds="5000"), TypeError, "rounds is an int, not str"),
    (lambda: schemehash.make("x", "SHA512-CRYPT", rounds=True), TypeError, "rounds is an int, not bool"),
    (lambda: schemehash.make("x", "SSHA", salt="NaCl"), TypeError, "SSHA takes its salt as bytes, not str"),
    (lambda: schemehash.make("x", "MD5-CRYPT", salt=b"NaCl"), TypeError, "MD5-CRYPT takes its salt as str"),
    (lambda: schemehash.verify("x", 17), TypeError, "a stored value is str or bytes, not int"),
    (lambda: schemehash.make_batch(["a", 3], "SSHA"), TypeError, "a password is str or bytes, not int"),
    (lambda: schemehash.verify("x"), TypeError, "verify() needs the password and the stored value"),
    (lambda: schemehash.verify("x", "{SHA}", "y"), TypeError, "verify() takes 2 positional arguments"),
    (lambda: schemehash.verify("x", "{SHA}", salt=b"x"), TypeError, "unexpected keyword argument 'salt'"),
    (lambda: schemehash.verify("x", "{SHA}", password="y"), TypeError, "multiple values for argument 'password'"),
    (lambda: schemehash.verify("x", "{SHA}", user=7), TypeError, "user is a str, not int"),
    (lambda: schemehash.make("x", "PG-MD5"), P, "PG-MD5 needs the name of the role it is for: give it with user=NAME"),
    (lambda: schemehash.make("x", "SSHA", user="alice"), P, "SSHA takes no user"),
    (lambda: schemehash.verify("x", "md5" + "0" * 32), P, "a PG-MD5 value is checked for its role's name"),
    (lambda: schemehash.make("", "MYSQL-NATIVE"), schemehash.PasswordError, "the password is empty"),
    (lambda: schemehash.make_batch(["ok", "a\0b"], "MD5-CRYPT"), schemehash.PasswordError, "password 1: the password holds a NUL byte"),
]


@pytest.mark.parametrize("call,error,words", REFUSALS, ids=[r[2][:40] for r in REFUSALS])
def test_refusals_say_why(call, error, words):
    with pytest.raises(error) as caught:
        call()
    assert words in str(caught.value)
    if error is not TypeError:
        assert isinstance(caught.value, ValueError)


def test_passwords_of_any_length_and_keywords_for_every_argument():
    long = "ü" * 3000  # 6000 bytes: past the part copied onto the stack
    stored = schemehash.make(long, "SSHA")
    assert schemehash.verify(long, stored)
    assert not schemehash.verify(long[:-1], stored)
    assert schemehash.verify(stored=stored, password=long.encode())
    pg = schemehash.make("pw", "PG-MD5", user="alice")
    assert schemehash.verify("pw", pg, user="alice")
    assert not schemehash.verify("pw", pg, user="bob")
    assert schemehash.identify(pg).needs_user and not schemehash.identify(stored).needs_user


def test_a_wrong_password_is_false_not_an_error():
    for stored in [schemehash.make("pw", s) for s in ("SSHA", "SHA256-CRYPT", "APR1")]:
        assert schemehash.verify("PW", stored) is False
        assert schemehash.verify("pw", stored) is True


@pytest.mark.parametrize(
    "scheme,kw",
    [("SSHA512", {}), ("MD5", {}), ("SSHA", {"salt": b"fixedsalt"}), ("BCRYPT", {"cost": 4}), ("SHA256-CRYPT", {"rounds": 1000})],
)
def test_make_batch_values_each_verify(scheme, kw):
    passwords = [f"password {i}" for i in range(300)] + [b"\x01\xff bytes", ""]
    values = schemehash.make_batch(passwords, scheme, **kw)
    assert len(values) == len(passwords)
    for password, value in zip(passwords, values):
        assert schemehash.identify(value).scheme == scheme
        assert schemehash.verify(password, value), (password, value)
        assert not schemehash.verify("other", value)
    if "salt" in kw or scheme == "MD5":
        # The same parameters give what make() gives, value for value.
        assert values == [schemehash.make(p, scheme, **kw) for p in passwords]
    else:
        # Fresh salts: no two values alike, though two passwords are.
        assert len(set(schemehash.make_batch(["same"] * 50, scheme, **kw))) == 50


def test_make_batch_of_nothing_and_of_a_generator():
    assert schemehash.make_batch([], "SSHA") == []
    values = schemehash.make_batch((str(i) for i in range(5)), "SHA")
    assert values == [schemehash.make(str(i), "SHA") for i in range(5)]


def test_threads_at_once_each_get_their_own_answer():
    """Many threads make and verify at once, each its own password."""
    results = {}
    errors = []

    def work(k):
        try:
            mine = f"secret {k} ✓"
            for scheme, kw in [("SSHA", {}), ("BCRYPT", {"cost": 4}), ("ARGON2ID", {"memory": 64, "passes": 1, "lanes": 2})]:
                stored = schemehash.make(mine, scheme, **kw)
                results[(k, scheme)] = (
                    schemehash.verify(mine, stored),
                    schemehash.verify(f"secret {k + 1} ✓", stored),
                )
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(16)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert len(results) == 48
    assert all(v == (True, False) for v in results.values())


def test_the_gil_is_released_while_it_hashes():
    """With the interpreter told not to switch threads, the main thread runs
    only while the worker is inside a call that let the GIL go."""
    old = sys.getswitchinterval()
    sys.setswitchinterval(100.0)
    try:
        started = threading.Event()

        def worker():
            started.set()
            schemehash.make("pw", "BCRYPT", cost=9)

        t = threading.Thread(target=worker)
        t.start()
        started.wait()
        # Bounded, so that a worker back from its call (and waiting for the
        # GIL) is let in by join().
        spins = 0
        while t.is_alive() and spins < 20000:
            spins += 1
        t.join()
    finally:
        sys.setswitchinterval(old)
    assert spins == 20000
