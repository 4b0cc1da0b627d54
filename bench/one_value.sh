#!/usr/bin/env bash
# One value as a whole process: `schemehash-make -s YESCRYPT` beside
# `mkpasswd -m yescrypt` (Debian package `whois`, over libxcrypt's crypt),
# each given the password on standard input, at the default cost (5: 16 MiB),
# started RUNS times each in alternation, so that a change in the machine's
# load falls on both alike.
#
#   bench/one_value.sh [-r RUNS] [-s SCHEME] [path/to/schemehash-make]
#
# Prints the median and the fastest wall time of each (the shell's clock,
# start to exit) and the ratio of the medians (mkpasswd / ours: above 1 is
# faster for us). -s takes YESCRYPT (default), GOST-YESCRYPT or SCRYPT;
# mkpasswd's methods for them are yescrypt, gost-yescrypt and scrypt (its
# "$7$", crypt_gensalt's cost 7: 64 MiB). RUNS defaults to 41. Pin it to a
# core (taskset -c N bench/one_value.sh) on a shared machine.
set -euo pipefail

runs=41
scheme=YESCRYPT
while getopts 'r:s:h' opt; do
  case "$opt" in
    r) runs=$OPTARG ;;
    s) scheme=$OPTARG ;;
    *) sed -n '2,16p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
make_program=${1:-build/bench/schemehash-make}
case "$scheme" in
  YESCRYPT) method=yescrypt ;;
  GOST-YESCRYPT) method=gost-yescrypt ;;
  SCRYPT) method=scrypt ;;
  *) echo "one_value.sh: -s takes YESCRYPT, GOST-YESCRYPT or SCRYPT" >&2; exit 2 ;;
esac
command -v mkpasswd > /dev/null || { echo "one_value.sh: needs mkpasswd (apt-get install whois)" >&2; exit 2; }
[ -x "$make_program" ] || { echo "one_value.sh: no program at $make_program" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'correct horse battery staple\n' > "$work/password"

# The wall time of one run of "$@" on the password, in seconds; its output
# must be one value of the scheme.
once() {
  local start=$EPOCHREALTIME
  "$@" < "$work/password" > "$work/out"
  local end=$EPOCHREALTIME
  grep -q '^\$' "$work/out" || { echo "one_value.sh: $1 made no value" >&2; exit 1; }
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

: > "$work/ours"
: > "$work/theirs"
for ((r = 0; r < runs; r++)); do
  once "$make_program" -s "$scheme" >> "$work/ours"
  once mkpasswd -m "$method" --stdin >> "$work/theirs"
done

# The median and the fastest of a file of times, in milliseconds.
stats() { sort -n "$1" | awk '{ t[NR] = $1 } END { printf "%.2f %.2f\n", 1000 * t[int((NR + 1) / 2)], 1000 * t[1] }'; }
read -r ours_median ours_best < <(stats "$work/ours")
read -r theirs_median theirs_best < <(stats "$work/theirs")

echo "One $scheme value as a whole process, password on standard input, $runs alternating runs each:"
echo
echo "| Program | median | fastest |"
echo "|---|---:|---:|"
echo "| schemehash-make -s $scheme | $ours_median ms | $ours_best ms |"
echo "| mkpasswd -m $method --stdin | $theirs_median ms | $theirs_best ms |"
echo
awk -v a="$theirs_median" -v b="$ours_median" 'BEGIN { printf "mkpasswd / schemehash-make (medians): %.2f\n", a / b }'
