"""passlib's own known-correct hashes (the known_correct_hashes of its
test_handlers*.py, read from the installed files at test time) pass
through schemehash.verify and identify, for every handler schemehash has."""

import importlib
import inspect

import pytest

import schemehash
from schemehash._handlers import handlers

MODULES = [
    "test_handlers",
    "test_handlers_argon2",
    "test_handlers_bcrypt",
    "test_handlers_pbkdf2",
    "test_handlers_scrypt",
    "test_handlers_django",
]


def known_hashes():
    """(handler name, secret, hash) of every installed test class, once each."""
    pytest.importorskip("passlib")
    found = []
    seen = set()
    for name in MODULES:
        try:
            module = importlib.import_module("passlib.tests." + name)
        except ImportError:
            continue
        for cls in vars(module).values():
            handler = getattr(cls, "handler", None) if inspect.isclass(cls) else None
            rows = getattr(cls, "known_correct_hashes", None) if handler is not None else None
            for row in rows or ():
                secret, stored = row
                key = (handler.name, repr(secret), stored)
                if key not in seen:
                    seen.add(key)
                    found.append(key[:1] + (secret, stored))
    if not found:
        pytest.skip("passlib's test files are not installed")
    return found


def ours(rows):
    table = handlers()
    return [(table[name], secret, stored) for name, secret, stored in rows if name in table]


# passlib values that schemehash does not read, each with its reason.
NOT_READ = {
    # Argon2d and Argon2 version 1.0 (v=16) are no scheme of the table.
    "argon2": lambda stored: stored.startswith("$argon2d$") or "$v=" not in stored or "v=16" in stored,
    # bcrypt's first version "$2$" is no scheme of the table.
    "bcrypt": lambda stored: stored.startswith("$2$"),
}


def test_every_known_hash_of_our_handlers_verifies():
    rows = ours(known_hashes())
    assert {h.name for h, _, _ in rows} >= {"ldap_salted_sha1", "sha512_crypt", "bcrypt", "argon2", "md5_crypt"}
    checked = set()
    failures = []
    for handler, secret, stored in rows:
        if handler.name in NOT_READ and NOT_READ[handler.name](stored):
            with pytest.raises(schemehash.UnreadableValue):
                schemehash.verify(secret, stored)
            continue
        keywords = {}
        if isinstance(secret, tuple):
            # postgres_md5's (secret, user); no other handler of ours has one.
            assert handler.name == "postgres_md5", handler.name
            secret, keywords = secret[0], {"user": secret[1]}
        try:
            matched = schemehash.verify(secret, stored, **keywords)
            scheme = schemehash.identify(stored).scheme
        except ValueError as e:
            failures.append((handler.name, secret, stored, str(e)))
            continue
        if not matched or scheme not in handler.schemes:
            failures.append((handler.name, secret, stored, scheme))
        checked.add(handler.name)
    assert failures == []
    # Every handler of ours that passlib has vectors for had some checked.
    assert checked == {h.name for h, _, _ in rows}


def test_no_known_hash_verifies_another_password():
    for handler, secret, stored in ours(known_hashes()):
        if handler.name in NOT_READ and NOT_READ[handler.name](stored):
            continue
        keywords = {}
        if isinstance(secret, tuple):
            secret, keywords = secret[0], {"user": secret[1]}
        # Changed at the front: DES-crypt reads 8 bytes, bcrypt 72.
        other = b"?" + (secret if isinstance(secret, bytes) else secret.encode("utf-8"))
        assert schemehash.verify(other, stored, **keywords) is False, (handler.name, stored)
