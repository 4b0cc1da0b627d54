#!/usr/bin/env bash
# Stored values of every scheme family between schemehash and the software that
# reads them, on Debian 12 (bookworm), each server started here on 127.0.0.1
# with a private configuration (tests/interop/servers.sh):
#
#   1. values the peers make, fed to the servers, which proves every server
#      check: the password accepted, a wrong one refused;
#   2. values the peers make, fed to schemehash-verify: 0 for the password, 1
#      for a wrong one;
#   3. values schemehash-make makes, fed to every consumer that reads the
#      scheme, and recomputed by the tools that can (openssl passwd, argon2);
#   4. the new values of schemehash-verify --rehash, fed to the consumers of
#      the form that the stored value stood in.
#
# What each consumer reads in this Debian build, found by feeding it values
# that its peers made, the password and a wrong one ("-": refused, 401 or 75):
#
#   scheme           slapd 2.5.13         doveadm pw 2.3.19    Apache 2.4.72,         nginx 1.22   passlib 1.7.4
#                                                              htpasswd -vb
#   {SHA} {SSHA}     yes (built in)       SHA SSHA             {SHA}; {SSHA} -        {SHA} {SSHA} ldap_sha1, ldap_salted_sha1
#   {MD5} {SMD5}     yes (built in)       {LDAP-MD5}*, SMD5    -                      {SMD5} -     ldap_md5, ldap_salted_md5
#   {SHA256..512}    pw-sha2 (shipped     SHA256 SHA512        -                      -            ldap_salted_sha256,
#    {SSHA256..512}  in slapd): all six   SSHA256 SSHA512                                          ldap_salted_sha512
#                                         (SHA384 -)
#   $1$ MD5-crypt    {CRYPT}$1$           {MD5-CRYPT}, {MD5}   yes                    yes          md5_crypt
#   $apr1$           {APR1} is another    -                    yes                    yes          apr_md5_crypt
#                    layout (pw-apr1)
#   $5$ $6$          {CRYPT}$5$ $6$       {SHA256-CRYPT},      yes (htpasswd -2, -5   yes          sha256_crypt,
#                                         {SHA512-CRYPT}       make them)                          sha512_crypt
#   $2a$ $2b$ $2y$   {CRYPT}$2?$          {BLF-CRYPT}          yes                    yes          bcrypt (backend
#                                                                                                  python3-bcrypt)
#   Argon2 PHC       {ARGON2}: argon2i,   {ARGON2ID} (p=4 as   -                      -            argon2 (backend
#                    id and d (module     well), {ARGON2I}                                         python3-argon2)
#                    shipped in slapd)
#   PBKDF2           pw-pbkdf2 (slapd-    {PBKDF2}$1$salt$     -                      -            ldap_pbkdf2_sha1
#   {PBKDF2-SHA*}    contrib): {PBKDF2}   rounds$hex (SHA-1);                                      ({PBKDF2}), _sha256,
#                    = -SHA1, -SHA256,    {PBKDF2-SHA256} -                                        _sha512
#                    -SHA512
#   {PBKDF2_SHA256}  the other directory server's layout; no such server in Debian 12:
#                    checked against Python's hashlib only
#   $y$ $gy$ $7$     {CRYPT}$y$ ...       {CRYPT}$y$ ... (no    yes (crypt(3))         yes          scrypt only, as
#                                         name of its own)                                         $scrypt$...
#   DES, _..., $md5$ crypt(3) reads them; mkpasswd and passlib make them, schemehash only reads them
#   (and bigcrypt, $sha1$: passlib's bigcrypt, sha1_crypt)
#
#   PAM's pam_unix (a login, pamtester, in a private mount namespace) and
#   chpasswd -c YESCRYPT (into a private shadow file, chpasswd -R) need root.
#
# The web applications' layouts, bare, against the applications themselves:
# Django 3.2's hashers and Werkzeug 2.2's (python3-django, python3-werkzeug),
# passlib's phpass and bcrypt_sha256, PHP 8.2 with WordPress's
# class-phpass.php, WordPress 6.8's wp_hash_password and wp_check_password
# and Drupal 7's _password_crypt as those define them on PHP's own functions
# (no WordPress 6.8 or Drupal 7 in Debian 12), and hashlib for Django's and
# Werkzeug's scrypt, which Debian's versions do not have yet.
#
#   * doveadm reads {MD5} as MD5-crypt and Base64 MD5 as {LDAP-MD5}.
#   slapd's {CRYPT}, Apache, htpasswd and nginx all call the system's crypt(3),
#   libxcrypt 4.4 (libcrypt.so.1), which also reads yescrypt ($y$) and DES.
#   nginx checks {PLAIN}, {SHA}, {SSHA} and $apr1$ itself and hands every other
#   line to crypt(3); Apache does the same with $apr1$, $2y$ and {SHA} ({PLAIN}
#   -). passlib's os_crypt bcrypt backend takes only UTF-8 passwords, hence
#   python3-bcrypt.
#
# Usage: tests/interop/schemes.sh [PATH-TO-schemehash-verify [PATH-TO-schemehash-make]]
#   (default: schemehash-verify on PATH; schemehash-make next to it, or as
#   SCHEMEHASH_MAKE says; absent, part 3 is skipped with its reason)
# SCHEMEHASH_INTEROP_EXPECT="SSHA256 BCRYPT ..." (or "all") names schemes that
# schemehash-verify must read: without it, a scheme it answers 2 for is skipped,
# unless schemehash-make makes that scheme (then it must read it too).
#
# Prints PASS, FAIL or SKIP (with its reason) per check; exits 1 if any failed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/interop/servers.sh
. "$here/servers.sh"
python=$srv_python

