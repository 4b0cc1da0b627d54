#!/usr/bin/env python3
"""passlib's "$scrypt$" and Python's hashlib.scrypt against the library,
through tests/scrypt_crypt_probe.cpp: values passlib makes check with the
right password only, values the library makes verify in passlib with the
right password only, and random keys equal hashlib.scrypt's (OpenSSL's).
Seeded by SCHEMEHASH_DIFF_SEED; exits 77 (skipped) where passlib is absent.

    scrypt_passlib_check.py PROBE
"""

import hashlib
import os
import random
import subprocess
import sys

try:
    from passlib.hash import scrypt as passlib_scrypt
except ImportError:
    print("passlib is not installed: skipped")
    sys.exit(77)


def main():
    seed = int(os.environ.get("SCHEMEHASH_DIFF_SEED", "20270104"), 0)
    print(f"SCHEMEHASH_DIFF_SEED={seed}")
    rng = random.Random(seed)
    probe = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True)

    def ask(line):
        probe.stdin.write(line + "\n")
        probe.stdin.flush()
        return probe.stdout.readline().rstrip("\n")

    def hexed(b):
        return b.hex() if b else "-"

    failures = 0
    checks = 0

    def expect(what, got, wanted):
        nonlocal failures, checks
        checks += 1
        if got != wanted:
            failures += 1
            print(f"FAIL {what}: got {got!r}, wanted {wanted!r}")

    for case in range(40):
        pw = bytes(rng.randrange(256) for _ in range(rng.randrange(40)))
        salt = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
        ln, r, p = rng.randrange(1, 8), rng.randrange(1, 9), rng.randrange(1, 4)
        theirs = passlib_scrypt.using(salt=salt, rounds=ln, block_size=r,
                                      parallelism=p).hash(pw)
        expect(f"case {case}: check of passlib's {theirs}", ask(f"check {hexed(pw)} {theirs}"),
               "0")
        expect(f"case {case}: wrong password", ask(f"check {hexed(pw + b'x')} {theirs}"), "1")
        setting = theirs.rsplit("$", 1)[0]
        ours = ask(f"make {hexed(pw)} {setting}")
        expect(f"case {case}: make from {setting}", ours, theirs)
        expect(f"case {case}: passlib verifies ours", passlib_scrypt.verify(pw, ours), True)
        expect(f"case {case}: passlib refuses a wrong password",
               passlib_scrypt.verify(pw + b"x", ours), False)

        n = 2 << rng.randrange(10)
        length = rng.randrange(1, 90)
        wanted = hashlib.scrypt(pw, salt=salt, n=n, r=r, p=p, dklen=length,
                                maxmem=256 * 1024 * 1024).hex()
        expect(f"case {case}: derive N={n} r={r} p={p}",
               ask(f"derive {hexed(pw)} {hexed(salt)} {n} {r} {p} {length}"), wanted)

    probe.stdin.close()
    probe.wait()
    print(f"{checks - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
