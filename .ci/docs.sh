#!/usr/bin/env bash
# The manual page and the README: the page formats without a single groff
# warning and has its sections, and every scheme line that either document
# shows is what the program prints for the password shown with it.
#
# Usage: .ci/docs.sh   (builds the release preset if build/release lacks the program)
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

page=doc/schemehash.1
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -man -ww -z $page:
$warnings"
echo "PASS: groff -man -ww -z $page prints nothing"

for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES SECURITY "SEE ALSO"; do
  grep -qxF ".SH $section" "$page" || fail "$page has no $section section"
done
echo "PASS: $page has NAME, SYNOPSIS, DESCRIPTION, EXIT STATUS, EXAMPLES, SECURITY, SEE ALSO"

bin=build/release/schemehash
[ -x "$bin" ] || cmake --workflow --preset release

# The example passwords of the documents, and what the program makes of them.
known=$("$bin" 'correct horse'; "$bin" "it's a \"quoted\" pass")
for doc in "$page" README.md; do
  shown=$(grep -oE '\{(MD4|MD5|RMD160|SHA)\}[A-Za-z0-9+/]+=*' "$doc" | sort -u)
  [ -n "$shown" ] || fail "$doc shows no scheme line"
  while IFS= read -r line; do
    grep -qxF -- "$line" <<<"$known" || fail "$doc shows $line, which the program does not print"
  done <<<"$shown"
  while IFS= read -r line; do
    grep -qF -- "$line" "$doc" || fail "$doc lacks the line $line of 'correct horse'"
  done < <("$bin" 'correct horse')
  echo "PASS: every scheme line in $doc is the program's own"
done
