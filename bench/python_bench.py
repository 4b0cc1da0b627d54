#!/usr/bin/python3
"""The Python module beside passlib, argon2-cffi and pyca/bcrypt, in one run
on one machine, as a Markdown table headed by the machine line:

  - verify of {SSHA}: schemehash.verify against passlib's
    ldap_salted_sha1.verify, per call;
  - 100,000 {SSHA512} values: schemehash.make_batch on every core against a
    plain one-thread loop over passlib's ldap_salted_sha512.hash;
  - Argon2id (64 MiB, 3 passes, 4 lanes) made and verified against
    argon2-cffi's PasswordHasher at the same parameters;
  - bcrypt at cost 12 made and verified against pyca/bcrypt's hashpw and
    checkpw.

Each figure is the best of several repetitions (the least disturbed by the
machine's other work), the ratio theirs / ours (above 1: schemehash is
faster). Run it with the module of an optimised build on the path:

  PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py [--quick]

(Debian's python3-passlib, python3-argon2 and python3-bcrypt; a peer that
is missing leaves its rows out.)
"""

import os
import platform
import sys
import time

import schemehash


def best(fn, repeat, number):
    """The least time of `repeat` runs of `number` calls, per call, in seconds."""
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            fn()
        times.append((time.perf_counter() - start) / number)
    return min(times)


def machine_line():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    return f"{cpu}, {cores} CPUs for this process, Python {platform.python_version()}, {platform.system()} {platform.release()}"


def fmt(seconds):
    if seconds >= 1:
        return f"{seconds:.2f} s"
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.2f} ms"
    return f"{seconds * 1e6:.2f} µs"


def main():
    quick = "--quick" in sys.argv[1:]
    rows = []
    versions = [f"schemehash {getattr(schemehash, '__version__', '(build tree)')}"]
    password = "correct horse battery staple"

    try:
        import passlib
        from passlib.hash import ldap_salted_sha1, ldap_salted_sha512

        versions.append(f"passlib {passlib.__version__}")
        stored = ldap_salted_sha1.hash(password)
        assert schemehash.verify(password, stored)
        n = 20000 if quick else 200000
        ours = best(lambda: schemehash.verify(password, stored), 5, n)
        theirs = best(lambda: ldap_salted_sha1.verify(password, stored), 5, n // 10)
        rows.append(("verify {SSHA}, per call", "passlib ldap_salted_sha1.verify", ours, theirs, 5))

        count = 100000
        passwords = [f"password number {i}" for i in range(count)]
        ours = best(lambda: schemehash.make_batch(passwords, "SSHA512"), 5, 1)
        loop = passwords[: 10000 if quick else count]
        theirs = best(lambda: [ldap_salted_sha512.hash(p) for p in loop], 1 if quick else 3, 1) * count / len(loop)
        values = schemehash.make_batch(passwords[:100], "SSHA512")
        assert all(ldap_salted_sha512.verify(p, v) for p, v in zip(passwords, values))
        rows.append(
            ("100,000 {SSHA512} values, make_batch on every core", "a loop over passlib ldap_salted_sha512.hash", ours, theirs, 20)
        )
    except ImportError:
        pass

    try:
        import argon2

        versions.append(f"argon2-cffi {argon2.__version__}")
        hasher = argon2.PasswordHasher(time_cost=3, memory_cost=65536, parallelism=4, hash_len=32, salt_len=16)
        repeat = 3 if quick else 10
        ours = best(lambda: schemehash.make(password, "ARGON2ID", memory=65536, passes=3, lanes=4), repeat, 1)
        theirs = best(lambda: hasher.hash(password), repeat, 1)
        rows.append(("Argon2id make, m=65536 t=3 p=4", "argon2-cffi PasswordHasher.hash", ours, theirs, 1))
        stored = hasher.hash(password)
        assert schemehash.verify(password, stored)
        ours = best(lambda: schemehash.verify(password, stored), repeat, 1)
        theirs = best(lambda: hasher.verify(stored, password), repeat, 1)
        rows.append(("Argon2id verify, m=65536 t=3 p=4", "argon2-cffi PasswordHasher.verify", ours, theirs, 1))
    except ImportError:
        pass

    try:
        import bcrypt

        versions.append(f"pyca/bcrypt {bcrypt.__version__}")
        pw = password.encode()
        repeat = 3 if quick else 10
        ours = best(lambda: schemehash.make(pw, "BCRYPT", cost=12), repeat, 1)
        theirs = best(lambda: bcrypt.hashpw(pw, bcrypt.gensalt(12)), repeat, 1)
        rows.append(("bcrypt make, cost 12", "pyca/bcrypt hashpw", ours, theirs, 1))
        stored = bcrypt.hashpw(pw, bcrypt.gensalt(12)).decode()
        assert schemehash.verify(pw, stored)
        ours = best(lambda: schemehash.verify(pw, stored), repeat, 1)
        theirs = best(lambda: bcrypt.checkpw(pw, stored.encode()), repeat, 1)
        rows.append(("bcrypt verify, cost 12", "pyca/bcrypt checkpw", ours, theirs, 1))
    except ImportError:
        pass

    print(f"Machine: {machine_line()}")
    print(f"Versions: {', '.join(versions)}")
    print()
    print("| What | schemehash | Against | Theirs | Ratio | Asked for |")
    print("|---|---:|---|---:|---:|---:|")
    short = []
    for what, against, ours, theirs, wanted in rows:
        ratio = theirs / ours
        if ratio < wanted:
            short.append(what)
        print(f"| {what} | {fmt(ours)} | {against} | {fmt(theirs)} | {ratio:.1f}× | {wanted}× |")
    if short:
        print()
        print("Below the ratio asked for: " + "; ".join(short))
    return 0


if __name__ == "__main__":
    sys.exit(main())
