#!/usr/bin/env bash
# The database and protocol stores' values between schemehash and the servers
# that keep them, on Debian 12 (bookworm), each server started here on
# 127.0.0.1 on a free port with a private data directory and configuration,
# as an unprivileged user where it refuses root, stopped by its process id on
# every way out (tests/interop/servers.sh):
#
#   PostgreSQL 15   CREATE ROLE ... LOGIN PASSWORD '<our SCRAM-SHA-256 value>'
#                   and '<our md5 value>', pg_hba.conf asking scram-sha-256 and
#                   md5 of them: psql logs in with the password, not with a
#                   wrong one, for ASCII passwords and for ones that SASLprep
#                   changes and leaves alone; and the values PostgreSQL
#                   stores itself (pg_authid.rolpassword) verify with
#                   schemehash-verify;
#   MariaDB 10.11   CREATE USER ... IDENTIFIED BY PASSWORD '<our value>': the
#                   mariadb client logs in with the password, not with a
#                   wrong one; SELECT PASSWORD(...) values verify with ours;
#   Dovecot 2.3     doveadm pw -t takes our {SCRAM-SHA-1} and {SCRAM-SHA-256}
#                   values, and its doveadm pw -s values verify with ours;
#   libxcrypt 4.4   crypt(3) gives back our $3$ values for their passwords;
#   passlib 1.7.4   nthash takes the Samba form (sambaNTPassword), mysql41 and
#                   postgres_md5 our values.
#
# Usage: tests/interop/db.sh [PATH-TO-schemehash-make [PATH-TO-schemehash-verify]]
#   (default: build/release's programs)
# Prints PASS, FAIL or SKIP per check; exits 1 if any failed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/interop/servers.sh
. "$here/servers.sh"
python=$srv_python

make=${1:-$here/../../build/release/schemehash-make}
verify=${2:-$(dirname "$make")/schemehash-verify}
for program in "$make" "$verify"; do
  if [ ! -x "$program" ]; then
    echo "FAIL: no program $program (build the release preset, or give the paths)" >&2
    exit 1
  fi
done
make=$(cd "$(dirname "$make")" && pwd)/$(basename "$make")
verify=$(cd "$(dirname "$verify")" && pwd)/$(basename "$verify")

PATH=$PATH:/usr/sbin:/sbin
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
missing=()
[ -x "$pg_bin/postgres" ] && [ -x "$pg_bin/initdb" ] || missing+=("PostgreSQL (postgresql)")
for tool in psql mariadbd mariadb-install-db mariadb doveadm setpriv; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
"$python" -c 'import passlib.hash, ctypes; ctypes.CDLL("libcrypt.so.1")' 2>/dev/null ||
  missing+=("$python with passlib and libcrypt.so.1")
if [ "${#missing[@]}" -gt 0 ]; then
  echo "FAIL: missing: ${missing[*]}" >&2
  exit 1
fi

servers_init
tmp=$srv_tmp

# The passwords: the name of each, and the password as bytes in printf's
# %b escapes (none holds a NUL or a line feed). SASLprep changes the
# ligature, the no-break space, the roman numeral and the combining accent
# (NFKC); it leaves the umlauts alone; the soft hyphen alone prepares to
# nothing and the private-use character is prohibited, so PostgreSQL hashes
# both as they are, and the bytes 0x80-0xFF are no UTF-8 at all.
names=() passwords=()
row() { names+=("$1"); passwords+=("$(printf '%b' "$2")"); }
row "ASCII" 'correct horse'
row "quotes and a backslash" "it's a \"quoted\" pass\\\\word"
row "U+FB01 ligature (SASLprep: fi)" '\xef\xac\x81nal'
row "U+00A0 no-break space (SASLprep: a space)" 'no\xc2\xa0break'
row "U+2168 roman nine (SASLprep: IX)" 'chapter \xe2\x85\xa8'
row "e and U+0301 (SASLprep: U+00E9)" 'caf\x65\xcc\x81'
row "umlauts (SASLprep leaves them)" 'p\xc3\xa4ssw\xc3\xb6rd'
row "U+00AD alone (prepares to nothing)" '\xc2\xad'
row "U+E000 private use (prohibited)" 'key\xee\x80\x80'
row "bytes 0x80-0xFF (no UTF-8)" '\x80\xfe\xff caf\xe9'
wrong='not the password'

