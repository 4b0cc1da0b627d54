#!/usr/bin/env bash
# The audit benchmark: schemehash-audit over a large shadow file and a large
# LDIF export, on one core.
#
#   bench/audit_lines.sh [-n LINES] [-r RUNS] [-c CPU] [path/to/schemehash-audit]
#
# Makes a shadow file of LINES lines (default 1000000) from a fixed seed, a
# mix of what shadow files hold: yescrypt ($y$j9T$, mkpasswd's default),
# SHA-512-crypt with and without a rounds field, bcrypt, MD5-crypt, locked
# fields (!, *, !!, !$6$...) and empty ones; and an LDIF export of LINES / 10
# entries (folded Base64 {CRYPT} values, {SSHA}, {ARGON2}), about as many
# lines. Runs schemehash-audit (default: build/bench/schemehash-audit, the
# bench preset's) RUNS times (default 5) on each, text and --json, pinned to
# CPU (default 0) with taskset, writing to /dev/null, and prints for the
# fastest run the wall time, the lines a second and the peak resident set
# size, after a line naming the machine. Needs bash, awk, taskset
# (util-linux) and GNU time (Debian package `time`).
set -euo pipefail

lines=1000000
runs=5
cpu=0
while getopts 'n:r:c:h' opt; do
  case "$opt" in
    n) lines=$OPTARG ;;
    r) runs=$OPTARG ;;
    c) cpu=$OPTARG ;;
    *) sed -n '2,17p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
audit=${1:-build/bench/schemehash-audit}

[ -x /usr/bin/time ] || { echo "audit_lines.sh: needs GNU time (apt-get install time)" >&2; exit 2; }
[ -x "$audit" ] || { echo "audit_lines.sh: no schemehash-audit at $audit" >&2; exit 2; }
command -v taskset >/dev/null || { echo "audit_lines.sh: needs taskset (util-linux)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Values of "correct horse" (tests/audit_cli_test.cpp names their makers),
# chosen by awk's generator from a fixed seed: the same files every run.
awk -v n="$lines" 'BEGIN {
  srand(20270104)
  v[0] = "$y$j9T$IBba/r3lneWM7xww/ZTwc1$MCAy1UJ3IGKykM53RyjssMxyKl1IpQg/iQ3lQ.fKXt1"
  v[1] = "$6$mD1zDU87F7sekys2$s8hWNF.YBwFJalKVkcBEuapy5ApGyk7h7qOTscTTkvqlrK58CkIBHDzpDoFqUt0k7FX4.K4ucuHaAq5DKNx6E0"
  v[2] = "$6$rounds=10000$5rX.ueKrcQgUFdoR$TPTslx7ez4dh17XzjUUrC.0oK/D1Mhn1Jqey0TJby2ZWgRCGeDgihgXb8aDtjNqYQleOcH3FdYohENQv7v8ux/"
  v[3] = "$2b$10$5wJ9ZsUYbTJgdL3mm0k4oei.WEq2rIcHGHaZECQZfqn/3EnJjstE6"
  v[4] = "$1$s/I7.JeV$Yp4j5S.uGwCzlmU0ua.0k/"
  v[5] = "!"
  v[6] = "*"
  v[7] = "!!"
  v[8] = "!$6$mD1zDU87F7sekys2$s8hWNF.YBwFJalKVkcBEuapy5ApGyk7h7qOTscTTkvqlrK58CkIBHDzpDoFqUt0k7FX4.K4ucuHaAq5DKNx6E0"
  v[9] = ""
  for (i = 0; i < n; i++) {
    printf "user%07d:%s:19725:0:99999:7:::\n", i, v[int(rand() * 10)]
  }
}' > "$work/shadow"
awk -v n="$((lines / 10))" 'BEGIN {
  srand(20270105)
  v[0] = "userPassword:: e0NSWVBUfSQ2JG1EMXpEVTg3RjdzZWt5czIkczhoV05GLllCd0ZKYWxLVmtjQkV1\n YXB5NUFwR3lrN2g3cU9Uc2NUVGt2cWxySzU4Q2tJQkhEenBEb0ZxVXQwazdGWDQuSzR1Y3VIYUFx\n NURLTng2RTA="
  v[1] = "userPassword: {SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs"
  v[2] = "userPassword: {ARGON2}$argon2id$v=19$m=65536,t=3,p=4$c2NoZW1laGFzaC1zYWx0IQ$3bndM7yTX\n D4S/olz3fhgFTuOfMM1/uF1PLYFU2ofmbY"
  print "version: 1"
  for (i = 0; i < n; i++) {
    printf "\ndn: uid=user%07d,ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\n%s\n", i, v[int(rand() * 3)]
  }
}' > "$work/users.ldif"

lscpu | awk -F': *' '/^Model name/ { model = $2 } END { printf "machine: %s, ", model }'
printf '%s CPUs, load average %s; %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" "$("$audit" --version)"

# Runs the audit RUNS times; prints the fastest run.
measure() { # label file [option...]
  local label=$1 file=$2 best= best_rss=
  shift 2
  local count
  count=$(wc -l < "$file")
  for ((r = 0; r < runs; r++)); do
    local start=$EPOCHREALTIME status=0
    /usr/bin/time -v -o "$work/time" taskset -c "$cpu" "$audit" "$@" "$file" > /dev/null || status=$?
    local end=$EPOCHREALTIME
    [ "$status" -eq 3 ] || { echo "audit_lines.sh: $label exits $status, not 3" >&2; exit 1; }
    local wall
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall
      best_rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    fi
  done
  awk -v l="$label" -v s="$best" -v n="$count" -v rss="$best_rss" \
    'BEGIN { printf "| %s | %d | %.3f s | %.2f M | %.1f MiB |\n", l, n, s, n / s / 1e6, rss / 1024 }'
}

printf '| Input, one core | lines | fastest of %d | lines/s | peak RSS |\n|---|---:|---:|---:|---:|\n' "$runs"
measure "shadow file, text" "$work/shadow"
measure "shadow file, --json" "$work/shadow" --json
measure "LDIF export, text" "$work/users.ldif"
measure "LDIF export, --json" "$work/users.ldif" --json
