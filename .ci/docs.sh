#!/usr/bin/env bash
# The manual pages and the README: each page formats without a single groff
# warning and has its sections, every scheme line that a document shows is
# what the program prints for the password shown with it, and every stored
# value shown for schemehash-verify verifies with it for that password.
#
# Usage: .ci/docs.sh   (builds the release preset if build/release lacks the programs;
#                       SCHEMEHASH_BUILD_DIR=dir takes the programs from another build)
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

page=doc/schemehash.1
verify_page=doc/schemehash-verify.1
for p in "$page" "$verify_page"; do
  warnings=$(groff -man -ww -z "$p" 2>&1)
  [ -z "$warnings" ] || fail "groff -man -ww -z $p:
$warnings"
  echo "PASS: groff -man -ww -z $p prints nothing"

  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES SECURITY "SEE ALSO"; do
    grep -qxF ".SH $section" "$p" || fail "$p has no $section section"
  done
  echo "PASS: $p has NAME, SYNOPSIS, DESCRIPTION, EXIT STATUS, EXAMPLES, SECURITY, SEE ALSO"
done

build=${SCHEMEHASH_BUILD_DIR:-build/release}
bin=$build/schemehash
verify=$build/schemehash-verify
if [ ! -x "$bin" ] || [ ! -x "$verify" ]; then
  [ -z "${SCHEMEHASH_BUILD_DIR:-}" ] || fail "$build lacks schemehash or schemehash-verify"
  cmake --workflow --preset release
fi

# The example passwords of the documents, and what the program makes of them.
known=$("$bin" 'correct horse'; "$bin" "it's a \"quoted\" pass")
for doc in "$page" "$verify_page" README.md; do
  shown=$(grep -oE '\{(MD4|MD5|RMD160|SHA)\}[A-Za-z0-9+/]+=*' "$doc" | sort -u)
  [ -n "$shown" ] || fail "$doc shows no scheme line"
  while IFS= read -r line; do
    grep -qxF -- "$line" <<<"$known" || fail "$doc shows $line, which the program does not print"
  done <<<"$shown"
  echo "PASS: every scheme line in $doc is the program's own"
done
# schemehash's own page and the README show all four lines of 'correct horse'.
for doc in "$page" README.md; do
  while IFS= read -r line; do
    grep -qF -- "$line" "$doc" || fail "$doc lacks the line $line of 'correct horse'"
  done < <("$bin" 'correct horse')
  echo "PASS: $doc shows the four lines of 'correct horse'"
done

# The salted values the documents show for schemehash-verify (as they are,
# or in Base64 after "userPassword::", as LDIF has them) verify for the
# example password, 'correct horse', and not for another.
for doc in "$verify_page" README.md; do
  salted=$(grep -oE '\{(SSHA|SMD5)\}[A-Za-z0-9+/]+=*' "$doc" || true)
  ldif=$(grep -oE 'userPassword:: [A-Za-z0-9+/]+=*' "$doc" | sed 's/^userPassword:: //' || true)
  while IFS= read -r encoded; do
    [ -z "$encoded" ] || salted+=$'\n'$(printf '%s' "$encoded" | base64 -d)
  done <<<"$ldif"
  salted=$(grep -v '^$' <<<"$salted" | sort -u || true)
  [ "$doc" = README.md ] || [ -n "$salted" ] || fail "$doc shows no salted value"
  count=0
  while IFS= read -r value; do
    [ -n "$value" ] || continue
    right=0 other=0
    printf '%s\n' 'correct horse' | "$verify" "$value" || right=$?
    printf '%s\n' 'not the password' | "$verify" "$value" || other=$?
    [ "$right" -eq 0 ] && [ "$other" -eq 1 ] ||
      fail "$doc shows $value: schemehash-verify exits $right for 'correct horse' and $other for another password (want 0 and 1)"
    count=$((count + 1))
  done <<<"$salted"
  echo "PASS: the $count salted value(s) in $doc verify for 'correct horse' and not for another"
done
