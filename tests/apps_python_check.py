#!/usr/bin/env python3
"""The web applications' Python stores against the library, both ways,
through tests/scheme_probe.cpp:

  Django's hashers (python3-django, in a throwaway settings module): the
      values Django makes check with the right password only, and the
      library's values check in Django's check_password; from Django's salt
      and parameters the library makes Django's very text;
  Werkzeug's generate_password_hash and check_password_hash (python3-werkzeug)
      the same way;
  passlib's phpass and django_* handlers and its bcrypt_sha256, where
      passlib has them;
  hashlib, for the layouts the packaged versions do not have yet (Django's
      scrypt, new in Django 4.0, its parallelism 5 of 5.1; Werkzeug's
      scrypt, new in 2.3; Werkzeug 3.1's count-less PBKDF2 of 1,000,000
      rounds): the text each computes from its published definition.

Seeded by SCHEMEHASH_DIFF_SEED; exits 77 (skipped) where Django, Werkzeug or
passlib is missing.

    apps_python_check.py PROBE
"""

import base64
import hashlib
import os
import random
import subprocess
import sys

try:
    import bcrypt
    import django
    from django.conf import settings
    import werkzeug.security
    from passlib import hash as passlib_hash
except ImportError as missing:
    print(f"{missing.name} is not installed: skipped")
    sys.exit(77)

settings.configure(
    PASSWORD_HASHERS=[
        "django.contrib.auth.hashers.PBKDF2PasswordHasher",
        "django.contrib.auth.hashers.PBKDF2SHA1PasswordHasher",
        "django.contrib.auth.hashers.Argon2PasswordHasher",
        "django.contrib.auth.hashers.BCryptSHA256PasswordHasher",
        "django.contrib.auth.hashers.BCryptPasswordHasher",
        "django.contrib.auth.hashers.MD5PasswordHasher",
        "django.contrib.auth.hashers.SHA1PasswordHasher",
        "django.contrib.auth.hashers.UnsaltedMD5PasswordHasher",
        "django.contrib.auth.hashers.UnsaltedSHA1PasswordHasher",
    ]
)
from django.contrib.auth import hashers  # noqa: E402  (after the settings)

ALNUM = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
BCRYPT_SALT_LAST = ".Oeu"


class CheapArgon2(hashers.Argon2PasswordHasher):
    time_cost = 1
    memory_cost = 64
    parallelism = 2


