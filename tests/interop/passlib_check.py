"""Checks a "{MD5}" and a "{SHA}" line against a password with passlib.

Usage: passlib_check.py MD5_LINE SHA_LINE < password-bytes

The password is read raw from standard input, so that any byte sequence
reaches passlib unchanged. Each line must verify with the password and must
not verify with a different one. Prints one line per scheme; exit status 0
when both pass, 1 otherwise, 2 on misuse.
"""

import sys

from passlib.hash import ldap_md5, ldap_sha1


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    password = sys.stdin.buffer.read()
    other = b"not the password" if password != b"not the password" else b"something else"
    failures = 0
    for scheme, handler, line in (("ldap_md5", ldap_md5, sys.argv[1]),
                                  ("ldap_sha1", ldap_sha1, sys.argv[2])):
        if not handler.identify(line):
            print(f"{scheme}: passlib does not take {line!r} for its format")
            failures += 1
        elif not handler.verify(password, line):
            print(f"{scheme}: the password does not verify against {line!r}")
            failures += 1
        elif handler.verify(other, line):
            print(f"{scheme}: a different password verifies against {line!r}")
            failures += 1
        else:
            print(f"{scheme}: ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
