#!/usr/bin/env bash
# Feeds the program's lines to the software that consumes them and checks that
# each accepts them for the right password and refuses a wrong one:
#
#   passlib (Debian's python3-passlib)  "{MD5}" and "{SHA}" as ldap_md5, ldap_sha1
#   htpasswd -vb (apache2-utils)        a file holding user:{SHA}...
#   nginx                               auth_basic_user_file holding user:{SHA}...,
#                                       200 for the password, 401 for another
#   openssl dgst                        the "{MD4}" and "{RMD160}" digests
#
# and, the other way round, checks that schemehash-verify accepts the salted
# values that passlib makes ("{SSHA}" and "{SMD5}" as ldap_salted_sha1 and
# ldap_salted_md5) for the right password and refuses a wrong one,
#
# for every password of the table below. Prints PASS, FAIL or SKIP (with its
# reason) per password and consumer; exits 1 if anything failed.
#
# Usage: tests/interop/run.sh [PATH-TO-schemehash [PATH-TO-schemehash-verify]]
#   (default: schemehash on PATH; schemehash-verify next to schemehash, else on PATH)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=.ci/lib.sh
. "$here/../../.ci/lib.sh"
python=/usr/bin/python3  # Debian's, which has passlib; PATH may lead to another
wrong='not the password'

bin=${1:-$(command -v schemehash || true)}
if [ -z "$bin" ] || [ ! -x "$bin" ]; then
  fail "no schemehash program (give its path, or put it on PATH)"
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
verify=${2:-$(dirname "$bin")/schemehash-verify}
[ -x "$verify" ] || verify=$(command -v schemehash-verify || true)
if [ -z "$verify" ] || [ ! -x "$verify" ]; then
  fail "no schemehash-verify program (give its path, or put it next to schemehash)"
fi

nginx=$(PATH=$PATH:/usr/sbin:/sbin command -v nginx || true)
missing=()
for tool in htpasswd openssl curl base64; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -n "$nginx" ] || missing+=(nginx)
"$python" -c 'import passlib.hash' 2>/dev/null || missing+=("$python with passlib")
if [ "${#missing[@]}" -gt 0 ]; then
  fail "missing consumers: ${missing[*]}"
fi

tmp=$(mktemp -d)
nginx_pid=
stop_nginx() {
  [ -n "$nginx_pid" ] || return 0
  kill -TERM "$nginx_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=
}
trap 'stop_nginx; rm -rf "$tmp"' EXIT

# The passwords: name, then bytes. None may hold a NUL, which no argument can.
names=() passwords=()
row() { names+=("$1"); passwords+=("$2"); }
row "empty" ""
row "plain" "correct horse"
row "spaces and quotes" "it's a \"quoted\" pass"
row "leading and trailing blanks" "  padded  "
# shellcheck disable=SC2016 # the password is these bytes, unexpanded
row "shell characters" 'back\slash $HOME `date` *?[x]'
row "UTF-8" "pässwörd ✓ 密码"
row "bytes 0x80-0xFF, not UTF-8" $'\x80\xfe\xff caf\xe9'
row "leading dash" "-v --help"
row "colons" "a:b:c"
row "newline" $'first line\nsecond line'
# 255 bytes: htpasswd's longest; 255 = 3 * 64 + 63 needs a second padding block.
row "255 bytes" "$(printf 'p%.0s' $(seq 255))"
# 4091 = 63 * 64 + 59 bytes, also a second padding block; passlib takes up to 4096.
row "4091 bytes" "$(for i in $(seq 0 4090); do printf '%s' "${i: -1}"; done)"

failures=0
# One line per password and consumer; a failed row counts and the run goes on.
row_pass() { printf 'PASS  %-28s %s\n' "$1" "$2"; }
row_fail() { printf 'FAIL  %-28s %s\n' "$1" "$2"; failures=$((failures + 1)); }
row_skip() { printf 'SKIP  %-28s %s\n' "$1" "$2"; }

