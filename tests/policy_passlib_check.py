#!/usr/bin/python3
"""passlib's CryptContext as the oracle of schemehash-audit and --rehash.

Values of every scheme that passlib and schemehash both know are made with
passlib at seeded random parameters, written one a line and audited with
schemehash-audit --json under a policy that says what the CryptContext below
says. For each value:

  * passlib's identify names the handler that made it, and schemehash reads
    it as the scheme and form the table below gives, with the parameters
    that passlib's own parse of the value holds (rounds, costs, memory,
    lanes, salt sizes);
  * passlib's needs_update and schemehash's verdict agree, but where
    passlib's rules are not the policy's: its Argon2 rule asks for exactly
    its configured parameters (a stronger value needs an update to it, not
    to the policy) and its configured tag length, and it never looks at a
    salt's size. Those values are
    counted and printed as noted differences, never failures. (passlib's
    max_rounds, an upper bound, has no counterpart: no policy condition is
    an upper bound, and the context sets none.)

Then schemehash-verify --policy --rehash makes new values for some of the
values that need an update; each must be Argon2id in the form of the stored
one, verify under passlib's argon2 handler and be up to date for passlib.

Usage: policy_passlib_check.py SCHEMEHASH-AUDIT SCHEMEHASH-VERIFY
Exit 0 when all agree, 1 on a disagreement, 77 (skip) without passlib or its
argon2 and bcrypt backends. SCHEMEHASH_DIFF_SEED picks the seed (printed).
"""

import json
import os
import random
import subprocess
import sys
import tempfile

try:
    from passlib import hash as h
    from passlib.context import CryptContext

    h.argon2.get_backend()
    h.bcrypt.get_backend()
except Exception as e:  # noqa: BLE001 - any missing piece is a skip
    print("skip: passlib with its argon2 and bcrypt backends is needed:", e)
    sys.exit(77)

AUDIT, VERIFY = sys.argv[1], sys.argv[2]
SEED = int(os.environ.get("SCHEMEHASH_DIFF_SEED", "20270104"))
print("seed", SEED)
rng = random.Random(SEED)

# The policy, and the same rules for passlib: the default Argon2id at small
# costs (passlib's argon2 defaults set to them), bcrypt from cost 6,
# SHA-512-crypt from 10000 rounds, PBKDF2-SHA256 from 2000, passlib's scrypt
# from ln 12 (its own row, PASSLIB-SCRYPT, whose cost is ln), {SSHA512} with
# any parameters; every other scheme deprecated.
POLICY = """\
default ARGON2ID memory=1024 passes=2 lanes=1
accept BCRYPT cost>=6
accept SHA512-CRYPT rounds>=10000
accept PBKDF2-SHA256 rounds>=2000
accept PASSLIB-SCRYPT cost>=12
accept SSHA512
"""
ACCEPTED = ["argon2", "bcrypt", "ldap_bcrypt", "sha512_crypt", "ldap_sha512_crypt",
            "ldap_pbkdf2_sha256", "scrypt", "ldap_salted_sha512"]
DEPRECATED = ["ldap_md5", "ldap_sha1", "ldap_salted_md5", "ldap_salted_sha1",
              "ldap_salted_sha256", "md5_crypt", "apr_md5_crypt", "ldap_md5_crypt",
              "sha256_crypt", "ldap_sha256_crypt", "ldap_pbkdf2_sha1", "ldap_pbkdf2_sha512",
              "des_crypt", "ldap_des_crypt", "bsdi_crypt", "bigcrypt", "sha1_crypt",
              "sun_md5_crypt"]
context = CryptContext(
    schemes=ACCEPTED + DEPRECATED, default="argon2", deprecated=DEPRECATED,
    argon2__memory_cost=1024, argon2__rounds=2, argon2__parallelism=1, argon2__digest_size=32,
    bcrypt__min_rounds=6, ldap_bcrypt__min_rounds=6,
    sha512_crypt__min_rounds=10000, ldap_sha512_crypt__min_rounds=10000,
    ldap_pbkdf2_sha256__min_rounds=2000, scrypt__min_rounds=12)