verify=${1:-$(command -v schemehash-verify || true)}
if [ -z "$verify" ] || [ ! -x "$verify" ]; then
  echo "FAIL: no schemehash-verify program (give its path, or put it on PATH)" >&2
  exit 1
fi
verify=$(cd "$(dirname "$verify")" && pwd)/$(basename "$verify")
make=${2:-${SCHEMEHASH_MAKE:-$(dirname "$verify")/schemehash-make}}
[ -x "$make" ] || make=

PATH=$PATH:/usr/sbin:/sbin
missing=()
for tool in slapd slappasswd ldapadd ldapwhoami doveadm apache2 htpasswd nginx mkpasswd \
  argon2 openssl curl base64 pamtester unshare chpasswd; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
"$python" -c 'import passlib.hash, argon2' 2>/dev/null || missing+=("$python with passlib and argon2")
"$python" -c 'import django, werkzeug' 2>/dev/null || missing+=("$python with django and werkzeug")
command -v php >/dev/null || missing+=(php)
wp_phpass=/usr/share/wordpress/wp-includes/class-phpass.php
[ -r "$wp_phpass" ] || missing+=("$wp_phpass (wordpress)")
for m in pw-sha2 argon2 pw-pbkdf2; do
  [ -e "/usr/lib/ldap/$m.so" ] || missing+=("slapd module $m")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "FAIL: missing consumers: ${missing[*]}" >&2
  exit 1
fi

servers_init
tmp=$srv_tmp

# The passwords: a few, for servers are slow to start and bcrypt and Argon2 are
# slow by design. None may hold a NUL or a line feed (schemehash-verify reads
# one line).
names=() passwords=()
row() { names+=("$1"); passwords+=("$2"); }
row "plain" "correct horse"
row "spaces, quotes" "it's a \"quoted\" pass"
row "UTF-8" "pässwörd ✓ 密码"
row "bytes 0x80-0xFF" $'\x80\xfe\xff caf\xe9'
# bcrypt reads 72 bytes; 80 crosses that edge.
row "80 bytes" "$(printf 'long%.0s' $(seq 20))"

# --- the peers' values ------------------------------------------------------
#
# peer_values I prints "SCHEME<TAB>MAKER<TAB>VALUE" lines for password I.
# SCHEME is what schemehash-make is asked for to make a value of that form
# ("SHA512-CRYPT --form ldap" for {CRYPT}$6$...), which gates the
# schemehash-verify checks. The dovecot layout of PBKDF2 ({PBKDF2}$1$salt$...,
# HMAC-SHA-1) is asked for as "PBKDF2-SHA1 --form dovecot".
slappasswd_value() { # password hash [module], or password -c crypt-salt-format
  local file=$tmp/slappasswd.pw args=(-h "$2")
  (umask 077 && printf '%s' "$1" >"$file")
  # -c makes {CRYPT} values and refuses an -h beside it.
  [ "$2" != -c ] || args=(-c "$3")
  [ -z "${3:-}" ] || [ "$2" = -c ] || args+=(-o "module-load=$3")
  slappasswd "${args[@]}" -T "$file"
  rm -f "$file"
}
# The web applications, in Python and in PHP: "peers" prints their values of
# the password on standard input as peer_values does; "check VALUE" exits 0
# when the application takes the value for the password and refuses a wrong
# one, 77 when it cannot take the password (Django and Werkzeug take text,
# not bytes that are no UTF-8), and 1 with the reason otherwise.
app_python='
import base64, hashlib, sys
from django.conf import settings
settings.configure(PASSWORD_HASHERS=["django.contrib.auth.hashers." + h + "PasswordHasher" for h in
    ("PBKDF2", "PBKDF2SHA1", "Argon2", "BCryptSHA256", "BCrypt", "MD5", "SHA1", "UnsaltedMD5",
     "UnsaltedSHA1")])
from django.contrib.auth import hashers
import bcrypt, werkzeug.security
from passlib import hash as h
raw = sys.stdin.buffer.read()
def out(scheme, maker, value):
    print(scheme, maker, value, sep="\t")
def scrypt(pw, salt, n, r, p):
    return hashlib.scrypt(pw, salt=salt, n=n, r=r, p=p, maxmem=132 * n * r * p + (1 << 20))
