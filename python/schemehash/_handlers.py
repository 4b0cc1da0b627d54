"""passlib's handler names and what they are in schemehash's table.

Each handler is the scheme (or schemes) of the library whose values it
writes and reads, in the form whose tag they stand under, the handler's own
defaults (so that a CryptContext with no settings makes what passlib's
makes), and its settings by passlib's keywords, each the make() keyword it
is.
"""

import os


class Handler:
    """One passlib handler name in schemehash's terms.

    schemes:  the schemes it reads, the first the one it makes;
    form:     the form its values stand in ("ldap" for "{TAG}" values);
    defaults: make() keywords for a value made with no settings, as passlib
              makes them;
    settings: passlib's setting keywords, each the make() keyword it sets;
    salt_size: the bytes of a fresh digest salt (passlib's default), or None;
    makes:    False for a handler whose values are read, never made;
    implicit_rounds: the rounds written as no rounds field (SHA-crypt's
              5000), as passlib writes them.
    """

    __slots__ = ("name", "schemes", "form", "defaults", "settings", "salt_size", "makes", "implicit_rounds")

    def __init__(
        self, name, schemes, form="plain", defaults=None, settings=None, salt_size=None, makes=True, implicit_rounds=None
    ):
        self.name = name
        self.schemes = tuple(schemes)
        self.form = form
        self.defaults = dict(defaults or {})
        self.settings = dict(settings or {})
        self.salt_size = salt_size
        self.makes = makes
        self.implicit_rounds = implicit_rounds

    def make_keywords(self, configured):
        """The make() keywords of a value made with `configured` (make()
        keywords set by the context's settings) over the defaults."""
        keywords = dict(self.defaults)
        keywords.update(configured)
        size = keywords.pop("salt_size", None) or self.salt_size
        if size is not None and "salt" not in keywords:
            keywords["salt"] = os.urandom(size)
        if self.implicit_rounds is not None and keywords.get("rounds") == self.implicit_rounds:
            del keywords["rounds"]
        return keywords


_ROUNDS = {"rounds": "rounds", "default_rounds": "rounds"}
_COST = {"rounds": "cost", "default_rounds": "cost"}
_SALT = {"salt_size": "salt_size"}
_ROUNDS_SALT = dict(_ROUNDS, **_SALT)
_COST_SALT = dict(_COST, **_SALT)
_ARGON2 = {
    "rounds": "passes",
    "default_rounds": "passes",
    "time_cost": "passes",
    "memory_cost": "memory",
    "parallelism": "lanes",
}

