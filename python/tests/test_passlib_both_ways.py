"""Every scheme that passlib also has, both ways: what schemehash makes,
passlib verifies, and what passlib hashes, schemehash verifies, for the
right password and not for another."""

import pytest

import schemehash
from conftest import PASSWORDS

# (our scheme, form, passlib handler, our keywords, passlib's settings):
# cheap parameters where a scheme takes them, the same on both sides.
BOTH = [
    ("MD5", "ldap", "ldap_md5", {}, {}),
    ("SMD5", "ldap", "ldap_salted_md5", {}, {}),
    ("SHA", "ldap", "ldap_sha1", {}, {}),
    ("SSHA", "ldap", "ldap_salted_sha1", {}, {}),
    ("SSHA256", "ldap", "ldap_salted_sha256", {}, {}),
    ("SSHA512", "ldap", "ldap_salted_sha512", {}, {}),
    ("MD5-CRYPT", "plain", "md5_crypt", {}, {}),
    ("MD5-CRYPT", "ldap", "ldap_md5_crypt", {}, {}),
    ("APR1", "plain", "apr_md5_crypt", {}, {}),
    ("SHA256-CRYPT", "plain", "sha256_crypt", {"rounds": 1000}, {"rounds": 1000}),
    ("SHA512-CRYPT", "plain", "sha512_crypt", {"rounds": 1000}, {"rounds": 1000}),
    ("SHA512-CRYPT", "ldap", "ldap_sha512_crypt", {"rounds": 1000}, {"rounds": 1000}),
    ("BCRYPT", "plain", "bcrypt", {"cost": 4}, {"rounds": 4}),
    ("BCRYPT", "ldap", "ldap_bcrypt", {"cost": 4}, {"rounds": 4}),
    ("BCRYPT-2Y", "plain", "bcrypt", {"cost": 4}, {"rounds": 4, "ident": "2y"}),
    (
        "ARGON2ID",
        "plain",
        "argon2",
        {"memory": 256, "passes": 1, "lanes": 2},
        {"memory_cost": 256, "rounds": 1, "parallelism": 2, "type": "ID"},
    ),
    (
        "ARGON2I",
        "plain",
        "argon2",
        {"memory": 256, "passes": 1, "lanes": 2},
        {"memory_cost": 256, "rounds": 1, "parallelism": 2, "type": "I"},
    ),
    ("PBKDF2-SHA1", "ldap", "ldap_pbkdf2_sha1", {"rounds": 1000}, {"rounds": 1000}),
    ("PBKDF2-SHA256", "ldap", "ldap_pbkdf2_sha256", {"rounds": 1000}, {"rounds": 1000}),
    ("PBKDF2-SHA512", "ldap", "ldap_pbkdf2_sha512", {"rounds": 1000}, {"rounds": 1000}),
    # passlib's own layouts.
    ("PASSLIB-PBKDF2-SHA1", "plain", "pbkdf2_sha1", {"rounds": 1000}, {"rounds": 1000}),
    ("PASSLIB-PBKDF2-SHA256", "plain", "pbkdf2_sha256", {"rounds": 1000}, {"rounds": 1000}),
    ("PASSLIB-PBKDF2-SHA512", "plain", "pbkdf2_sha512", {"rounds": 1000}, {"rounds": 1000}),
    ("PASSLIB-SCRYPT", "plain", "scrypt", {"cost": 4}, {"rounds": 4}),
    ("MYSQL-NATIVE", "plain", "mysql41", {}, {}),
    # The web applications' layouts.
    ("PHPASS", "plain", "phpass", {"cost": 8}, {"rounds": 8}),
    ("DJANGO-PBKDF2-SHA256", "plain", "django_pbkdf2_sha256", {"rounds": 1000}, {"rounds": 1000}),
    ("DJANGO-PBKDF2-SHA1", "plain", "django_pbkdf2_sha1", {"rounds": 1000}, {"rounds": 1000}),
    ("DJANGO-BCRYPT-SHA256", "plain", "django_bcrypt_sha256", {"cost": 4}, {"rounds": 4}),
    (
        "DJANGO-ARGON2",
        "plain",
        "django_argon2",
        {"memory": 256, "passes": 1, "lanes": 2},
        {"memory_cost": 256, "rounds": 1, "parallelism": 2},
    ),
]