if sys.argv[1] == "peers":
    out("PHPASS", "passlib phpass", h.phpass.hash(raw))
    out("PHPASS", "passlib phpass, ident H", h.phpass.using(ident="H").hash(raw))
    out("PASSLIB-BCRYPT-SHA256", "passlib bcrypt_sha256", h.bcrypt_sha256.using(rounds=5).hash(raw))
    try:
        pw = raw.decode()
    except UnicodeDecodeError:
        sys.exit(0)
    class Argon2(hashers.Argon2PasswordHasher):
        memory_cost = 4096
    out("DJANGO-PBKDF2-SHA256", "Django pbkdf2_sha256", hashers.make_password(pw, hasher="pbkdf2_sha256"))
    out("DJANGO-PBKDF2-SHA1", "Django pbkdf2_sha1", hashers.PBKDF2SHA1PasswordHasher().encode(pw, "seasalt", 20000))
    out("DJANGO-ARGON2", "Django argon2, memory_cost 4096", Argon2().encode(pw, hashers.Argon2PasswordHasher().salt()))
    out("DJANGO-BCRYPT-SHA256", "Django bcrypt_sha256, 2^5", hashers.BCryptSHA256PasswordHasher().encode(pw, bcrypt.gensalt(5)))
    for name in ("md5", "sha1", "unsalted_md5", "unsalted_sha1"):
        scheme = {"md5": "DJANGO-MD5", "sha1": "DJANGO-SHA1", "unsalted_md5": "HEX-MD5", "unsalted_sha1": "DJANGO-SHA1"}[name]
        out(scheme, "Django " + name, hashers.make_password(pw, hasher=name))
    if len(raw) <= 72:
        out("DJANGO-BCRYPT", "Django bcrypt, 2^5", hashers.BCryptPasswordHasher().encode(pw, bcrypt.gensalt(5)))
    for method in ("pbkdf2:sha256:20000", "pbkdf2:sha1:20000", "pbkdf2:sha512:20000"):
        out("WERKZEUG-PBKDF2", "Werkzeug " + method, werkzeug.security.generate_password_hash(pw, method))
    key = scrypt(raw, b"seasalt", 1 << 14, 8, 5)
    out("DJANGO-SCRYPT", "hashlib, Django 5.1 scrypt", "scrypt$16384$seasalt$8$5$" + base64.b64encode(key[:64]).decode())
    key = scrypt(raw, b"seasaltseasalt12", 1 << 15, 8, 1)
    out("WERKZEUG-SCRYPT", "hashlib, Werkzeug 3.1 scrypt", "scrypt:32768:8:1$seasaltseasalt12$" + key[:64].hex())
    sys.exit(0)
value = sys.argv[2]
try:
    pw = raw.decode()
except UnicodeDecodeError:
    sys.exit(77)
def takes(p):
    if value.startswith("pbkdf2:"):
        return werkzeug.security.check_password_hash(value, p)
    if value.startswith("scrypt$"):
        _, n, salt, r, par, key = value.split("$")
        want = scrypt(p.encode(), salt.encode(), int(n), int(r), int(par))[:64]
        return base64.b64encode(want).decode() == key
    if value.startswith("scrypt:"):
        params, salt, key = value.split("$")
        n, r, par = (int(x) for x in params.split(":")[1:])
        return scrypt(p.encode(), salt.encode(), n, r, par)[:64].hex() == key
    return hashers.check_password(p, value)
if not takes(pw):
    sys.exit("the application does not take the password")
if takes("not the password"):
    sys.exit("the application takes a wrong password")