def main():
    seed = int(os.environ.get("SCHEMEHASH_DIFF_SEED", "20270301"), 0)
    print(f"SCHEMEHASH_DIFF_SEED={seed}; Django {django.get_version()}, "
          f"Werkzeug {werkzeug_version()}")
    rng = random.Random(seed)
    probe = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True)

    def ask(line):
        probe.stdin.write(line + "\n")
        probe.stdin.flush()
        return probe.stdout.readline().rstrip("\n")

    def hexed(text):
        raw = text.encode() if isinstance(text, str) else text
        return raw.hex() if raw else "-"

    failures = 0
    checks = 0

    def expect(what, got, wanted):
        nonlocal failures, checks
        checks += 1
        if got != wanted:
            failures += 1
            print(f"FAIL {what}: got {got!r}, wanted {wanted!r}")

    def ours(scheme, pw, **params):
        fields = " ".join(f"{k}={v}" for k, v in params.items())
        return ask(f"make {scheme} {hexed(pw)} {fields}")

    def both_ways(what, pw, theirs, made, django_check=None):
        """Their value checks with ours for the password only; ours checks
        with theirs (`django_check`, or nothing to check with)."""
        expect(f"{what}: {theirs} with ours", ask(f"verify {hexed(pw)} {theirs}"), "0")
        expect(f"{what}: {theirs} with ours, wrong password",
               ask(f"verify {hexed(pw + 'x')} {theirs}"), "1")
        if made is not None:
            expect(f"{what}: made from their salt", made, theirs)
        if django_check is not None:
            expect(f"{what}: {theirs} in theirs", django_check(pw, theirs), True)

    def password():
        # Text, as the applications take it: ASCII, Latin and beyond, and
        # blanks at the ends.
        alphabet = "abcXYZ019 !$:{}\t\u00e9\u00fc\u20ac\U0001f511"
        return "".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 30)))

    def salt(n):
        return "".join(rng.choice(ALNUM) for _ in range(n))

    def bcrypt_salt():
        return bcrypt.gensalt(4).decode()[7:28] + rng.choice(BCRYPT_SALT_LAST)

    # --- Django ---------------------------------------------------------------
    for case in range(6):
        pw, s = password(), salt(rng.choice([12, 22]))
        rounds = rng.randrange(1, 3000)
        for scheme, hasher in (("DJANGO-PBKDF2-SHA256", hashers.PBKDF2PasswordHasher()),
                               ("DJANGO-PBKDF2-SHA1", hashers.PBKDF2SHA1PasswordHasher())):
            theirs = hasher.encode(pw, s, rounds)
            both_ways(f"Django {hasher.algorithm} {case}", pw, theirs,
                      ours(scheme, pw, rounds=rounds, salt=s), hashers.check_password)
            fresh = ours(scheme, pw, rounds=rounds)
            expect(f"Django {hasher.algorithm} {case}: ours {fresh} in Django",
                   hashers.check_password(pw, fresh), True)
            expect(f"Django {hasher.algorithm} {case}: ours, wrong password",
                   hashers.check_password(pw + "x", fresh), False)
            expect(f"passlib django_{hasher.algorithm} {case}: ours",
                   getattr(passlib_hash, "django_" + hasher.algorithm).verify(pw, fresh), True)
        pw, s = password(), salt(22)
        theirs = CheapArgon2().encode(pw, s)
        both_ways(f"Django argon2 {case}", pw, theirs,
                  ours("DJANGO-ARGON2", pw, memory=64, passes=1, lanes=2, salt=s),
                  hashers.check_password)
        pw, s = password(), bcrypt_salt()
        theirs = hashers.BCryptSHA256PasswordHasher().encode(pw, ("$2b$04$" + s).encode())
        both_ways(f"Django bcrypt_sha256 {case}", pw, theirs,
                  ours("DJANGO-BCRYPT-SHA256", pw, cost=4, salt=s), hashers.check_password)
        expect(f"passlib django_bcrypt_sha256 {case}: Django's",
               passlib_hash.django_bcrypt_sha256.verify(pw, theirs), True)
        # The old layouts, read only: Django's values check with ours.
        for hasher in (hashers.BCryptPasswordHasher(), hashers.MD5PasswordHasher(),
                       hashers.SHA1PasswordHasher(), hashers.UnsaltedMD5PasswordHasher(),
                       hashers.UnsaltedSHA1PasswordHasher()):
            # Short enough for bcrypt's 72 bytes, so that a wrong password
            # differs within them.
            pw = password()[:12]
            salt_of = hasher.salt() if hasher.algorithm != "bcrypt" else bcrypt.gensalt(4)
            both_ways(f"Django {hasher.algorithm} {case}", pw, hasher.encode(pw, salt_of), None)
    # Django's defaults, once: the values of Django 3.2's own defaults, and
    # ours at Django 6.1's, in Django.
    pw = password()
    for hasher_name in ("pbkdf2_sha256", "argon2", "bcrypt_sha256"):
        theirs = hashers.make_password(pw, hasher=hasher_name)
        both_ways(f"Django's default {hasher_name}", pw, theirs, None)
    for scheme in ("DJANGO-PBKDF2-SHA256", "DJANGO-ARGON2", "DJANGO-BCRYPT-SHA256"):
        fresh = ours(scheme, pw)
        expect(f"ours {fresh} at its defaults in Django", hashers.check_password(pw, fresh), True)

    # Django's scrypt (4.0 and later; not in Debian's 3.2): its encode from
    # hashlib, scrypt$N$salt$r$p$ and Base64 of a 64-byte key.
    def django_scrypt(pw, s, n, r, p):
        key = hashlib.scrypt(pw.encode(), salt=s.encode(), n=n, r=r, p=p, dklen=64)
        return f"scrypt${n}${s}${r}${p}${base64.b64encode(key).decode()}"

    for case in range(4):
        pw, s, cost = password(), salt(22), rng.randrange(1, 8)
        theirs = django_scrypt(pw, s, 1 << cost, 8, 5)
        both_ways(f"hashlib Django scrypt {case}", pw, theirs,
                  ours("DJANGO-SCRYPT", pw, cost=cost, salt=s))
        other = django_scrypt(pw, s, 1 << cost, rng.randrange(1, 4), rng.randrange(1, 4))
        both_ways(f"hashlib Django scrypt of other r and p {case}", pw, other, None)

    # --- Werkzeug -------------------------------------------------------------
    for case in range(6):
        pw, rounds = password(), rng.randrange(1, 3000)
        for digest in ("sha256", "sha1", "sha512"):
            theirs = werkzeug.security.generate_password_hash(pw, f"pbkdf2:{digest}:{rounds}")
            made = None
            if digest == "sha256":
                made = ours("WERKZEUG-PBKDF2", pw, rounds=rounds, salt=theirs.split("$")[1])
            both_ways(f"Werkzeug pbkdf2:{digest} {case}", pw, theirs, made,
                      lambda p, h: werkzeug.security.check_password_hash(h, p))
        fresh = ours("WERKZEUG-PBKDF2", pw, rounds=rounds)
        expect(f"Werkzeug {case}: ours {fresh}", werkzeug.security.check_password_hash(fresh, pw),
               True)
        expect(f"Werkzeug {case}: ours, wrong password",
               werkzeug.security.check_password_hash(fresh, pw + "x"), False)

    # Werkzeug 3.1's count-less pbkdf2:sha256$ (its default count) and its
    # scrypt (2.3 and later; not in Debian's 2.2), from hashlib.
    pw, s = password(), salt(16)
    key = hashlib.pbkdf2_hmac("sha256", pw.encode(), s.encode(), 1000000)
    both_ways("hashlib Werkzeug 3.1 count-less pbkdf2:sha256", pw,
              f"pbkdf2:sha256${s}${key.hex()}", None)
    for case in range(4):
        pw, s, cost = password(), salt(16), rng.randrange(7, 11)
        n = 1 << cost
        key = hashlib.scrypt(pw.encode(), salt=s.encode(), n=n, r=8, p=1, maxmem=132 * n * 8)
        both_ways(f"hashlib Werkzeug scrypt {case}", pw, f"scrypt:{n}:8:1${s}${key.hex()}",
                  ours("WERKZEUG-SCRYPT", pw, cost=cost, salt=s))

    # --- passlib --------------------------------------------------------------
    for case in range(6):
        pw = password()
        s = "".join(rng.choice("./" + ALNUM) for _ in range(8))
        cost = rng.randrange(7, 12)
        for ident in ("P", "H"):
            theirs = passlib_hash.phpass.using(rounds=cost, salt=s, ident=ident).hash(pw)
            made = ours("PHPASS", pw, cost=cost, salt=s) if ident == "P" else None
            both_ways(f"passlib phpass ${ident}$ {case}", pw, theirs, made,
                      passlib_hash.phpass.verify)
        # passlib's django_* handlers: theirs check with ours, ours in theirs.
        for handler in (passlib_hash.django_argon2.using(memory_cost=64, rounds=1, parallelism=2),
                        passlib_hash.django_salted_md5, passlib_hash.django_salted_sha1,
                        passlib_hash.django_bcrypt.using(rounds=4),
                        passlib_hash.django_bcrypt_sha256.using(rounds=4)):
            short = pw[:12]  # within bcrypt's 72 bytes
            both_ways(f"passlib {handler.name} {case}", short, handler.hash(short), None)
        for scheme, handler, params in (
                ("DJANGO-ARGON2", passlib_hash.django_argon2, {"memory": 64, "passes": 1}),
                ("DJANGO-BCRYPT-SHA256", passlib_hash.django_bcrypt_sha256, {"cost": 4})):
            fresh = ours(scheme, pw, **params)
            expect(f"passlib {handler.name} {case}: ours {fresh}", handler.verify(pw, fresh), True)
            expect(f"passlib {handler.name} {case}: ours, wrong password",
                   handler.verify(pw + "x", fresh), False)
        bs = bcrypt_salt()
        for version in (1, 2):
            theirs = passlib_hash.bcrypt_sha256.using(rounds=4, salt=bs, version=version).hash(pw)
            both_ways(f"passlib bcrypt_sha256 v{version} {case}", pw, theirs, None)

    probe.stdin.close()
    probe.wait()
    print(f"{checks} checks, {failures} failed")
    sys.exit(1 if failures else 0)


def werkzeug_version():
    try:
        from importlib.metadata import version
        return version("werkzeug")
    except Exception:  # the version is for the log only
        return "?"


if __name__ == "__main__":
    main()