# as_user USER: in `as`, the words that run a command as USER (when we are
# root) in the same process: setpriv executes the command in its place, so
# that $! after "${as[@]}" COMMAND & is the server itself. (A shell function
# started with & would be a subshell of its own, and $! its process.)
as=()
as_user() {
  as=()
  [ "$(id -u)" -ne 0 ] || as=(setpriv --reuid="$1" --regid="$1" --init-groups --)
}
run_as() { # user command...: the command as the user, in the foreground
  as_user "$1"
  shift
  "${as[@]}" "$@"
}
# The user a server runs as: its package's when we are root, else ourselves.
server_user() { if [ "$(id -u)" -eq 0 ]; then printf '%s' "$1"; else id -un; fi; }

# The value schemehash-make prints for password I with the options given,
# in `made`; 1 (with the message in `made`) when it makes none.
made=
ours() { # index option...
  local i=$1 status=0
  shift
  made=$(printf '%s\n' "${passwords[$i]}" | timeout 60 "$make" "$@" 2>"$tmp/make.err") || status=$?
  if [ "$status" -ne 0 ] || [ -z "$made" ]; then
    made="exit $status: $(head -c 200 "$tmp/make.err")"
    return 1
  fi
}

# SQL literal of bytes as hex, which both servers take whatever the bytes.
hex_of() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }

# --- PostgreSQL ---------------------------------------------------------------

pg_sql() { # SQL on standard input, as the superuser over the private socket
  timeout 60 psql -X -q -A -t -v ON_ERROR_STOP=1 -h "$pg_dir" -p "$pg_port" -U postgres -d postgres
}

pg_login() { # role password: 0 when psql logs in with it
  PGPASSWORD=$2 timeout 30 psql -X -w -q -A -t -h 127.0.0.1 -p "$pg_port" -U "$1" -d postgres \
    -c 'SELECT 1' >/dev/null 2>&1
}

pg_start() {
  local user candidate
  user=$(server_user postgres)
  pg_dir=$tmp/pg
  mkdir -m 700 "$pg_dir"
  [ "$(id -u)" -ne 0 ] || chown "$user" "$pg_dir"
  # SQL_ASCII takes any bytes in a literal, so that PostgreSQL itself can be
  # given the passwords that are no UTF-8.
  if ! run_as "$user" "$pg_bin/initdb" -D "$pg_dir/data" -U postgres -A trust -E SQL_ASCII \
    --locale=C >"$pg_dir/initdb.log" 2>&1; then
    fail "(PostgreSQL)" "initdb failed: $(tail -n 3 "$pg_dir/initdb.log" | tr '\n' ' ')"
    return 1
  fi
  # The superuser over the private socket alone; the test roles over TCP,
  # each group with the method it is for.
  cat >"$pg_dir/data/pg_hba.conf" <<EOF
local all postgres trust
host all +scram_roles 127.0.0.1/32 scram-sha-256
host all +md5_roles 127.0.0.1/32 md5
EOF
  for _ in 1 2 3; do
    candidate=$(free_port)
    as_user "$user"
    "${as[@]}" "$pg_bin/postgres" -D "$pg_dir/data" -p "$candidate" \
      -c listen_addresses=127.0.0.1 -c unix_socket_directories="$pg_dir" \
      -c password_encryption=scram-sha-256 >"$pg_dir/server.log" 2>&1 &
    pg_pid=$!
    srv_pids+=("$pg_pid")
    if srv_wait "$pg_pid" pg_isready -q -h "$pg_dir" -p "$candidate"; then
      pg_port=$candidate
      return 0
    fi
    srv_forget "$pg_pid"
  done
  fail "(PostgreSQL)" "the server did not start or answer within 10 s: $(tail -n 5 "$pg_dir/server.log" | tr '\n' ' ')"
  return 1
}