'
app_php='
$raw = file_get_contents("php://stdin");
require $argv[2];
$phpass = new PasswordHash(8, true);
function wp_hash_68($pw) {
    $key = base64_encode(hash_hmac("sha384", trim($pw), "wp-sha384", true));
    return strlen($pw) > 4096 ? "*" : "\$wp" . password_hash($key, PASSWORD_BCRYPT, ["cost" => 5]);
}
function wp_check_68($pw, $hash) {
    $key = base64_encode(hash_hmac("sha384", $pw, "wp-sha384", true));
    return strlen($pw) <= 4096 && password_verify($key, substr($hash, 3));
}
function drupal7($pw, $setting, $phpass) {
    $count = 1 << strpos("./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", $setting[3]);
    $hash = hash("sha512", substr($setting, 4, 8) . $pw, true);
    do { $hash = hash("sha512", $hash . $pw, true); } while (--$count);
    return strlen($pw) > 512 ? false : substr(substr($setting, 0, 12) . $phpass->encode64($hash, 64), 0, 55);
}
if ($argv[1] === "peers") {
    printf("PHPASS\tWordPress class-phpass.php\t%s\n", $phpass->HashPassword($raw));
    printf("WORDPRESS\tWordPress 6.8 wp_hash_password, PHP password_hash\t%s\n", wp_hash_68($raw));
    printf("DRUPAL7\tDrupal 7 _password_crypt, PHP hash\t%s\n", drupal7($raw, "\$S\$9seasalt1", $phpass));
    exit(0);
}
$value = $argv[3];
$takes = function ($pw) use ($value, $phpass) {
    if (substr($value, 0, 3) === "\$wp") return wp_check_68($pw, $value);
    if (substr($value, 0, 3) === "\$S\$") return drupal7($pw, $value, $phpass) === $value;
    return $phpass->CheckPassword($pw, $value);
};
if (!$takes($raw)) { fwrite(STDERR, "the application does not take the password"); exit(1); }
if ($takes("not the password")) { fwrite(STDERR, "the application takes a wrong password"); exit(1); }
'
peer_values() {
  local pw=${passwords[$1]} m
  out() { printf '%s\t%s\t%s\n' "$1" "$2" "$3"; }
  out SSHA "slappasswd -h {SSHA}" "$(slappasswd_value "$pw" '{SSHA}')"
  out SMD5 "slappasswd -h {SMD5}" "$(slappasswd_value "$pw" '{SMD5}')"
  for m in SHA256 SSHA256 SHA384 SSHA384 SHA512 SSHA512; do
    out "$m" "slappasswd -h {$m} (pw-sha2)" "$(slappasswd_value "$pw" "{$m}" pw-sha2)"
  done
  # shellcheck disable=SC2016 # the salt format is these bytes, unexpanded
  out "SHA512-CRYPT --form ldap" "slappasswd -h {CRYPT} -c \$6\$" "$(slappasswd_value "$pw" -c '$6$%.16s')"
  out "ARGON2I --form ldap" "slappasswd -h {ARGON2}" "$(slappasswd_value "$pw" '{ARGON2}' argon2)"
  for m in PBKDF2-SHA1 PBKDF2-SHA256 PBKDF2-SHA512; do
    out "$m" "slappasswd -h {$m} (pw-pbkdf2)" "$(slappasswd_value "$pw" "{$m}" pw-pbkdf2)"
  done
  for m in SSHA SMD5 SHA256 SSHA256 SHA512 SSHA512; do
    out "$m" "doveadm pw -s $m" "$(doveadm pw -s "$m" -p "$pw")"
  done
  for m in LDAP-MD5:MD5 MD5-CRYPT SHA256-CRYPT SHA512-CRYPT BLF-CRYPT:BCRYPT ARGON2ID ARGON2I \
    PBKDF2:PBKDF2-SHA1; do
    out "${m#*:} --form dovecot" "doveadm pw -s ${m%:*}" "$(doveadm pw -s "${m%:*}" -p "$pw")"
  done
  out SHA "htpasswd -s" "$(htpasswd -nbs u "$pw" | sed -n 's/^u://p')"
  out APR1 "htpasswd -m" "$(htpasswd -nbm u "$pw" | sed -n 's/^u://p')"
  out SHA256-CRYPT "htpasswd -2" "$(htpasswd -nb2 u "$pw" | sed -n 's/^u://p')"
  out SHA512-CRYPT "htpasswd -5" "$(htpasswd -nb5 u "$pw" | sed -n 's/^u://p')"
  out BCRYPT "htpasswd -B" "$(htpasswd -nbB -C 5 u "$pw" | sed -n 's/^u://p')"
  for m in 1:MD5-CRYPT apr1:APR1 5:SHA256-CRYPT 6:SHA512-CRYPT; do
    out "${m#*:}" "openssl passwd -${m%:*}" "$(printf '%s\n' "$pw" | openssl passwd "-${m%:*}" -stdin)"
  done
  for m in md5crypt:MD5-CRYPT sha256crypt:SHA256-CRYPT sha512crypt:SHA512-CRYPT bcrypt:BCRYPT \
    bcrypt-a:BCRYPT; do
    out "${m#*:}" "mkpasswd -m ${m%:*}" "$(mkpasswd -m "${m%:*}" "$pw")"
  done
  out SHA512-CRYPT "mkpasswd -m sha512crypt -R 7000" "$(mkpasswd -m sha512crypt -R 7000 "$pw")"
  for m in yescrypt:YESCRYPT gost-yescrypt:GOST-YESCRYPT scrypt:SCRYPT descrypt:DES-CRYPT \
    bsdicrypt:BSDI-CRYPT sunmd5:SUN-MD5; do
    out "${m#*:}" "mkpasswd -m ${m%:*}" "$(mkpasswd -m "${m%:*}" "$pw")"
  done
  if m=$(chpasswd_value "$pw" YESCRYPT); then
    out YESCRYPT "chpasswd -c YESCRYPT" "$m"
  fi
  out ARGON2ID "argon2 -id -p 4" \
    "$(printf '%s' "$pw" | argon2 "saltsalt$1$1$1$1" -id -t 2 -k 4096 -p 4 -e)"
  out ARGON2I "argon2 -i" "$(printf '%s' "$pw" | argon2 "saltsalt$1$1$1$1" -i -t 3 -k 4096 -p 1 -e)"
  printf '%s' "$pw" | "$python" -c '
import base64, hashlib, os, sys
from passlib import hash as h
pw = sys.stdin.buffer.read()
def out(scheme, maker, value):
    print(scheme, maker, value, sep="\t")
out("SSHA", "passlib ldap_salted_sha1", h.ldap_salted_sha1.using(salt_size=16).hash(pw))
out("SSHA256", "passlib ldap_salted_sha256", h.ldap_salted_sha256.hash(pw))
out("SSHA512", "passlib ldap_salted_sha512", h.ldap_salted_sha512.hash(pw))
out("MD5-CRYPT", "passlib md5_crypt", h.md5_crypt.hash(pw))
out("APR1", "passlib apr_md5_crypt", h.apr_md5_crypt.hash(pw))
out("SHA256-CRYPT", "passlib sha256_crypt rounds=6000", h.sha256_crypt.using(rounds=6000).hash(pw))
out("SHA512-CRYPT --form ldap", "passlib ldap_sha512_crypt", h.ldap_sha512_crypt.using(rounds=5000).hash(pw))
out("BCRYPT --form ldap", "passlib ldap_bcrypt", h.ldap_bcrypt.using(rounds=5).hash(pw))
out("ARGON2ID", "passlib argon2", h.argon2.using(type="ID", memory_cost=4096, rounds=2).hash(pw))
out("SCRYPT", "passlib scrypt", h.scrypt.using(rounds=14).hash(pw))
out("DES-CRYPT", "passlib des_crypt", h.des_crypt.hash(pw))
out("BSDI-CRYPT", "passlib bsdi_crypt", h.bsdi_crypt.hash(pw))
out("BIGCRYPT", "passlib bigcrypt", h.bigcrypt.hash(pw))
out("SHA1-CRYPT", "passlib sha1_crypt", h.sha1_crypt.using(rounds=5000).hash(pw))
out("SUN-MD5", "passlib sun_md5_crypt", h.sun_md5_crypt.using(rounds=5000).hash(pw))
out("PBKDF2-SHA256", "passlib ldap_pbkdf2_sha256", h.ldap_pbkdf2_sha256.hash(pw))
out("PBKDF2-SHA1", "passlib ldap_pbkdf2_sha1", h.ldap_pbkdf2_sha1.hash(pw))
out("PBKDF2-SHA512", "passlib ldap_pbkdf2_sha512", h.ldap_pbkdf2_sha512.hash(pw))
# The other directory server layout: Base64 of the 4-byte big-endian count,
# a 64-byte salt and the 256-byte key. No such server in Debian: hashlib here.
salt, rounds = os.urandom(64), 10000
key = hashlib.pbkdf2_hmac("sha256", pw, salt, rounds, 256)
out("PBKDF2_SHA256", "hashlib (64-byte salt, 256-byte key)",
    "{PBKDF2_SHA256}" + base64.b64encode(rounds.to_bytes(4, "big") + salt + key).decode())'
  printf '%s' "$pw" | "$python" -c "$app_python" peers
  printf '%s' "$pw" | php -r "$app_php" -- peers "$wp_phpass"
}