# passlib's defaults: SHA-crypt 535000 and 656000 rounds, bcrypt cost 12,
# Argon2 102400 KiB, 2 passes, 8 lanes; PBKDF2 131000 (SHA-1), 29000
# (SHA-256), 25000 (SHA-512) rounds; ldap_salted_md5 and _sha1 4-byte salts,
# _sha256 and _sha512 8-byte ones.
_HANDLERS = [
    Handler("ldap_md5", ["MD5"], "ldap"),
    Handler("ldap_salted_md5", ["SMD5"], "ldap", settings=_SALT, salt_size=4),
    Handler("ldap_sha1", ["SHA"], "ldap"),
    Handler("ldap_salted_sha1", ["SSHA"], "ldap", settings=_SALT, salt_size=4),
    Handler("ldap_salted_sha256", ["SSHA256"], "ldap", settings=_SALT, salt_size=8),
    Handler("ldap_salted_sha512", ["SSHA512"], "ldap", settings=_SALT, salt_size=8),
    Handler("md5_crypt", ["MD5-CRYPT"]),
    Handler("ldap_md5_crypt", ["MD5-CRYPT"], "ldap"),
    Handler("apr_md5_crypt", ["APR1"]),
    Handler("sha256_crypt", ["SHA256-CRYPT"], defaults={"rounds": 535000}, settings=_ROUNDS, implicit_rounds=5000),
    Handler("ldap_sha256_crypt", ["SHA256-CRYPT"], "ldap", defaults={"rounds": 535000}, settings=_ROUNDS, implicit_rounds=5000),
    Handler("sha512_crypt", ["SHA512-CRYPT"], defaults={"rounds": 656000}, settings=_ROUNDS, implicit_rounds=5000),
    Handler("ldap_sha512_crypt", ["SHA512-CRYPT"], "ldap", defaults={"rounds": 656000}, settings=_ROUNDS, implicit_rounds=5000),
    Handler("bcrypt", ["BCRYPT", "BCRYPT-2Y", "BCRYPT-2X"], defaults={"cost": 12}, settings=_COST),
    Handler("ldap_bcrypt", ["BCRYPT", "BCRYPT-2Y", "BCRYPT-2X"], "ldap", defaults={"cost": 12}, settings=_COST),
    Handler(
        "argon2",
        ["ARGON2ID", "ARGON2I"],
        defaults={"memory": 102400, "passes": 2, "lanes": 8},
        settings=_ARGON2,
    ),
    Handler("ldap_pbkdf2_sha1", ["PBKDF2-SHA1"], "ldap", defaults={"rounds": 131000}, settings=_ROUNDS),
    Handler("ldap_pbkdf2_sha256", ["PBKDF2-SHA256"], "ldap", defaults={"rounds": 29000}, settings=_ROUNDS),
    Handler("ldap_pbkdf2_sha512", ["PBKDF2-SHA512"], "ldap", defaults={"rounds": 25000}, settings=_ROUNDS),
    # passlib's own layouts.
    Handler("pbkdf2_sha1", ["PASSLIB-PBKDF2-SHA1"], defaults={"rounds": 131000}, settings=_ROUNDS_SALT),
    Handler("pbkdf2_sha256", ["PASSLIB-PBKDF2-SHA256"], defaults={"rounds": 29000}, settings=_ROUNDS_SALT),
    Handler("pbkdf2_sha512", ["PASSLIB-PBKDF2-SHA512"], defaults={"rounds": 25000}, settings=_ROUNDS_SALT),
    Handler("scrypt", ["PASSLIB-SCRYPT", "SCRYPT"], defaults={"cost": 16}, settings=_COST_SALT),
    # The database stores: postgres_md5 takes the role's name as user=.
    # (passlib's bsd_nthash, "$3$$", hashes the UTF-16 of the text where
    # crypt(3), whose NT row is, widens each byte: they part for every
    # password that is not ASCII, so it is not mapped.)
    Handler("mysql41", ["MYSQL-NATIVE"]),
    Handler("postgres_md5", ["PG-MD5"]),
    # The web applications' layouts, with passlib's defaults.
    Handler("phpass", ["PHPASS"], defaults={"cost": 19}, settings=_COST),
    Handler("django_pbkdf2_sha256", ["DJANGO-PBKDF2-SHA256"], defaults={"rounds": 29000}, settings=_ROUNDS),
    Handler("django_pbkdf2_sha1", ["DJANGO-PBKDF2-SHA1"], defaults={"rounds": 131000}, settings=_ROUNDS),
    Handler(
        "django_argon2",
        ["DJANGO-ARGON2"],
        defaults={"memory": 102400, "passes": 2, "lanes": 8},
        settings=_ARGON2,
    ),
    Handler("django_bcrypt_sha256", ["DJANGO-BCRYPT-SHA256"], defaults={"cost": 12}, settings=_COST),
    # ... and their old ones, read, never made.
    Handler("django_salted_md5", ["DJANGO-MD5"], makes=False),
    Handler("django_salted_sha1", ["DJANGO-SHA1"], makes=False),
    Handler("django_bcrypt", ["DJANGO-BCRYPT"], makes=False),
    Handler("bcrypt_sha256", ["PASSLIB-BCRYPT-SHA256"], makes=False),
    Handler("hex_md5", ["HEX-MD5"], makes=False),
    Handler("hex_sha1", ["HEX-SHA1"], makes=False),
    # The old crypt(3) schemes: read, never made.
    Handler("des_crypt", ["DES-CRYPT"], makes=False),
    Handler("ldap_des_crypt", ["DES-CRYPT"], "ldap", makes=False),
    Handler("bsdi_crypt", ["BSDI-CRYPT"], makes=False),
    Handler("ldap_bsdi_crypt", ["BSDI-CRYPT"], "ldap", makes=False),
    Handler("bigcrypt", ["BIGCRYPT"], makes=False),
    Handler("sha1_crypt", ["SHA1-CRYPT"], makes=False),
    Handler("ldap_sha1_crypt", ["SHA1-CRYPT"], "ldap", makes=False),
    Handler("sun_md5_crypt", ["SUN-MD5"], makes=False),
]


def handlers():
    """Every passlib handler name schemehash has, with the library's schemes
    that are there in this build (a handler whose schemes are none of them
    is left out)."""
    from ._native import scheme_table

    have = {name for name, _ in scheme_table()}
    found = {}
    for h in _HANDLERS:
        if h.schemes[0] in have:
            found[h.name] = h
    return found
