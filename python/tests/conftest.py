"""Shared fixtures: passlib, where Debian's python3-passlib is installed."""

import pytest


@pytest.fixture(scope="session")
def passlib_hash():
    """passlib.hash, or a skip where passlib is absent."""
    return pytest.importorskip("passlib.hash")


# Passwords of each kind a store meets: ASCII, UTF-8 beyond Latin-1, bytes
# that are no UTF-8, an empty one. The empty password and the bytes are
# taken by every scheme; passlib hashes str as UTF-8, as schemehash does.
PASSWORDS = ["correct horse", "pässwörd ✓ 密码", b"\xff\xfe raw \x80", ""]