# --- what schemehash already reads and makes --------------------------------

# What schemehash-verify read before the scheme families, and the
# applications' old layouts, which it reads and never makes: expected always.
verify_known=" MD4 MD5 SMD5 RMD160 SHA SSHA HEX-MD5 DJANGO-MD5 DJANGO-SHA1 DJANGO-BCRYPT PASSLIB-BCRYPT-SHA256 "
declare -A make_knows=()
make_probe() { # "SCHEME [OPTION...]"; 0 if schemehash-make makes it
  local words
  [ -n "$make" ] || return 1
  if [ -z "${make_knows[$1]:-}" ]; then
    read -ra words <<<"$1"
    if printf 'probe\n' | "$make" -s "${words[@]}" >/dev/null 2>&1; then
      make_knows[$1]=yes
    else
      make_knows[$1]=no
    fi
  fi
  [ "${make_knows[$1]}" = yes ]
}
verify_expected() { # scheme
  [[ $verify_known == *" $1 "* ]] && return 0
  [ "${SCHEMEHASH_INTEROP_EXPECT:-}" = all ] && return 0
  [[ " ${SCHEMEHASH_INTEROP_EXPECT:-} " == *" $1 "* ]] && return 0
  make_probe "$1"
}

printf '==== 1. the peers values into the servers: every server check proven\n'
declare -a peers
for i in "${!names[@]}"; do
  peers[i]=$(peer_values "$i")
done
peer_value() { # index maker
  awk -F '\t' -v m="$2" '$2 == m { print $3; exit }' <<<"${peers[$1]}"
}
for i in "${!names[@]}"; do
  pw=${passwords[$i]} n=${names[$i]}
  for maker in "slappasswd -h {SSHA}" "slappasswd -h {SMD5}" "slappasswd -h {SSHA256} (pw-sha2)" \
    "slappasswd -h {SHA384} (pw-sha2)" "slappasswd -h {SSHA512} (pw-sha2)" \
    "slappasswd -h {CRYPT} -c \$6\$" "slappasswd -h {ARGON2}" \
    "slappasswd -h {PBKDF2-SHA256} (pw-pbkdf2)" "passlib ldap_bcrypt" "passlib ldap_salted_sha256"; do
    ldap_bind_accepts "$n: $maker" "$(peer_value "$i" "$maker")" "$pw"
  done
  ldap_bind_accepts "$n: mkpasswd -m bcrypt as {CRYPT}" "{CRYPT}$(peer_value "$i" "mkpasswd -m bcrypt")" "$pw"
  ldap_bind_accepts "$n: argon2 -id as {ARGON2}" "{ARGON2}$(peer_value "$i" "argon2 -id -p 4")" "$pw"
  for maker in "htpasswd -s" "htpasswd -m" "htpasswd -2" "htpasswd -5" "htpasswd -B" \
    "openssl passwd -1" "mkpasswd -m bcrypt"; do
    apache_accepts "$n: $maker" "$(peer_value "$i" "$maker")" "$pw"
  done
  for maker in "slappasswd -h {SSHA}" "htpasswd -s" "openssl passwd -1" "openssl passwd -apr1" \
    "openssl passwd -5" "openssl passwd -6" "htpasswd -B" "mkpasswd -m bcrypt"; do
    nginx_accepts "$n: $maker" "$(peer_value "$i" "$maker")" "$pw"
  done
  doveadm_verifies "$n: passlib ldap_salted_sha512" "$(peer_value "$i" "passlib ldap_salted_sha512")" "$pw"
  doveadm_verifies "$n: slappasswd {SMD5}" "$(peer_value "$i" "slappasswd -h {SMD5}")" "$pw"
  doveadm_verifies "$n: openssl passwd -6 as {SHA512-CRYPT}" \
    "{SHA512-CRYPT}$(peer_value "$i" "openssl passwd -6")" "$pw"
  doveadm_verifies "$n: mkpasswd -m bcrypt as {BLF-CRYPT}" \
    "{BLF-CRYPT}$(peer_value "$i" "mkpasswd -m bcrypt")" "$pw"
  doveadm_verifies "$n: argon2 -id -p 4 as {ARGON2ID}" \
    "{ARGON2ID}$(peer_value "$i" "argon2 -id -p 4")" "$pw"
  passlib_verifies "$n: doveadm pw -s SSHA256" ldap_salted_sha256 \
    "$(peer_value "$i" "doveadm pw -s SSHA256")" "$pw"
  passlib_verifies "$n: slappasswd {PBKDF2-SHA512}" ldap_pbkdf2_sha512 \
    "$(peer_value "$i" "slappasswd -h {PBKDF2-SHA512} (pw-pbkdf2)")" "$pw"
  htpasswd_verifies "$n: mkpasswd -m sha512crypt" "$(peer_value "$i" "mkpasswd -m sha512crypt")" "$pw"
  ldap_bind_accepts "$n: mkpasswd -m yescrypt as {CRYPT}" "{CRYPT}$(peer_value "$i" "mkpasswd -m yescrypt")" "$pw"
  doveadm_verifies "$n: mkpasswd -m yescrypt as {CRYPT}" "{CRYPT}$(peer_value "$i" "mkpasswd -m yescrypt")" "$pw"
  pam_accepts "$n: mkpasswd -m yescrypt" "$(peer_value "$i" "mkpasswd -m yescrypt")" "$pw"
  if [ "$(id -u)" -eq 0 ]; then
    pam_accepts "$n: chpasswd -c YESCRYPT" "$(peer_value "$i" "chpasswd -c YESCRYPT")" "$pw"
  fi
