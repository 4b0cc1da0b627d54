# shellcheck shell=bash
# Private servers and the checks that feed them stored values, for the interop
# scripts (sourced, not run). Every server runs on 127.0.0.1 on a free port with
# a configuration of its own in a temporary folder, and is stopped by its
# process id on every way out (normal end, a failed check, INT, TERM).
#
#   servers_init               the temporary folder and the trap; call first
#   servers_cleanup            stops every server started, removes the folder
#                              (the trap calls it; calling it twice is harmless)
#
# Checks that run at once, each printing one PASS, FAIL or SKIP line:
#   doveadm_verifies LABEL VALUE PASSWORD       doveadm pw -t: 0 for it, non-zero for a wrong one
#   passlib_verifies LABEL HANDLER VALUE PASSWORD  passlib's HANDLER (ldap_salted_sha256, ...)
#   htpasswd_verifies LABEL LINE PASSWORD       htpasswd -vb: 0 for it, 3 for a wrong one
#   verify_accepts LABEL VALUE PASSWORD         $verify (schemehash-verify): 0 for it, 1 for a
#                                               wrong one
#
# Checks that are queued and run against one server start each (one ldapadd of
# every entry, one htpasswd file for every user), printing their lines when
# servers_run is called:
#   ldap_bind_accepts LABEL VALUE PASSWORD      slapd: a simple bind as an entry whose
#                                               userPassword is VALUE succeeds with the
#                                               password and fails (49) with a wrong one
#   apache_accepts LABEL VALUE PASSWORD         Apache httpd, AuthType Basic with an
#                                               AuthUserFile line user:VALUE: 200, then 401
#   nginx_accepts LABEL VALUE PASSWORD          nginx auth_basic_user_file, the same
#   servers_run                                 starts each server that has cases, runs
#                                               them, stops it again
#
# A password is any bytes but NUL and line feed: it reaches every consumer
# unchanged (a file for ldapwhoami -y, Base64 in the Basic credentials, raw
# standard input for passlib and schemehash-verify, one argument for doveadm).
#
# The caller sets `verify` (path of schemehash-verify) before verify_accepts,
# and may read `failures` (count of FAIL lines) at the end.

srv_python=/usr/bin/python3 # Debian's, which has passlib; PATH may lead to another
srv_wrong='not the password'
srv_tmp=
srv_pids=()
failures=${failures:-0}

pass() { printf 'PASS  %-44s %s\n' "$1" "$2"; }
fail() {
  printf 'FAIL  %-44s %s\n' "$1" "$2"
  failures=$((failures + 1))
}
skip() { printf 'SKIP  %-44s %s\n' "$1" "$2"; }

servers_init() {
  srv_tmp=$(mktemp -d)
  # Server workers may run as another user: what they read must be readable.
  chmod 755 "$srv_tmp"
  trap servers_cleanup EXIT
  trap 'servers_cleanup; trap - INT; kill -INT $$' INT
  trap 'servers_cleanup; trap - TERM; kill -TERM $$' TERM
}

# Stops one server by its process id: TERM, up to 5 s for it to go, then KILL;
# always reaped, so no process of it is left.
srv_stop() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

srv_forget() { # pid: stops it and drops it from the list
  local pid=$1 kept=() p
  srv_stop "$pid"
  for p in "${srv_pids[@]}"; do
    [ "$p" = "$pid" ] || kept+=("$p")
  done
  srv_pids=("${kept[@]}")
}

servers_cleanup() {
  local pid
  for pid in "${srv_pids[@]}"; do
    srv_stop "$pid"
  done
  srv_pids=()
  if [ -n "$srv_tmp" ]; then
    rm -rf "$srv_tmp"
    srv_tmp=
  fi
}