pg_run() {
  local i role value right other stored
  pg_start || return 0
  printf 'CREATE ROLE scram_roles; CREATE ROLE md5_roles;\n' | pg_sql >/dev/null
  for i in "${!names[@]}"; do
    # Our values, given to CREATE ROLE, which keeps a SCRAM or md5 text as it is.
    if ours "$i" -s SCRAM-SHA-256; then
      printf "CREATE ROLE s%d LOGIN IN ROLE scram_roles PASSWORD '%s';\n" "$i" "$made" | pg_sql
      stored=$(printf "SELECT rolpassword FROM pg_authid WHERE rolname = 's%d';\n" "$i" | pg_sql)
      right=0 other=0
      pg_login "s$i" "${passwords[$i]}" || right=$?
      pg_login "s$i" "$wrong" || other=$?
      if [ "$stored" != "$made" ]; then
        fail "PostgreSQL, ours -s SCRAM-SHA-256: ${names[$i]}" "stored as $stored, not as given"
      elif [ "$right" -eq 0 ] && [ "$other" -ne 0 ]; then
        pass "PostgreSQL, ours -s SCRAM-SHA-256: ${names[$i]}" "psql logs in, not with a wrong one"
      else
        fail "PostgreSQL, ours -s SCRAM-SHA-256: ${names[$i]}" "psql exit $right, $other for a wrong one: $made"
      fi
    else
      fail "PostgreSQL, ours -s SCRAM-SHA-256: ${names[$i]}" "$made"
    fi
    if ours "$i" -s PG-MD5 --user "m$i"; then
      printf "CREATE ROLE m%d LOGIN IN ROLE md5_roles PASSWORD '%s';\n" "$i" "$made" | pg_sql
      right=0 other=0
      pg_login "m$i" "${passwords[$i]}" || right=$?
      pg_login "m$i" "$wrong" || other=$?
      if [ "$right" -eq 0 ] && [ "$other" -ne 0 ]; then
        pass "PostgreSQL, ours -s PG-MD5: ${names[$i]}" "psql logs in with md5, not with a wrong one"
      else
        fail "PostgreSQL, ours -s PG-MD5: ${names[$i]}" "psql exit $right, $other for a wrong one: $made"
      fi
    else
      fail "PostgreSQL, ours -s PG-MD5: ${names[$i]}" "$made"
    fi
    # PostgreSQL's own values, made from the password as a literal of its
    # bytes (convert_from of the hex in SQL_ASCII: the bytes as they are).
    for method in scram-sha-256 md5; do
      role="p${method%%-*}$i"
      value=$({
        printf "SET password_encryption = '%s';\n" "$method"
        printf "DO \$\$ BEGIN EXECUTE format('CREATE ROLE %s PASSWORD %%L', convert_from('\\\\x%s', 'SQL_ASCII')); END \$\$;\n" \
          "$role" "$(hex_of "${passwords[$i]}")"
        printf "SELECT rolpassword FROM pg_authid WHERE rolname = '%s';\n" "$role"
      } | pg_sql)
      verify_accepts "PostgreSQL's $method, ours verify: ${names[$i]}" "$value" "${passwords[$i]}" \
        "$role"
    done
  done
  srv_forget "$pg_pid"
}

# --- MariaDB ------------------------------------------------------------------

my_sql() { # SQL on standard input, as root (no password) over the private socket
  timeout 60 mariadb --no-defaults -S "$my_dir/sock" -u root -N -B
}

my_login() { # user password: 0 when the client logs in with it
  timeout 30 mariadb --no-defaults --protocol=TCP -h 127.0.0.1 -P "$my_port" -u "$1" \
    --password="$2" -N -B -e 'SELECT 1' >/dev/null 2>&1
}