# The program's own lines for every row first; the consumers read them.
declare -a md4 md5 rmd160 sha
for i in "${!names[@]}"; do
  out=$tmp/out.$i
  status=0
  "$bin" "${passwords[$i]}" >"$out" || status=$?
  md4[i]=$(sed -n 1p "$out") md5[i]=$(sed -n 2p "$out")
  rmd160[i]=$(sed -n 3p "$out") sha[i]=$(sed -n 4p "$out")
  if [ "$status" -eq 0 ] && [ "$(wc -c <"$out")" -eq 131 ] && [ "$(wc -l <"$out")" -eq 4 ] &&
    [[ ${md4[i]} =~ ^\{MD4\}[A-Za-z0-9+/]{22}==$ ]] &&
    [[ ${md5[i]} =~ ^\{MD5\}[A-Za-z0-9+/]{22}==$ ]] &&
    [[ ${rmd160[i]} =~ ^\{RMD160\}[A-Za-z0-9+/]{27}=$ ]] &&
    [[ ${sha[i]} =~ ^\{SHA\}[A-Za-z0-9+/]{27}=$ ]]; then
    row_pass "${names[$i]}" "schemehash: four lines, 131 bytes, exit 0"
  else
    row_fail "${names[$i]}" "schemehash: exit $status, output:"
    sed 's/^/        /' "$out"
  fi
done

# openssl dgst: MD4 lives in OpenSSL 3's legacy provider.
openssl_line() {  # tag digest password
  printf '%s%s' "$1" "$(printf '%s' "$3" |
    openssl dgst "-$2" -binary -provider legacy -provider default | base64 -w0)"
}
for i in "${!names[@]}"; do
  want_md4=$(openssl_line '{MD4}' md4 "${passwords[$i]}")
  want_rmd160=$(openssl_line '{RMD160}' ripemd160 "${passwords[$i]}")
  if [ "${md4[i]}" = "$want_md4" ] && [ "${rmd160[i]}" = "$want_rmd160" ]; then
    row_pass "${names[$i]}" "openssl dgst: {MD4} and {RMD160} agree"
  else
    row_fail "${names[$i]}" "openssl dgst: want $want_md4 $want_rmd160, got ${md4[i]} ${rmd160[i]}"
  fi
done

for i in "${!names[@]}"; do
  if result=$(printf '%s' "${passwords[$i]}" |
    timeout 30 "$python" "$here/passlib_check.py" "${md5[i]}" "${sha[i]}" 2>&1); then
    row_pass "${names[$i]}" "passlib: ldap_md5 and ldap_sha1 verify, a wrong password does not"
  else
    row_fail "${names[$i]}" "passlib: $(tr '\n' ' ' <<<"$result")"
  fi
done

# htpasswd -vb: exit 0 for the password, 3 for a mismatch.
for i in "${!names[@]}"; do
  pw=${passwords[$i]}
  if [ "$(printf '%s' "$pw" | wc -c)" -gt 255 ]; then
    row_skip "${names[$i]}" "htpasswd: refuses passwords over 255 bytes (\"password too long\")"
    continue
  fi
  file=$tmp/htpasswd.$i
  printf 'user:%s\n' "${sha[i]}" >"$file"
  right=0 other=0
  timeout 30 htpasswd -vb "$file" user "$pw" >/dev/null 2>&1 || right=$?
  timeout 30 htpasswd -vb "$file" user "$wrong" >/dev/null 2>&1 || other=$?
  if [ "$right" -eq 0 ] && [ "$other" -eq 3 ]; then
    row_pass "${names[$i]}" "htpasswd -vb: accepts the password, refuses a wrong one"
  else
    row_fail "${names[$i]}" "htpasswd -vb: exit $right for the password, $other for a wrong one (want 0 and 3)"
  fi
done