# passlib's handler: schemehash's scheme (a function of the parsed value
# where it depends on it) and form.
SCHEMES = {
    "ldap_md5": ("MD5", "ldap"), "ldap_sha1": ("SHA", "ldap"),
    "ldap_salted_md5": ("SMD5", "ldap"), "ldap_salted_sha1": ("SSHA", "ldap"),
    "ldap_salted_sha256": ("SSHA256", "ldap"), "ldap_salted_sha512": ("SSHA512", "ldap"),
    "md5_crypt": ("MD5-CRYPT", "plain"), "apr_md5_crypt": ("APR1", "plain"),
    "ldap_md5_crypt": ("MD5-CRYPT", "ldap"),
    "sha256_crypt": ("SHA256-CRYPT", "plain"), "ldap_sha256_crypt": ("SHA256-CRYPT", "ldap"),
    "sha512_crypt": ("SHA512-CRYPT", "plain"), "ldap_sha512_crypt": ("SHA512-CRYPT", "ldap"),
    "bcrypt": (lambda p: "BCRYPT-2Y" if p.ident == "$2y$" else "BCRYPT", "plain"),
    "ldap_bcrypt": (lambda p: "BCRYPT-2Y" if p.ident == "$2y$" else "BCRYPT", "ldap"),
    "argon2": (lambda p: "ARGON2ID" if p.type == "id" else "ARGON2I", "plain"),
    "scrypt": ("PASSLIB-SCRYPT", "plain"),
    "ldap_pbkdf2_sha1": ("PBKDF2-SHA1", "ldap"), "ldap_pbkdf2_sha256": ("PBKDF2-SHA256", "ldap"),
    "ldap_pbkdf2_sha512": ("PBKDF2-SHA512", "ldap"),
    "des_crypt": ("DES-CRYPT", "plain"), "ldap_des_crypt": ("DES-CRYPT", "ldap"),
    "bsdi_crypt": ("BSDI-CRYPT", "plain"), "bigcrypt": ("BIGCRYPT", "plain"),
    "sha1_crypt": ("SHA1-CRYPT", "plain"), "sun_md5_crypt": ("SUN-MD5", "plain"),
}


def password(low=1, high=20):
    return "".join(chr(rng.randrange(0x21, 0x7f)) for _ in range(rng.randint(low, high)))


# Each handler's values: the settings passlib is asked for.
def settings(name):
    pick = rng.choice
    if name in ("bcrypt", "ldap_bcrypt"):
        return {"rounds": pick([4, 5, 6, 7, 8]), "ident": pick(["2a", "2b", "2y"])}
    if name in ("sha512_crypt", "ldap_sha512_crypt", "sha256_crypt", "ldap_sha256_crypt"):
        return {"rounds": pick([5000, 9999, 10000, 20000])}
    if name.startswith("ldap_pbkdf2"):
        return {"rounds": pick([1000, 1999, 2000, 4000])}
    if name == "scrypt":
        return {"rounds": pick([10, 11, 12, 13])}
    if name.startswith("ldap_salted"):
        return {"salt_size": pick([4, 8, 16])}
    if name == "bsdi_crypt":
        return {"rounds": pick([1001, 5001])}
    if name == "sha1_crypt":
        return {"rounds": pick([480, 4000])}
    if name == "sun_md5_crypt":
        return {"rounds": pick([0, 1000])}
    if name == "argon2":
        # Exactly the defaults, weaker, stronger, the other type, a short
        # salt, a 16-byte tag (passlib's own default).
        return dict({"digest_size": 32}, **pick([
            {"memory_cost": 1024, "rounds": 2, "parallelism": 1},
            {"memory_cost": 512, "rounds": 2, "parallelism": 1},
            {"memory_cost": 1024, "rounds": 1, "parallelism": 1},
            {"memory_cost": 2048, "rounds": 2, "parallelism": 1},
            {"memory_cost": 1024, "rounds": 3, "parallelism": 2},
            {"memory_cost": 1024, "rounds": 2, "parallelism": 1, "type": "I"},
            {"memory_cost": 1024, "rounds": 2, "parallelism": 1, "salt_size": 8},
            {"memory_cost": 1024, "rounds": 2, "parallelism": 1, "digest_size": 16},
        ]))
    return {}


def expected_params(name, parsed):
    """The parameters schemehash must read, from passlib's parse of the value."""
    p = {}
    if name in ("bcrypt", "ldap_bcrypt"):
        p = {"cost": parsed.rounds, "salt-bytes": 16}
    elif "sha256_crypt" in name or "sha512_crypt" in name:
        p = {"rounds": parsed.rounds, "salt-bytes": len(parsed.salt)}
    elif name.startswith("ldap_pbkdf2"):
        p = {"rounds": parsed.rounds, "salt-bytes": len(parsed.salt)}
    elif name == "scrypt":
        p = {"cost": parsed.rounds, "salt-bytes": len(parsed.salt)}
    elif name == "argon2":
        p = {"memory": parsed.memory_cost, "passes": parsed.rounds,
             "lanes": parsed.parallelism, "salt-bytes": len(parsed.salt)}
    elif name.startswith("ldap_salted"):
        p = {"salt-bytes": len(parsed.salt)}
    elif name in ("md5_crypt", "apr_md5_crypt", "ldap_md5_crypt"):
        p = {"salt-bytes": len(parsed.salt)}
    elif name in ("des_crypt", "ldap_des_crypt", "bigcrypt"):
        p = {"salt-bytes": 2}
    elif name == "bsdi_crypt":
        p = {"rounds": parsed.rounds, "salt-bytes": 4}
    elif name in ("sha1_crypt", "sun_md5_crypt"):
        p = {"rounds": parsed.rounds, "salt-bytes": len(parsed.salt)}
    return p