done
printf '(the slapd, Apache and nginx checks run at the end, with those of part 3)\n'

printf '\n==== 2. the peers values into schemehash-verify\n'
for i in "${!names[@]}"; do
  pw=${passwords[$i]} n=${names[$i]}
  while IFS=$'\t' read -r scheme maker value; do
    right=0
    printf '%s\n' "$pw" | timeout 30 "$verify" "$value" >/dev/null 2>&1 || right=$?
    if [ "$right" -eq 2 ] && ! verify_expected "$scheme"; then
      skip "$n: $maker" "schemehash-verify does not read $scheme yet"
      continue
    fi
    verify_accepts "$n: $maker" "$value" "$pw"
  done <<<"${peers[$i]}"
done

printf '\n==== 3. schemehash-make values into the consumers\n'
# make_value I "SCHEME [OPTION...]": the value schemehash-make prints for
# password I, in `made`; 1 (with its message in `made`) when it makes none.
made=
make_value() {
  local words status=0
  read -ra words <<<"$2"
  made=$(printf '%s\n' "${passwords[$1]}" | timeout 60 "$make" -s "${words[@]}" 2>"$tmp/make.err") ||
    status=$?
  if [ "$status" -ne 0 ] || [ -z "$made" ] || [ "$(wc -l <<<"$made")" -ne 1 ]; then
    made="exit $status, $(head -c 200 "$tmp/make.err" | tr '\n' ' ')"
    return 1
  fi
}
# ours I "SCHEME [OPTION...]" CHECK...: makes the value, then runs each check
# on it. A check is a function of this script or servers.sh taking LABEL VALUE
# PASSWORD, with any leading arguments after a colon ("passlib_verifies:bcrypt").
ours() {
  local i=$1 scheme_args=$2 check fn extra label
  shift 2
  label="${names[$i]}: ours -s $scheme_args"
  if ! make_value "$i" "$scheme_args"; then
    skip "$label" "schemehash-make does not make it ($made)"
    return
  fi
  for check in "$@"; do
    fn=${check%%:*} extra=()
    [ "$fn" = "$check" ] || extra=("${check#*:}")
    "$fn" "${extra[@]}" "$label" "$made" "${passwords[$i]}"
  done
}
# passlib_verifies with its handler first, as ours passes arguments.
passlib_verifies_h() { passlib_verifies "$2" "$1" "$3" "$4"; }

# Apache hands "$2b$" lines to crypt(3) and checks "$2y$" lines with its own
# bcrypt: the same hash under "$2y$" reaches that code too.
apache_accepts_2y() { # label value password
  apache_accepts "$1 as \$2y\$" "\$2y\$${2#\$2?\$}" "$3"
}

# openssl passwd recomputes an MD5-crypt, $apr1$, $5$ or $6$ value from its salt.
openssl_agrees() { # label value password
  local kind salt want
  # shellcheck disable=SC2016 # the prefixes are these bytes, unexpanded
  case $2 in
    '$1$'*) kind=-1 ;;
    '$apr1$'*) kind=-apr1 ;;
    '$5$'*) kind=-5 ;;
    '$6$'*) kind=-6 ;;
    *)
      fail "$1" "openssl passwd: not a crypt value: $2"
      return
      ;;
  esac
  salt=$(cut -d '$' -f 3 <<<"$2")
  want=$(printf '%s\n' "$3" | openssl passwd "$kind" -salt "$salt" -stdin)
  if [ "$want" = "$2" ]; then
    pass "$1" "openssl passwd $kind -salt: the same value"
  else
    fail "$1" "openssl passwd $kind -salt: $want, ours $2"
  fi
}