free_port() {
  "$srv_python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits until `probe` succeeds while the process lives; 0 if it did within 10 s.
srv_wait() { # pid probe...
  local pid=$1 deadline=$((SECONDS + 10))
  shift
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

srv_bytes() { printf '%s' "$1" | wc -c; }

# --- checks that run at once ------------------------------------------------

doveadm_verifies() { # label value password
  local right=0 other=0
  timeout 30 doveadm pw -t "$2" -p "$3" >/dev/null 2>&1 || right=$?
  timeout 30 doveadm pw -t "$2" -p "$srv_wrong" >/dev/null 2>&1 || other=$?
  if [ "$right" -eq 0 ] && [ "$other" -ne 0 ]; then
    pass "$1" "doveadm pw -t: verifies the password, not a wrong one ($other)"
  else
    fail "$1" "doveadm pw -t: exit $right for the password, $other for a wrong one (want 0 and non-zero): $2"
  fi
}

passlib_verifies() { # label handler value password
  local result
  if result=$(printf '%s' "$4" | timeout 30 "$srv_python" -c '
import sys
import passlib.hash
handler = getattr(passlib.hash, sys.argv[1])
value, password = sys.argv[2], sys.stdin.buffer.read()
if not handler.identify(value):
    sys.exit("passlib does not take the value for its format")
if not handler.verify(password, value):
    sys.exit("the password does not verify")
if handler.verify(b"not the password", value):
    sys.exit("a wrong password verifies")' "$2" "$3" 2>&1); then
    pass "$1" "passlib $2: verifies the password, not a wrong one"
  else
    fail "$1" "passlib $2: $(tr '\n' ' ' <<<"$result"): $3"
  fi
}

htpasswd_verifies() { # label value password
  local file right=0 other=0
  if [ "$(srv_bytes "$3")" -gt 255 ]; then
    skip "$1" "htpasswd -vb: refuses passwords over 255 bytes"
    return
  fi
  file=$(mktemp "$srv_tmp/htpasswd.XXXXXX")
  printf 'user:%s\n' "$2" >"$file"
  timeout 30 htpasswd -vb "$file" user "$3" >/dev/null 2>&1 || right=$?
  timeout 30 htpasswd -vb "$file" user "$srv_wrong" >/dev/null 2>&1 || other=$?
  rm -f "$file"
  if [ "$right" -eq 0 ] && [ "$other" -eq 3 ]; then
    pass "$1" "htpasswd -vb: accepts the password, refuses a wrong one"
  else
    fail "$1" "htpasswd -vb: exit $right for the password, $other for a wrong one (want 0 and 3): $2"
  fi
}

# The system's crypt(3) (libxcrypt) recomputes a crypt value from itself.
crypt_agrees() { # label value password
  local result
  if result=$(printf '%s' "$3" | timeout 30 "$srv_python" -c '
import ctypes, sys
libcrypt = ctypes.CDLL("libcrypt.so.1")
libcrypt.crypt.restype = ctypes.c_char_p
libcrypt.crypt.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
value, password = sys.argv[1].encode(), sys.stdin.buffer.read()
if libcrypt.crypt(password, value) != value:
    sys.exit("crypt(3) computes another value for the password")
if libcrypt.crypt(b"not the password", value) == value:
    sys.exit("crypt(3) computes the value for a wrong password")' "$2" 2>&1); then
    pass "$1" "crypt(3): the same value for the password, another for a wrong one"
  else
    fail "$1" "crypt(3): $(tr '\n' ' ' <<<"$result"): $2"
  fi
}

# A login through PAM's pam_unix for a user whose shadow line holds the
# value. It runs in a mount namespace of its own, where private passwd,
# shadow and pam.d take the place of /etc's by bind mounts, so the machine's
# own accounts and PAM configuration are never read or changed; it needs
# root for the namespace.
srv_pam_login() { # dir password; the exit status of pamtester
  printf '%s\n' "$2" | unshare --mount --propagation private sh -c '
    mount --bind "$1/passwd" /etc/passwd && mount --bind "$1/shadow" /etc/shadow &&
      mount --bind "$1/pam.d" /etc/pam.d && exec pamtester schemehash-test shtest authenticate
  ' sh "$1" >/dev/null 2>&1
}
pam_accepts() { # label value password
  local dir right=0 other=0
  if [ "$(id -u)" -ne 0 ]; then
    skip "$1" "PAM: a private mount namespace needs root"
    return
  fi
  # In a chroot the root is no mount point, so no mount namespace can be
  # made private, and one that is not could carry the bind mounts back to
  # the machine's /etc: then there is no check.
  if ! unshare --mount --propagation private true 2>/dev/null; then
    skip "$1" "PAM: no private mount namespace can be made here (a chroot?)"
    return
  fi
  dir=$(mktemp -d "$srv_tmp/pam.XXXXXX")
  mkdir "$dir/pam.d"
  printf 'shtest:x:4242:4242::/nonexistent:/usr/sbin/nologin\n' >"$dir/passwd"
  (umask 077 && printf 'shtest:%s:19000:0:99999:7:::\n' "$2" >"$dir/shadow")
  # nodelay: no pause after a refusal, which the wrong password gets.
  printf 'auth required pam_unix.so nodelay\naccount required pam_unix.so\n' \
    >"$dir/pam.d/schemehash-test"
  srv_pam_login "$dir" "$3" || right=$?
  srv_pam_login "$dir" "$srv_wrong" || other=$?
  rm -rf "$dir"
  if [ "$right" -eq 0 ] && [ "$other" -ne 0 ]; then
    pass "$1" "PAM pam_unix: logs in with the password, not a wrong one ($other)"
  else
    fail "$1" "PAM pam_unix: exit $right for the password, $other for a wrong one (want 0 and non-zero): $2"
  fi
}

# The value that chpasswd writes into a private shadow file (chpasswd -R
# chroots into the directory, so /etc is never touched); needs root.
chpasswd_value() { # password method
  local dir
  [ "$(id -u)" -eq 0 ] || return 1
  dir=$(mktemp -d "$srv_tmp/chpasswd.XXXXXX")
  mkdir "$dir/etc"
  printf 'shtest:x:4242:4242::/nonexistent:/usr/sbin/nologin\n' >"$dir/etc/passwd"
  printf 'shtest:x:4242:\n' >"$dir/etc/group"
  (umask 077 && printf 'shtest:!:19000:0:99999:7:::\n' >"$dir/etc/shadow")
  printf 'shtest:%s\n' "$1" | chpasswd -R "$dir" -c "$2" &&
    sed -n 's/^shtest:\([^:]*\):.*/\1/p' "$dir/etc/shadow"
  rm -rf "$dir"
}

verify_accepts() { # label value password
  local right=0 other=0
  # shellcheck disable=SC2154 # the sourcing script sets verify
  printf '%s\n' "$3" | timeout 30 "$verify" "$2" >/dev/null 2>&1 || right=$?
  printf '%s\n' "$srv_wrong" | timeout 30 "$verify" "$2" >/dev/null 2>&1 || other=$?
  if [ "$right" -eq 0 ] && [ "$other" -eq 1 ]; then
    pass "$1" "schemehash-verify: accepts the password, refuses a wrong one"
  else
    fail "$1" "schemehash-verify: exit $right for the password, $other for a wrong one (want 0 and 1): $2"
  fi
}

# --- queued checks: one server start each -----------------------------------

srv_ldap_labels=() srv_ldap_values=() srv_ldap_passwords=()
srv_apache_labels=() srv_apache_values=() srv_apache_passwords=()
srv_nginx_labels=() srv_nginx_values=() srv_nginx_passwords=()

ldap_bind_accepts() {
  srv_ldap_labels+=("$1") srv_ldap_values+=("$2") srv_ldap_passwords+=("$3")
}
apache_accepts() {
  srv_apache_labels+=("$1") srv_apache_values+=("$2") srv_apache_passwords+=("$3")
}
nginx_accepts() {
  srv_nginx_labels+=("$1") srv_nginx_values+=("$2") srv_nginx_passwords+=("$3")
}

servers_run() {
  [ "${#srv_ldap_labels[@]}" -eq 0 ] || srv_ldap_run
  [ "${#srv_apache_labels[@]}" -eq 0 ] || srv_http_run apache
  [ "${#srv_nginx_labels[@]}" -eq 0 ] || srv_http_run nginx
  srv_ldap_labels=() srv_ldap_values=() srv_ldap_passwords=()
  srv_apache_labels=() srv_apache_values=() srv_apache_passwords=()
  srv_nginx_labels=() srv_nginx_values=() srv_nginx_passwords=()
}

# The slapd modules for password schemes that this machine has (pw-sha2 and
# argon2 come with slapd, pw-pbkdf2 and pw-apr1 with slapd-contrib).
slapd_modules=()
for srv_m in pw-sha2 argon2 pw-pbkdf2 pw-apr1; do
  [ -e "/usr/lib/ldap/$srv_m.so" ] && slapd_modules+=("$srv_m")
done
unset srv_m
slapd_suffix='dc=schemehash,dc=test'

srv_ldap_probe() { ldapwhoami -x -H "ldap://127.0.0.1:$1/" -D "cn=admin,$slapd_suffix" -w admin >/dev/null 2>&1; }

slapd_start() { # port dir; sets slapd_pid, 0 once it answers a bind
  local port=$1 dir=$2 m
  mkdir -p "$dir/db"
  {
    printf 'include /etc/ldap/schema/core.schema\n'
    printf 'pidfile %s/slapd.pid\nargsfile %s/slapd.args\n' "$dir" "$dir"
    printf 'modulepath /usr/lib/ldap\nmoduleload back_mdb\n'
    for m in "${slapd_modules[@]}"; do printf 'moduleload %s\n' "$m"; done
    printf 'database mdb\nmaxsize 16777216\nsuffix "%s"\n' "$slapd_suffix"
    printf 'rootdn "cn=admin,%s"\nrootpw admin\ndirectory %s/db\n' "$slapd_suffix" "$dir"
  } >"$dir/slapd.conf"
  # -d keeps slapd in the foreground, so $! is slapd itself.
  slapd -f "$dir/slapd.conf" -h "ldap://127.0.0.1:$port/" -d 0 >"$dir/slapd.log" 2>&1 &
  slapd_pid=$!
  srv_pids+=("$slapd_pid")
  srv_wait "$slapd_pid" srv_ldap_probe "$port" && return 0
  srv_forget "$slapd_pid"
  return 1
}

srv_ldap_run() {
  local dir=$srv_tmp/slapd port='' candidate i n=${#srv_ldap_labels[@]} right other out
  for _ in 1 2 3; do
    candidate=$(free_port)
    if slapd_start "$candidate" "$dir"; then
      port=$candidate
      break
    fi
  done
  if [ -z "$port" ]; then
    fail "(slapd, $n cases)" "slapd did not start or answer within 10 s; its log:"
    sed 's/^/        /' "$dir/slapd.log" 2>/dev/null || true
    return
  fi
  # One ldapadd for the base entry and every case's entry. userPassword is
  # given in Base64 (LDIF's "::"), so any byte reaches the directory unchanged.
  {
    printf 'dn: %s\nobjectClass: dcObject\nobjectClass: organization\no: schemehash\ndc: schemehash\n\n' \
      "$slapd_suffix"
    for i in "${!srv_ldap_labels[@]}"; do
      printf 'dn: cn=u%d,%s\nobjectClass: person\ncn: u%d\nsn: u%d\nuserPassword:: %s\n\n' \
        "$i" "$slapd_suffix" "$i" "$i" "$(printf '%s' "${srv_ldap_values[$i]}" | base64 -w0)"
    done
  } >"$dir/entries.ldif"
  if ! out=$(timeout 60 ldapadd -x -H "ldap://127.0.0.1:$port/" -D "cn=admin,$slapd_suffix" -w admin \
    -f "$dir/entries.ldif" 2>&1); then
    fail "(slapd, $n cases)" "ldapadd failed: $(tr '\n' ' ' <<<"$out")"
    srv_forget "$slapd_pid"
    return
  fi
  printf '%s' "$srv_wrong" >"$dir/wrong"
  for i in "${!srv_ldap_labels[@]}"; do
    # ldapwhoami -y reads the whole file as the password: no line feed added.
    printf '%s' "${srv_ldap_passwords[$i]}" >"$dir/pw"
    right=0 other=0
    timeout 30 ldapwhoami -x -H "ldap://127.0.0.1:$port/" -D "cn=u$i,$slapd_suffix" \
      -y "$dir/pw" >/dev/null 2>&1 || right=$?
    timeout 30 ldapwhoami -x -H "ldap://127.0.0.1:$port/" -D "cn=u$i,$slapd_suffix" \
      -y "$dir/wrong" >/dev/null 2>&1 || other=$?
    if [ "$right" -eq 0 ] && [ "$other" -eq 49 ]; then
      pass "${srv_ldap_labels[$i]}" "slapd: binds with the password, refuses a wrong one (49)"
    else
      fail "${srv_ldap_labels[$i]}" "slapd: bind exit $right for the password, $other for a wrong one (want 0 and 49): ${srv_ldap_values[$i]}"
    fi
  done
  rm -f "$dir/pw"
  srv_forget "$slapd_pid"
}

srv_http_probe() { [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 1 "http://127.0.0.1:$1/index.html")" = 401 ]; }

nginx_start() { # port dir; sets http_pid
  local port=$1 dir=$2 nginx
  nginx=$(PATH=$PATH:/usr/sbin:/sbin command -v nginx)
  cat >"$dir/nginx.conf" <<EOF
daemon off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  server {
    listen 127.0.0.1:$port;
    root $dir/www;
    location / {
      auth_basic "schemehash";
      auth_basic_user_file $dir/users;
    }
  }
}
EOF
  "$nginx" -e "$dir/error.log" -p "$dir" -c "$dir/nginx.conf" >"$dir/stderr.log" 2>&1 &
  http_pid=$!
}

apache_start() { # port dir; sets http_pid
  local port=$1 dir=$2 mods=/usr/lib/apache2/modules m user=
  # Started as root, httpd serves as another user; nobody exists everywhere.
  [ "$(id -u)" -ne 0 ] || user=$'User nobody\nGroup nogroup'
  {
    for m in mpm_event authn_core authn_file authz_core authz_user auth_basic; do
      printf 'LoadModule %s_module %s/mod_%s.so\n' "$m" "$mods" "$m"
    done
    cat <<EOF
ServerRoot $dir
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile $dir/httpd.pid
DefaultRuntimeDir $dir
Mutex file:$dir default
ErrorLog $dir/error.log
LogLevel warn
$user
StartServers 1
ServerLimit 1
ThreadsPerChild 8
MaxRequestWorkers 8
DocumentRoot $dir/www
<Directory $dir/www>
  AuthType Basic
  AuthName schemehash
  AuthBasicProvider file
  AuthUserFile $dir/users
  Require valid-user
</Directory>
EOF
  } >"$dir/httpd.conf"
  # -DFOREGROUND keeps the parent in the foreground, so $! is the parent, which
  # takes its children down when it is stopped.
  /usr/sbin/apache2 -f "$dir/httpd.conf" -DFOREGROUND >"$dir/stderr.log" 2>&1 &
  http_pid=$!
}

srv_http_run() { # apache|nginx
  local kind=$1 dir=$srv_tmp/$1 port='' candidate i n status_right status_other
  local -n labels=srv_${kind}_labels values=srv_${kind}_values passwords=srv_${kind}_passwords
  n=${#labels[@]}
  mkdir -m 755 "$dir" "$dir/www"
  printf 'ok\n' >"$dir/www/index.html"
  for i in "${!labels[@]}"; do
    printf 'u%d:%s\n' "$i" "${values[$i]}"
  done >"$dir/users"
  chmod 644 "$dir/www/index.html" "$dir/users"
  for _ in 1 2 3; do
    candidate=$(free_port)
    "${kind}_start" "$candidate" "$dir"
    srv_pids+=("$http_pid")
    if srv_wait "$http_pid" srv_http_probe "$candidate"; then
      port=$candidate
      break
    fi
    srv_forget "$http_pid"
  done
  if [ -z "$port" ]; then
    fail "($kind, $n cases)" "$kind did not start or answer within 10 s; its log:"
    cat "$dir/stderr.log" "$dir/error.log" 2>/dev/null | sed 's/^/        /' || true
    return
  fi
  for i in "${!labels[@]}"; do
    status_right=$(srv_http_status "$port" "u$i" "${passwords[$i]}")
    status_other=$(srv_http_status "$port" "u$i" "$srv_wrong")
    if [ "$status_right" = 200 ] && [ "$status_other" = 401 ]; then
      pass "${labels[$i]}" "$kind: 200 for the password, 401 for a wrong one"
    else
      fail "${labels[$i]}" "$kind: $status_right for the password, $status_other for a wrong one (want 200 and 401): ${values[$i]}"
    fi
  done
  srv_forget "$http_pid"
}

srv_http_status() { # port user password
  # Basic credentials are Base64 of the raw bytes "user:password" (RFC 7617).
  curl -s -o /dev/null -w '%{http_code}' --max-time 10 \
    -H "Authorization: Basic $(printf '%s:%s' "$2" "$3" | base64 -w0)" \
    "http://127.0.0.1:$1/index.html" || true
}