# crypt(3) ends a password at its first NUL and bcrypt reads 72 bytes, so
# the crypt schemes take none of the bytes above that is not UTF-8 here
# either: passlib refuses what it cannot carry as schemehash does.
NO_RAW_BYTES = {"BCRYPT", "BCRYPT-2Y"}
# MariaDB takes no empty password, and schemehash makes no such value.
NO_EMPTY = {"MYSQL-NATIVE"}


def cases():
    for row in BOTH:
        for password in PASSWORDS:
            if row[0] in NO_RAW_BYTES and isinstance(password, bytes):
                continue
            if row[0] in NO_EMPTY and not password:
                continue
            yield pytest.param(*row, password, id=f"{row[2]}-{row[0]}-{PASSWORDS.index(password)}")


@pytest.mark.parametrize("scheme,form,handler,ours,theirs,password", cases())
def test_ours_verify_with_passlib_and_theirs_with_ours(
    passlib_hash, scheme, form, handler, ours, theirs, password
):
    h = getattr(passlib_hash, handler)
    configured = h.using(**theirs) if theirs else h
    other = b"not the password"

    made = schemehash.make(password, scheme, form=form, **ours)
    assert h.identify(made), made
    assert h.verify(password, made) is True
    assert h.verify(other, made) is False

    theirs_made = configured.hash(password)
    assert schemehash.verify(password, theirs_made) is True
    assert schemehash.verify(other, theirs_made) is False
    info = schemehash.identify(theirs_made)
    assert info.scheme == scheme, theirs_made
    assert info.form == ("ldap" if theirs_made.startswith("{") else "plain")


def test_same_salt_same_value_as_passlib(passlib_hash):
    """Given the same salt, the values are the same text, not only both valid."""
    salt = b"\x01\x02\x03\x04\x05\x06\x07\x08"
    rows = [
        ("SSHA", passlib_hash.ldap_salted_sha1.using(salt=salt[:4]), salt[:4]),
        ("SSHA256", passlib_hash.ldap_salted_sha256.using(salt=salt), salt),
        ("SMD5", passlib_hash.ldap_salted_md5.using(salt=salt), salt),
    ]
    for scheme, handler, s in rows:
        assert schemehash.make("correct horse", scheme, salt=s) == handler.hash("correct horse")
    # A crypt salt as text; 5000 SHA-crypt rounds are written as no rounds
    # field by both.
    crypt_rows = [
        ("SHA512-CRYPT", "saltsalt", {}, passlib_hash.sha512_crypt.using(salt="saltsalt", rounds=5000)),
        (
            "SHA256-CRYPT",
            "abcdefgh",
            {"rounds": 12345},
            passlib_hash.sha256_crypt.using(salt="abcdefgh", rounds=12345),
        ),
        ("MD5-CRYPT", "saltsalt", {}, passlib_hash.md5_crypt.using(salt="saltsalt")),
        ("APR1", "saltsalt", {}, passlib_hash.apr_md5_crypt.using(salt="saltsalt")),
        (
            "BCRYPT",
            "abcdefghijklmnopqrstuu",
            {"cost": 5},
            passlib_hash.bcrypt.using(salt="abcdefghijklmnopqrstuu", rounds=5),
        ),
    ]
    for scheme, salt_text, kw, handler in crypt_rows:
        assert schemehash.make("pässwörd", scheme, salt=salt_text, **kw) == handler.hash("pässwörd")


def test_what_passlib_reads_but_makes_otherwise(passlib_hash):
    """Values passlib reads though its handler makes another layout: $7$
    (passlib's scrypt makes $scrypt$) and $2y$ under {CRYPT}."""
    rows = [
        (schemehash.make("correct horse", "SCRYPT", cost=6), passlib_hash.scrypt),
        (schemehash.make("correct horse", "BCRYPT-2Y", cost=4, form="ldap"), passlib_hash.ldap_bcrypt),
    ]
    for made, handler in rows:
        assert handler.identify(made), made
        assert handler.verify("correct horse", made) is True
        assert handler.verify("correct horsf", made) is False