# schemehash-verify reads the password's first line: 0 for passlib's salted
# values (a 16-byte salt for {SSHA}, passlib's default 4 bytes for {SMD5}),
# 1 for a wrong password.
for i in "${!names[@]}"; do
  pw=${passwords[$i]}
  if [[ $pw == *$'\n'* ]]; then
    row_skip "${names[$i]}" "schemehash-verify: reads the first line only, so a password cannot hold a line feed"
    continue
  fi
  if ! values=$(printf '%s' "$pw" | timeout 30 "$python" -c '
import sys
from passlib.hash import ldap_salted_md5, ldap_salted_sha1
pw = sys.stdin.buffer.read()
print(ldap_salted_sha1.using(salt_size=16).hash(pw))
print(ldap_salted_md5.hash(pw))' 2>&1); then
    row_fail "${names[$i]}" "passlib made no salted values: $(tr '\n' ' ' <<<"$values")"
    continue
  fi
  bad=
  while IFS= read -r value; do
    right=0 other=0
    printf '%s\n' "$pw" | timeout 30 "$verify" "$value" >/dev/null 2>&1 || right=$?
    printf '%s\n' "$wrong" | timeout 30 "$verify" "$value" >/dev/null 2>&1 || other=$?
    [ "$right" -eq 0 ] && [ "$other" -eq 1 ] ||
      bad+="$value: exit $right for the password, $other for a wrong one (want 0 and 1); "
  done <<<"$values"
  if [ -z "$bad" ]; then
    row_pass "${names[$i]}" "schemehash-verify: takes passlib's {SSHA} and {SMD5}, refuses a wrong password"
  else
    row_fail "${names[$i]}" "schemehash-verify: $bad"
  fi
done

# nginx on 127.0.0.1 with every row's "{SHA}" line under its own user name.
# Its workers may run as another user: the files they read must be readable.
chmod 755 "$tmp"
mkdir -m 755 "$tmp/www"
printf 'ok\n' >"$tmp/www/index.html"
for i in "${!names[@]}"; do
  printf 'user%d:%s\n' "$i" "${sha[i]}"
done >"$tmp/users"
chmod 644 "$tmp/www/index.html" "$tmp/users"

free_port() {
  "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
start_nginx() {  # port; returns 0 once nginx answers there, 1 if it does not within 10 s
  local port=$1
  cat >"$tmp/nginx.conf" <<EOF
daemon off;
worker_processes 1;
pid $tmp/nginx.pid;
error_log $tmp/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $tmp/body;
  proxy_temp_path $tmp/proxy;
  fastcgi_temp_path $tmp/fastcgi;
  uwsgi_temp_path $tmp/uwsgi;
  scgi_temp_path $tmp/scgi;
  server {
    listen 127.0.0.1:$port;
    root $tmp/www;
    location / {
      auth_basic "schemehash";
      auth_basic_user_file $tmp/users;
    }
  }
}
EOF
  "$nginx" -e "$tmp/error.log" -p "$tmp" -c "$tmp/nginx.conf" &
  nginx_pid=$!
  local deadline=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$nginx_pid" 2>/dev/null; do
    if [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 1 "http://127.0.0.1:$port/")" = 401 ]; then
      return 0
    fi
    sleep 0.1
  done
  stop_nginx
  return 1
}

# Another process may take the free port before nginx does: try a few.
port=
for _ in 1 2 3; do
  candidate=$(free_port)
  if start_nginx "$candidate"; then
    port=$candidate
    break
  fi
done
if [ -z "$port" ]; then
  row_fail "(all rows)" "nginx: did not start, or did not answer within 10 s; its error log:"
  sed 's/^/        /' "$tmp/error.log" 2>/dev/null || true
else
  status_for() {  # user password
    # Basic credentials are base64 of the raw bytes "user:password" (RFC 7617),
    # so any byte reaches nginx unchanged.
    curl -s -o /dev/null -w '%{http_code}' --max-time 5 \
      -H "Authorization: Basic $(printf '%s:%s' "$1" "$2" | base64 -w0)" \
      "http://127.0.0.1:$port/" || true
  }
  for i in "${!names[@]}"; do
    right=$(status_for "user$i" "${passwords[$i]}")
    other=$(status_for "user$i" "$wrong")
    if [ "$right" = 200 ] && [ "$other" = 401 ]; then
      row_pass "${names[$i]}" "nginx auth_basic: 200 for the password, 401 for a wrong one"
    else
      row_fail "${names[$i]}" "nginx auth_basic: $right for the password, $other for a wrong one (want 200 and 401)"
    fi
  done
  stop_nginx
fi

if [ "$failures" -gt 0 ]; then
  printf '\n%d check(s) FAILED\n' "$failures"
  exit 1
fi
printf '\nall interop checks passed (%d passwords)\n' "${#names[@]}"