# The argon2 tool recomputes a PHC string whose salt is text it can take.
argon2_agrees() { # label value password
  local fields params salt type want m t p len
  IFS='$' read -ra fields <<<"$2"
  type=${fields[1]} params=${fields[3]}
  salt=$(printf '%s' "${fields[4]}" | "$python" -c 'import base64, sys
s = sys.stdin.read(); sys.stdout.buffer.write(base64.b64decode(s + "=" * (-len(s) % 4)))')
  m=${params#m=} m=${m%%,*} t=${params#*t=} t=${t%%,*} p=${params##*p=}
  len=$(printf '%s' "${fields[5]}" | "$python" -c 'import sys; s = sys.stdin.read(); print(len(s) * 3 // 4)')
  want=$(printf '%s' "$3" | argon2 "$salt" "-${type#argon2}" -t "$t" -k "$m" -p "$p" -l "$len" -e)
  if [ "$want" = "$2" ]; then
    pass "$1" "argon2 -${type#argon2} -t $t -k $m -p $p: the same value"
  else
    fail "$1" "argon2 -${type#argon2}: $want, ours $2"
  fi
}

# The web applications take our value for the password and refuse a wrong
# one: Django, Werkzeug or hashlib ("python"), or PHP.
app_takes() { # python|php label value password
  local result status=0
  if [ "$1" = python ]; then
    result=$(printf '%s' "$4" | timeout 60 "$python" -c "$app_python" check "$3" 2>&1) || status=$?
  else
    result=$(printf '%s' "$4" | timeout 60 php -r "$app_php" -- check "$wp_phpass" "$3" 2>&1) ||
      status=$?
  fi
  case $status in
    0) pass "$2" "the application takes it, and refuses a wrong password" ;;
    77) skip "$2" "the application takes text, and this password is no UTF-8" ;;
    *) fail "$2" "$(tr '\n' ' ' <<<"$result"): $3" ;;
  esac
}
app_python_takes() { app_takes python "$@"; }
app_php_takes() { app_takes php "$@"; }