my_start() {
  local user candidate
  user=$(server_user mysql)
  my_dir=$tmp/mariadb
  mkdir -m 700 "$my_dir"
  [ "$(id -u)" -ne 0 ] || chown "$user" "$my_dir"
  if ! run_as "$user" mariadb-install-db --no-defaults --datadir="$my_dir/data" \
    --auth-root-authentication-method=normal --skip-test-db >"$my_dir/install.log" 2>&1; then
    fail "(MariaDB)" "mariadb-install-db failed: $(tail -n 3 "$my_dir/install.log" | tr '\n' ' ')"
    return 1
  fi
  for _ in 1 2 3; do
    candidate=$(free_port)
    as_user "$user"
    "${as[@]}" mariadbd --no-defaults --datadir="$my_dir/data" --socket="$my_dir/sock" \
      --pid-file="$my_dir/mariadbd.pid" --port="$candidate" --bind-address=127.0.0.1 \
      --skip-name-resolve --log-error="$my_dir/error.log" >"$my_dir/stderr.log" 2>&1 &
    my_pid=$!
    srv_pids+=("$my_pid")
    if srv_wait "$my_pid" sh -c "printf 'SELECT 1;' | mariadb --no-defaults -S '$my_dir/sock' -u root >/dev/null 2>&1"; then
      my_port=$candidate
      return 0
    fi
    srv_forget "$my_pid"
  done
  fail "(MariaDB)" "the server did not start or answer within 10 s: $(tail -n 5 "$my_dir/error.log" 2>/dev/null | tr '\n' ' ')"
  return 1
}

my_run() {
  local i right other value
  my_start || return 0
  for i in "${!names[@]}"; do
    if ours "$i" -s MYSQL-NATIVE; then
      printf "CREATE USER 'u%d'@'127.0.0.1' IDENTIFIED BY PASSWORD '%s';\n" "$i" "$made" | my_sql
      right=0 other=0
      my_login "u$i" "${passwords[$i]}" || right=$?
      my_login "u$i" "$wrong" || other=$?
      if [ "$right" -eq 0 ] && [ "$other" -ne 0 ]; then
        pass "MariaDB, ours -s MYSQL-NATIVE: ${names[$i]}" "the client logs in, not with a wrong one"
      else
        fail "MariaDB, ours -s MYSQL-NATIVE: ${names[$i]}" "client exit $right, $other for a wrong one: $made"
      fi
    else
      fail "MariaDB, ours -s MYSQL-NATIVE: ${names[$i]}" "$made"
    fi
    value=$(printf "SELECT PASSWORD(X'%s');\n" "$(hex_of "${passwords[$i]}")" | my_sql)
    verify_accepts "MariaDB's PASSWORD(), ours verify: ${names[$i]}" "$value" "${passwords[$i]}"
  done
  srv_forget "$my_pid"
}

# --- the mail server, crypt(3) and passlib ------------------------------------

# verify_accepts LABEL VALUE PASSWORD [USER]: schemehash-verify, with --user
# for a PG-MD5 value.
verify_accepts() {
  local right=0 other=0 args=()
  [ -z "${4:-}" ] || args=(--user "$4")
  printf '%s\n' "$3" | timeout 30 "$verify" "${args[@]}" "$2" >/dev/null 2>"$tmp/verify.err" || right=$?
  printf '%s\n' "$wrong" | timeout 30 "$verify" "${args[@]}" "$2" >/dev/null 2>&1 || other=$?
  if [ "$right" -eq 0 ] && [ "$other" -eq 1 ]; then
    pass "$1" "schemehash-verify accepts the password, refuses a wrong one"
  else
    fail "$1" "schemehash-verify exit $right ($(head -c 160 "$tmp/verify.err")), $other for a wrong one: $2"
  fi
}