def parse(handler, value):
    # The ldap_ wrappers parse what their tag stands for: the value after it,
    # with the wrapped handler's own prefix where they replace one.
    wrapped = getattr(handler, "wrapped", None)
    if wrapped is not None:
        return wrapped.from_string((handler.orig_prefix or "") + value[len(handler.prefix):])
    return handler.from_string(value)


made = []  # (handler name, password, value)
for name in ACCEPTED + DEPRECATED:
    handler = getattr(h, name)
    for _ in range(12 if name == "argon2" else 4):
        pw = password(9, 20) if name == "bigcrypt" else password()
        value = handler.using(**settings(name)).hash(pw)
        made.append((name, pw, value))

failures = 0
notes = []


def fail(text):
    global failures
    failures += 1
    print("FAIL:", text)


with tempfile.TemporaryDirectory() as work:
    policy_path = os.path.join(work, "policy")
    values_path = os.path.join(work, "values")
    with open(policy_path, "w") as f:
        f.write(POLICY)
    with open(values_path, "w") as f:
        for _, _, value in made:
            f.write(value + "\n")
    run = subprocess.run([AUDIT, "--policy", policy_path, "--json", values_path],
                         capture_output=True, text=True)
    if run.returncode != 3 or run.stderr:
        fail("schemehash-audit exits %d: %s" % (run.returncode, run.stderr))
    report = [json.loads(line) for line in run.stdout.splitlines()]
    if len(report) != len(made):
        fail("%d values, %d objects" % (len(made), len(report)))

    for (name, pw, value), got in zip(made, report):
        handler = getattr(h, name)
        label = "%s %s" % (name, value)
        if context.identify(value) != name:
            fail("%s: passlib's identify says %s" % (label, context.identify(value)))
            continue
        parsed = parse(handler, value)
        scheme, form = SCHEMES[name]
        scheme = scheme(parsed) if callable(scheme) else scheme
        if (got["scheme"], got["form"]) != (scheme, form):
            fail("%s: read as %s %s, not %s %s" % (label, got["scheme"], got["form"], scheme, form))
            continue
        if got["params"] != expected_params(name, parsed):
            fail("%s: parameters %s, passlib's %s" % (label, got["params"],
                                                       expected_params(name, parsed)))
        ours = got["verdict"] != "ok"
        theirs = context.needs_update(value)
        if ours == theirs:
            continue
        # passlib's own rules, noted.
        exact = (parsed.memory_cost, parsed.rounds, parsed.parallelism) == (1024, 2, 1) \
            if name == "argon2" else False
        if name == "argon2" and not ours and theirs and not exact:
            notes.append("argon2 %s: ok under the policy; passlib asks for exactly m=1024,t=2,p=1"
                         % value.split("$")[3])
        elif name == "argon2" and not ours and theirs and len(parsed.checksum) != 32:
            notes.append("argon2 with a %d-byte tag: ok under the policy; passlib asks for the "
                         "tag length it is set to (32)" % len(parsed.checksum))
        elif name == "argon2" and ours and not theirs and len(parsed.salt) < 16:
            notes.append("argon2 with a %d-byte salt: %s; passlib does not look at salt sizes"
                         % (len(parsed.salt), got["reason"]))
        else:
            fail("%s: schemehash says %s (%s), passlib's needs_update %s"
                 % (label, got["verdict"], got["reason"], theirs))

    # --rehash: a value of each form that needs an update gets Argon2id in
    # that form, which passlib verifies and finds up to date.
    rehashed = 0
    for form, prefix in (("ldap", "{ARGON2}"), ("plain", "")):
        picks = [(n, pw, v) for (n, pw, v), got in zip(made, report)
                 if got["verdict"] == "needs-update" and got["form"] == form]
        for name, pw, value in picks[:4]:
            run = subprocess.run([VERIFY, "--policy", policy_path, "--rehash", value],
                                 input=pw + "\n", capture_output=True, text=True)
            new = run.stdout.rstrip("\n")
            label = "--rehash of %s %s" % (name, value)
            if run.returncode != 3 or not new.startswith(prefix + "$argon2id$v=19$m=1024,t=2,p=1$"):
                fail("%s: exit %d, %r %s" % (label, run.returncode, new, run.stderr))
                continue
            bare = new[len(prefix):]
            if not h.argon2.verify(pw, bare) or h.argon2.verify(pw + "x", bare):
                fail("%s: passlib's argon2 does not verify %s" % (label, new))
            if context.needs_update(bare):
                fail("%s: passlib says %s needs an update" % (label, new))
            rehashed += 1
    if rehashed < 6:
        fail("only %d values were rehashed" % rehashed)

for note in sorted(set(notes)):
    print("noted:", note)
print("%d values of %d passlib handlers, %d rehashed, %d noted differences, %d failures"
      % (len(made), len(SCHEMES), rehashed, len(notes), failures))
sys.exit(1 if failures else 0)