# The other directory server's PBKDF2_SHA256: Base64 of the 4-byte big-endian
# count, the 64-byte salt and the 256-byte key, recomputed with hashlib.
hashlib_pbkdf2_agrees() { # label value password
  local result
  if result=$(printf '%s' "$3" | "$python" -c '
import base64, hashlib, hmac, sys
value, pw = sys.argv[1], sys.stdin.buffer.read()
tag = "{PBKDF2_SHA256}"
if value[:len(tag)].upper() != tag:
    sys.exit("not a {PBKDF2_SHA256} value")
raw = base64.b64decode(value[len(tag):], validate=True)
if len(raw) != 4 + 64 + 256:
    sys.exit("%d bytes, not 324" % len(raw))
rounds, salt, key = int.from_bytes(raw[:4], "big"), raw[4:68], raw[68:]
if not hmac.compare_digest(hashlib.pbkdf2_hmac("sha256", pw, salt, rounds, 256), key):
    sys.exit("the key is not PBKDF2-HMAC-SHA-256 of the password")
if hashlib.pbkdf2_hmac("sha256", b"not the password", salt, rounds, 256) == key:
    sys.exit("a wrong password gives the key")' "$2" 2>&1); then
    pass "$1" "hashlib: PBKDF2-HMAC-SHA-256 of the password with its count and salt"
  else
    fail "$1" "hashlib: $(tr '\n' ' ' <<<"$result"): $2"
  fi
}

if [ -z "$make" ]; then
  skip "(all rows)" "no schemehash-make program (give its path as the second argument or SCHEMEHASH_MAKE)"
else
  # Small work factors: the consumers' checks, not the schemes' cost, are under test.
  a2="--memory 4096 --passes 2"
  # Argon2's salt as text the argon2 tool can take: "schemehash-salt!".
  a2salt="--salt-hex 736368656d65686173682d73616c7421"
  for i in "${!names[@]}"; do
    ours "$i" SSHA ldap_bind_accepts nginx_accepts doveadm_verifies passlib_verifies_h:ldap_salted_sha1
    ours "$i" SMD5 ldap_bind_accepts doveadm_verifies passlib_verifies_h:ldap_salted_md5
    ours "$i" SHA256 ldap_bind_accepts doveadm_verifies
    ours "$i" SSHA256 ldap_bind_accepts doveadm_verifies passlib_verifies_h:ldap_salted_sha256
    ours "$i" SHA384 ldap_bind_accepts
    ours "$i" SSHA384 ldap_bind_accepts
    ours "$i" SHA512 ldap_bind_accepts doveadm_verifies
    ours "$i" SSHA512 ldap_bind_accepts doveadm_verifies passlib_verifies_h:ldap_salted_sha512
    ours "$i" "MD5 --form dovecot" doveadm_verifies
    ours "$i" MD5-CRYPT apache_accepts nginx_accepts htpasswd_verifies openssl_agrees \
      crypt_agrees pam_accepts passlib_verifies_h:md5_crypt
    ours "$i" "MD5-CRYPT --form ldap" ldap_bind_accepts
    ours "$i" "MD5-CRYPT --form dovecot" doveadm_verifies
    ours "$i" APR1 apache_accepts nginx_accepts htpasswd_verifies openssl_agrees \
      passlib_verifies_h:apr_md5_crypt
    for bits in 256 512; do
      ours "$i" "SHA$bits-CRYPT" apache_accepts nginx_accepts htpasswd_verifies openssl_agrees \
        crypt_agrees pam_accepts "passlib_verifies_h:sha${bits}_crypt"
      ours "$i" "SHA$bits-CRYPT --rounds 6000" nginx_accepts "passlib_verifies_h:sha${bits}_crypt"
      ours "$i" "SHA$bits-CRYPT --form ldap" ldap_bind_accepts
      ours "$i" "SHA$bits-CRYPT --form dovecot" doveadm_verifies
    done
    ours "$i" "BCRYPT --cost 5" apache_accepts apache_accepts_2y nginx_accepts htpasswd_verifies \
      crypt_agrees pam_accepts passlib_verifies_h:bcrypt
    # yescrypt at its default cost, what mkpasswd and chpasswd make; scrypt
    # at its lowest (32 MiB) for the servers' sake.
    for m in YESCRYPT GOST-YESCRYPT "SCRYPT --cost 6"; do
      ours "$i" "$m" crypt_agrees pam_accepts apache_accepts nginx_accepts htpasswd_verifies
      ours "$i" "$m --form ldap" ldap_bind_accepts
      ours "$i" "$m --form dovecot" doveadm_verifies
    done
    ours "$i" "BCRYPT --cost 5 --form ldap" ldap_bind_accepts
    ours "$i" "BCRYPT --cost 5 --form dovecot" doveadm_verifies
    for type in ARGON2ID ARGON2I; do
      ours "$i" "$type $a2 --lanes 1" passlib_verifies_h:argon2
      ours "$i" "$type $a2 --lanes 4 $a2salt" passlib_verifies_h:argon2 argon2_agrees
      ours "$i" "$type $a2 --lanes 1 --form ldap" ldap_bind_accepts
      ours "$i" "$type $a2 --lanes 4 --form dovecot" doveadm_verifies
    done
    for bits in 1 256 512; do
      ours "$i" "PBKDF2-SHA$bits" ldap_bind_accepts "passlib_verifies_h:ldap_pbkdf2_sha$bits"
    done
    ours "$i" "PBKDF2-SHA1 --form dovecot" doveadm_verifies
    ours "$i" PBKDF2_SHA256 hashlib_pbkdf2_agrees
    ours "$i" "PHPASS --cost 8" app_php_takes passlib_verifies_h:phpass
    ours "$i" "DRUPAL7 --cost 9" app_php_takes
    ours "$i" "WORDPRESS --cost 5" app_php_takes
    for scheme in "DJANGO-PBKDF2-SHA256 --rounds 20000" "DJANGO-PBKDF2-SHA1 --rounds 20000" \
      "DJANGO-ARGON2 --memory 4096" "DJANGO-BCRYPT-SHA256 --cost 5" DJANGO-SCRYPT \
      "WERKZEUG-PBKDF2 --rounds 20000" WERKZEUG-SCRYPT; do
      ours "$i" "$scheme" app_python_takes
    done
    ours "$i" "DJANGO-PBKDF2-SHA256 --rounds 20000" passlib_verifies_h:django_pbkdf2_sha256
    ours "$i" "DJANGO-BCRYPT-SHA256 --cost 5" passlib_verifies_h:django_bcrypt_sha256
  done
fi

printf '\n==== 4. schemehash-verify --rehash: the new value in the form of the stored one\n'
# A stored value below the policy gets the policy's default scheme (Argon2id,
# small here) in the form its own tag implies: ldap for a tag the directory
# servers read, dovecot for one only the mail server reads, plain for a bare
# crypt string. Each new value goes to schemehash-verify and to the peer that
# reads its form.
rehash_policy=$tmp/rehash.policy
printf 'default ARGON2ID memory=4096 passes=2 lanes=1\n' >"$rehash_policy"
rehashed=
rehash_value() { # index stored; the new value in `rehashed`, 1 when none
  local status=0
  rehashed=$(printf '%s\n' "${passwords[$1]}" |
    timeout 60 "$verify" --policy "$rehash_policy" --rehash "$2" 2>"$tmp/rehash.err") || status=$?
  if [ "$status" -ne 3 ] || [ -z "$rehashed" ] || [ "$(wc -l <<<"$rehashed")" -ne 1 ]; then
    rehashed="exit $status, $(head -c 200 "$tmp/rehash.err" | tr '\n' ' ')"
    return 1
  fi
}
rehash_form() { # index stored-maker prefix check...
  local i=$1 maker=$2 prefix=$3 check fn extra label
  shift 3
  label="${names[$i]}: --rehash of $maker"
  if ! rehash_value "$i" "$(peer_value "$i" "$maker")"; then
    fail "$label" "$rehashed"
    return
  fi
  if [[ $rehashed != "$prefix"* ]]; then
    fail "$label" "not $prefix...: $rehashed"
    return
  fi
  for check in verify_accepts "$@"; do
    fn=${check%%:*} extra=()
    [ "$fn" = "$check" ] || extra=("${check#*:}")
    "$fn" "${extra[@]}" "$label" "$rehashed" "${passwords[$i]}"
  done
}
a2id='$argon2id$v=19$m=4096,t=2,p=1$'
for i in "${!names[@]}"; do
  rehash_form "$i" "slappasswd -h {SSHA}" "{ARGON2}$a2id" ldap_bind_accepts
  rehash_form "$i" "slappasswd -h {CRYPT} -c \$6\$" "{ARGON2}$a2id" ldap_bind_accepts
  rehash_form "$i" "slappasswd -h {PBKDF2-SHA256} (pw-pbkdf2)" "{ARGON2}$a2id" ldap_bind_accepts
  rehash_form "$i" "doveadm pw -s SHA512-CRYPT" "{ARGON2ID}$a2id" doveadm_verifies
  rehash_form "$i" "doveadm pw -s BLF-CRYPT" "{ARGON2ID}$a2id" doveadm_verifies
  rehash_form "$i" "mkpasswd -m sha512crypt" "$a2id" passlib_verifies_h:argon2
  rehash_form "$i" "htpasswd -B" "$a2id" passlib_verifies_h:argon2
done

printf '\n==== the servers: slapd, Apache httpd and nginx, each started once\n'
servers_run

if [ "$failures" -gt 0 ]; then
  printf '\n%d check(s) FAILED\n' "$failures"
  exit 1
fi
printf '\nall scheme interop checks passed (%d passwords)\n' "${#names[@]}"