crypt_agrees() { # label value password: crypt(3) gives the value back
  local result
  if result=$(printf '%s' "$3" | "$python" -c '
import ctypes, sys
lib = ctypes.CDLL("libcrypt.so.1")
lib.crypt.restype = ctypes.c_char_p
lib.crypt.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
value, pw = sys.argv[1].encode(), sys.stdin.buffer.read()
if lib.crypt(pw, value) != value:
    sys.exit("crypt(3) gives %r" % lib.crypt(pw, value))
if lib.crypt(b"not the password", value) == value:
    sys.exit("a wrong password gives the value")' "$2" 2>&1); then
    pass "$1" "crypt(3) gives the value back, not for a wrong one"
  else
    fail "$1" "$result: $2"
  fi
}

mail_run() {
  local i scheme value
  for i in "${!names[@]}"; do
    for scheme in SCRAM-SHA-1 SCRAM-SHA-256; do
      if ours "$i" -s "$scheme" --form dovecot; then
        doveadm_verifies "doveadm pw -t, ours -s $scheme --form dovecot: ${names[$i]}" "$made" \
          "${passwords[$i]}"
      else
        fail "doveadm pw -t, ours -s $scheme --form dovecot: ${names[$i]}" "$made"
      fi
      value=$(doveadm pw -s "$scheme" -p "${passwords[$i]}")
      verify_accepts "doveadm pw -s $scheme, ours verify: ${names[$i]}" "$value" "${passwords[$i]}"
    done
    if ours "$i" -s NT; then
      crypt_agrees "crypt(3), ours -s NT: ${names[$i]}" "$made" "${passwords[$i]}"
    else
      fail "crypt(3), ours -s NT: ${names[$i]}" "$made"
    fi
    if ours "$i" -s NT --form ldap; then
      passlib_agrees "passlib nthash, ours -s NT --form ldap: ${names[$i]}" nthash "$made" "${passwords[$i]}"
    elif [ "$i" -eq 9 ]; then
      pass "ours -s NT --form ldap: ${names[$i]}" "refused: $made"
    else
      fail "ours -s NT --form ldap: ${names[$i]}" "$made"
    fi
    ours "$i" -s MYSQL-NATIVE && passlib_agrees "passlib mysql41, ours: ${names[$i]}" mysql41 "$made" "${passwords[$i]}"
    ours "$i" -s PG-MD5 --user alice &&
      passlib_agrees "passlib postgres_md5, ours: ${names[$i]}" postgres_md5 "$made" "${passwords[$i]}"
  done
}

# passlib's HANDLER gives the same text for the password (nthash upper-cased:
# Samba's attribute), and another for a wrong one.
passlib_agrees() { # label handler value password
  local result
  if result=$(printf '%s' "$4" | "$python" -c '
import sys
import passlib.hash
name, value, pw = sys.argv[1], sys.argv[2], sys.stdin.buffer.read()
handler = getattr(passlib.hash, name)
def made(secret):
    if name == "nthash":
        return handler.hash(secret.decode("utf-8")).upper()
    if name == "postgres_md5":
        return handler.hash(secret, user="alice")
    return handler.hash(secret)
if made(pw) != value:
    sys.exit("passlib makes %s" % made(pw))
if made(b"not the password") == value:
    sys.exit("a wrong password gives the value")' "$2" "$3" 2>&1); then
    pass "$1" "the same value"
  else
    fail "$1" "$(tr '\n' ' ' <<<"$result"): $3"
  fi
}

printf '==== PostgreSQL %s\n' "$("$pg_bin/postgres" --version | awk '{ print $3 }')"
pg_run
printf '\n==== MariaDB %s\n' "$(mariadbd --version | sed 's/.*Ver \([^ ]*\).*/\1/')"
my_run
printf '\n==== the mail server (doveadm), crypt(3) and passlib\n'
mail_run

if [ "$failures" -gt 0 ]; then
  printf '\n%d check(s) FAILED\n' "$failures"
  exit 1
fi
printf '\nall database store interop checks passed (%d passwords)\n' "${#names[@]}"
