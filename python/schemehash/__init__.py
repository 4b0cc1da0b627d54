"""Make and check the password values that stores keep.

schemehash puts the scheme table of its C++ library in front of Python:
every scheme the library makes and reads ({SSHA}, $6$, bcrypt, Argon2,
yescrypt, PBKDF2 in its layouts, ...), exact against the reference
implementations, with the GIL released while it hashes.

    >>> import schemehash
    >>> stored = schemehash.make("correct horse", "SSHA512")
    >>> schemehash.verify("correct horse", stored)
    True
    >>> schemehash.identify(stored).scheme
    'SSHA512'

Passwords are str (taken as UTF-8) or bytes. Refusals are ValueError
subclasses (UnknownScheme, ParameterError, PasswordError, UnreadableValue)
or TypeError, their text saying why.
"""

from ._context import CryptContext, UnknownHashError
from ._native import (
    Info,
    ParameterError,
    PasswordError,
    Policy,
    PolicyError,
    UnknownScheme,
    UnreadableValue,
    __version__,
    identify,
    make,
    make_batch,
    verify,
)

__all__ = [
    "CryptContext",
    "UnknownHashError",
    "Info",
    "ParameterError",
    "PasswordError",
    "Policy",
    "PolicyError",
    "UnknownScheme",
    "UnreadableValue",
    "identify",
    "make",
    "make_batch",
    "schemes",
    "verify",
]


def schemes():
    """The names of every scheme, in the library's order, read-only ones included."""
    from ._native import scheme_table

    return [name for name, _ in scheme_table()]
