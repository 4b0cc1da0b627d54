#!/usr/bin/env bash
# The batch benchmark: a file of random passwords turned into the lines of the
# four unsalted schemes, by the OpenSSL reference program (bench/openssl_lines.c)
# and, when its path is given, by schemehash-make, whose output must be
# byte-identical.
#
#   bench/batch_lines.sh [-n LINES] [-r RUNS] [-o REFERENCE] [-z] [-m MODE] [path/to/schemehash-make [ARGS...]]
#
# With -m yescrypt or -m scrypt the lines are instead one value each of
# YESCRYPT at its default cost (5: 16 MiB) or SCRYPT at the crypt library's
# default (7: 64 MiB; schemehash-make's own is 8), every value under one
# fixed salt so that the outputs can be compared: the
# reference is bench/crypt_lines.c (build/bench/bench/schemehash_crypt_lines,
# a loop over libxcrypt's crypt_rn, or over OpenSSL's EVP_PBE_scrypt) and
# schemehash-make runs as `--batch -s YESCRYPT --salt SALT [ARGS...]` (or
# SCRYPT); LINES defaults to 200 and 48. With -m sha512crypt, sha256crypt,
# md5crypt or bcrypt the lines are SHA512-CRYPT and SHA256-CRYPT at 5000
# rounds, MD5-CRYPT and BCRYPT at cost 10 in the same way, the reference
# the same loop over crypt_rn; LINES defaults to 20000, 20000, 50000 and
# 400. With -m apr1 they are APR1 values, the reference `openssl passwd
# -apr1 -salt SALT -stdin` (which takes the file's lines as its passwords);
# LINES defaults to 20000.
#
# Makes LINES (default 1000000) passwords of 1 to 32 printable ASCII
# characters (0x20-0x7e; no line feed), one per line, from a fixed seed; runs
# each program RUNS times (default 3) on that file through /usr/bin/time -v
# and prints, for the fastest run of each, the wall time, the lines per
# second, the peak resident set size and the throughput ratio of
# schemehash-make to the reference. schemehash-make runs as
#   schemehash-make --batch -s MD4 -s MD5 -s RMD160 -s SHA [ARGS...]
# (ARGS, for instance --jobs 1). REFERENCE defaults to the bench preset's
# build/bench/bench/schemehash_openssl_lines. The timed runs write to a file
# in a fresh directory, as a migration would; with -z they write to
# /dev/null instead (what the programs compute, without the kernel's cost of
# taking 131 MB into the page cache), and one more run of each writes the
# file that is compared. Needs bash, awk, cmp and GNU time (Debian package
# `time`).
set -euo pipefail

lines=
runs=3
reference=
to_null=0
mode=digests
while getopts 'n:r:o:zm:h' opt; do
  case "$opt" in
    n) lines=$OPTARG ;;
    r) runs=$OPTARG ;;
    o) reference=$OPTARG ;;
    z) to_null=1 ;;
    m) mode=$OPTARG ;;
    *) sed -n '2,37p' "$0" >&2; exit 2 ;;
  esac
done
# The reference's arguments and schemehash-make's schemes for the mode.
case "$mode" in
  digests)
    : "${lines:=1000000}" "${reference:=build/bench/bench/schemehash_openssl_lines}"
    reference_args=()
    make_schemes=(-s MD4 -s MD5 -s RMD160 -s SHA) ;;
  yescrypt)
    : "${lines:=200}" "${reference:=build/bench/bench/schemehash_crypt_lines}"
    reference_args=('$y$j9T$LdJMENpBABJJ3hIHjB1Bi.')
    make_schemes=(-s YESCRYPT --salt LdJMENpBABJJ3hIHjB1Bi.) ;;
  scrypt)
    : "${lines:=48}" "${reference:=build/bench/bench/schemehash_crypt_lines}"
    reference_args=('$7$CU..../....SodiumChloride')
    make_schemes=(-s SCRYPT --cost 7 --salt SodiumChloride) ;;
  sha512crypt)
    : "${lines:=20000}" "${reference:=build/bench/bench/schemehash_crypt_lines}"
    reference_args=('$6$LdJMENpBABJJ3hIH')
    make_schemes=(-s SHA512-CRYPT --salt LdJMENpBABJJ3hIH) ;;
  sha256crypt)
    : "${lines:=20000}" "${reference:=build/bench/bench/schemehash_crypt_lines}"
    reference_args=('$5$LdJMENpBABJJ3hIH')
    make_schemes=(-s SHA256-CRYPT --salt LdJMENpBABJJ3hIH) ;;
  md5crypt)
    : "${lines:=50000}" "${reference:=build/bench/bench/schemehash_crypt_lines}"
    reference_args=('$1$LdJMENpB')
    make_schemes=(-s MD5-CRYPT --salt LdJMENpB) ;;
  apr1)
    : "${lines:=20000}" "${reference:=$(command -v openssl || echo openssl)}"
    reference_args=(passwd -apr1 -salt LdJMENpB -stdin)
    make_schemes=(-s APR1 --salt LdJMENpB) ;;
  bcrypt)
    : "${lines:=400}" "${reference:=build/bench/bench/schemehash_crypt_lines}"
    reference_args=('$2b$10$LdJMENpBABJJ3hIHjB1Bi.')
    make_schemes=(-s BCRYPT --cost 10 --salt LdJMENpBABJJ3hIHjB1Bi.) ;;
  *) echo "batch_lines.sh: -m takes digests, yescrypt, scrypt, sha512crypt, sha256crypt, md5crypt, apr1 or bcrypt" >&2; exit 2 ;;
esac
shift $((OPTIND - 1))
make_program=${1:-}
[ $# -gt 0 ] && shift

[ -x /usr/bin/time ] || { echo "batch_lines.sh: needs GNU time (apt-get install time)" >&2; exit 2; }
[ -x "$reference" ] || { echo "batch_lines.sh: no reference program at $reference" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Passwords from awk's generator with a fixed seed: the same file every run.
awk -v n="$lines" 'BEGIN {
  srand(20261224)
  for (c = 32; c < 127; c++) ch[c - 32] = sprintf("%c", c)
  for (i = 0; i < n; i++) {
    len = 1 + int(rand() * 32); s = ""
    for (j = 0; j < len; j++) s = s ch[int(rand() * 95)]
    print s
  }
}' > "$work/passwords"

# Runs "$@" RUNS times on the passwords into $work/out.<label>; sets
# best_seconds and best_rss (KiB) of the fastest run.
measure() {
  local label=$1; shift
  best_seconds=
  best_rss=
  for ((r = 0; r < runs; r++)); do
    # The wall time to the microsecond from the shell's clock (GNU time
    # gives hundredths), the peak RSS from GNU time.
    local out="$work/out.$label"
    [ "$to_null" -eq 0 ] || out=/dev/null
    local start=$EPOCHREALTIME
    /usr/bin/time -v -o "$work/time" "$@" < "$work/passwords" > "$out"
    local end=$EPOCHREALTIME
    local wall rss
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    if [ -z "$best_seconds" ] || awk -v a="$wall" -v b="$best_seconds" 'BEGIN { exit !(a < b) }'; then
      best_seconds=$wall
      best_rss=$rss
    fi
  done
  if [ "$to_null" -ne 0 ]; then
    "$@" < "$work/passwords" > "$work/out.$label"
  fi
}

report() {
  awk -v name="$1" -v s="$2" -v rss="$3" -v n="$lines" 'BEGIN {
    printf "| %s | %.3f s | %.0f lines/s | %.1f MiB |\n", name, s, (s > 0 ? n / s : 0), rss / 1024 }'
}

echo "$lines passwords of 1 to 32 bytes, fastest of $runs runs each, written to $([ "$to_null" -eq 0 ] && echo "a file" || echo /dev/null)"
echo
echo "| Program | Wall time | Throughput | Peak RSS |"
echo "|---|---:|---:|---:|"
measure reference "$reference" "${reference_args[@]}"
ref_seconds=$best_seconds
report "$(basename "$reference") ${reference_args[*]}" "$best_seconds" "$best_rss"

if [ -n "$make_program" ]; then
  measure make "$make_program" --batch "${make_schemes[@]}" "$@"
  report "schemehash-make --batch ${make_schemes[*]} $*" "$best_seconds" "$best_rss"
  echo
  if cmp -s "$work/out.reference" "$work/out.make"; then
    echo "Outputs byte-identical ($(wc -c < "$work/out.make") bytes)."
  else
    echo "batch_lines.sh: the outputs differ:" >&2
    cmp "$work/out.reference" "$work/out.make" >&2 || true
    exit 1
  fi
  awk -v a="$ref_seconds" -v b="$best_seconds" 'BEGIN {
    printf "Throughput of schemehash-make / reference: %.2f\n", (b > 0 ? a / b : 0) }'
fi
