#!/usr/bin/env bash
# The manual pages and the README: each page formats without a single groff
# warning and has its sections, every scheme line that a document shows is
# what the program prints for the password shown with it, every stored
# value shown for schemehash-verify verifies with it for that password,
# schemehash-verify's --help and --version answer as documented, the
# README's htpasswd example keeps one line per user when run again, and its
# audit of an LDIF export is what schemehash-audit prints.
#
# Usage: .ci/docs.sh   (builds the release preset if build/release lacks the programs;
#                       SCHEMEHASH_BUILD_DIR=dir takes the programs from another build)
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

page=doc/schemehash.1
verify_page=doc/schemehash-verify.1
make_page=doc/schemehash-make.1
audit_page=doc/schemehash-audit.1
for p in "$page" "$verify_page" "$make_page" "$audit_page"; do
  warnings=$(groff -man -ww -z "$p" 2>&1)
  [ -z "$warnings" ] || fail "groff -man -ww -z $p:
$warnings"
  pass "groff -man -ww -z $p prints nothing"

  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES SECURITY "SEE ALSO"; do
    grep -qxF ".SH $section" "$p" || fail "$p has no $section section"
  done
  pass "$p has NAME, SYNOPSIS, DESCRIPTION, EXIT STATUS, EXAMPLES, SECURITY, SEE ALSO"
done

build=${SCHEMEHASH_BUILD_DIR:-build/release}
bin=$build/schemehash
verify=$build/schemehash-verify
if [ ! -x "$bin" ] || [ ! -x "$verify" ] || [ ! -x "$build/schemehash-audit" ]; then
  [ -z "${SCHEMEHASH_BUILD_DIR:-}" ] || fail "$build lacks schemehash, schemehash-verify or schemehash-audit"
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
  pass "every scheme line in $doc is the program's own"
done
# schemehash's own page and the README show all four lines of 'correct horse'.
for doc in "$page" README.md; do
  while IFS= read -r line; do
    grep -qF -- "$line" "$doc" || fail "$doc lacks the line $line of 'correct horse'"
  done < <("$bin" 'correct horse')
  pass "$doc shows the four lines of 'correct horse'"
done

# The salted values the documents show for schemehash-verify (as they are,
# or in Base64 after "userPassword::", as LDIF has them) verify for the
# example password, 'correct horse', and not for another.
for doc in "$verify_page" README.md; do
  salted=$(grep -oE '\{(SSHA|SMD5)\}[A-Za-z0-9+/]+=*' "$doc" || true)
  # LDIF folds long lines: a line that begins with one blank goes on the
  # line before it (RFC 2849).
  ldif=$(awk '/^ / && held != "" { held = held substr($0, 2); next }
              { if (held != "") print held; held = $0 }
              END { if (held != "") print held }' "$doc" |
    grep -oE 'userPassword:: [A-Za-z0-9+/]+=*' | sed 's/^userPassword:: //' || true)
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
  pass "the $count salted value(s) in $doc verify for 'correct horse' and not for another"
done

# --help and --version of schemehash-verify: exit 0, nothing on standard
# error, the usage and the version of CMake's project() on standard output.
version=$(sed -n '/^project(schemehash/,/)/s/^ *VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "CMakeLists.txt names no project version"
out=$("$verify" --version 2>"$build/docs.err") || fail "schemehash-verify --version exits $?"
[ "$out" = "schemehash-verify $version" ] || fail "schemehash-verify --version prints '$out', want 'schemehash-verify $version'"
out=$("$verify" --help 2>>"$build/docs.err") || fail "schemehash-verify --help exits $?"
[ "$(head -n 1 <<<"$out")" = "Usage: schemehash-verify [--work-budget SECONDS] [--user NAME]" ] ||
  fail "schemehash-verify --help begins '$(head -n 1 <<<"$out")'"
[ ! -s "$build/docs.err" ] || fail "--help or --version wrote to standard error: $(cat "$build/docs.err")"
rm -f "$build/docs.err"
grep -qxF '.SH OPTIONS' "$verify_page" || fail "$verify_page has no OPTIONS section"
for doc in "$verify_page" README.md; do
  while IFS= read -r shown; do
    [ "$shown" = "schemehash-verify $version" ] ||
      fail "$doc shows '$shown' as the version, not 'schemehash-verify $version'"
  done < <(sed 's/\\-/-/g' "$doc" | grep -oE 'schemehash-verify [0-9]+[.][0-9]+[.][0-9]+' || true)
done
pass "schemehash-verify --version prints 'schemehash-verify $version', --help its usage"

# The README's htpasswd example, run twice (the second time with another
# password): one line for alice, the last password's, which the README's own
# check of alice's password accepts.
block=$(awk '/^```sh$/ { inside = 1; text = ""; next }
             /^```$/ && inside { inside = 0; if (text ~ /sed -i .\/\^alice:\/d./) { printf "%s", text; exit } }
             inside { text = text $0 "\n" }' README.md)
[ -n "$block" ] || fail "README.md has no htpasswd example that replaces alice's line"
# shellcheck disable=SC2016 # the text as the README has it, unexpanded
check=$(grep -m 1 -F 'schemehash-verify "$(sed -n '\''s/^alice://p'\'' .htpasswd)"' README.md) ||
  fail "README.md has no check of alice's password in .htpasswd"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin_dir=$(cd "$(dirname "$bin")" && pwd)
printf 'bob:{SHA}keep\n' >"$work/.htpasswd"
(cd "$work" && PATH=$bin_dir:$PATH bash -euc "${block//correct horse/first password}") ||
  fail "the README's htpasswd example fails"
(cd "$work" && PATH=$bin_dir:$PATH bash -euc "$block") || fail "the README's htpasswd example fails the second time"
want="alice:$("$bin" 'correct horse' | grep '^{SHA}')"
[ "$(grep -c '^alice:' "$work/.htpasswd")" -eq 1 ] && grep -qxF -- "$want" "$work/.htpasswd" &&
  grep -qxF 'bob:{SHA}keep' "$work/.htpasswd" ||
  fail "after the README's htpasswd example twice, .htpasswd holds: $(cat "$work/.htpasswd")"
answer=$(cd "$work" && printf '%s\n' 'correct horse' | PATH=$bin_dir:$PATH bash -euc "$check") ||
  fail "the README's check of alice's password fails"
[ "$answer" = accepted ] || fail "the README's check of alice's password prints '$answer'"
pass "the README's htpasswd example run twice leaves one line for alice, which its check accepts"

# schemehash-make: the values the README shows for its fixed salt are what the
# program makes for 'correct horse', and --version answers as documented.
make=$build/schemehash-make
shown=$(awk '/^\$ schemehash-make -s SHA -s SMD5 --salt-hex 4e61436c < alice.pw$/ { on = 1; next }
             on && /^[{]/ { print; next } on { exit }' README.md)
[ -n "$shown" ] || fail "README.md shows no schemehash-make example with a fixed salt"
made=$(printf '%s\n' 'correct horse' | "$make" -s SHA -s SMD5 --salt-hex 4e61436c)
[ "$made" = "$shown" ] || fail "README.md shows '$shown', schemehash-make makes '$made'"
[ "$("$make" --version)" = "schemehash-make $version" ] || fail "schemehash-make --version"
pass "README.md's schemehash-make values are what it makes; --version prints 'schemehash-make $version'"

# The README's migration examples, run as the README has them on a file of
# user:password lines (a password with ":" in it, an empty one, one ending
# in a carriage return as a file from another system may have it): every
# htpasswd line and every LDIF entry holds its user's value, which verifies
# for that user's password only.
blocks=$(awk '/^Migrating a store/ { on = 1 } on && /^```sh$/ { inside = 1; next }
              on && /^```$/ && inside { inside = 0; print "#--"; next }
              on && inside { print } on && /^\(`paste`/ { exit }' README.md)
htpasswd_block=$(awk '/^#--$/ { exit } { print }' <<<"$blocks")
ldif_block=$(awk 'seen && /^#--$/ { exit } seen { print } /^#--$/ { seen = 1 }' <<<"$blocks")
[ -n "$htpasswd_block" ] && [ -n "$ldif_block" ] || fail "README.md has no migration examples"
printf 'alice:correct horse\nbob:pa:ss:word\ncarol:\ndave:crlf\r\n' >"$work/users.txt"
(cd "$work" && PATH=$bin_dir:$PATH bash -euo pipefail -c "$htpasswd_block") ||
  fail "the README's htpasswd migration fails"
(cd "$work" && PATH=$bin_dir:$PATH bash -euo pipefail -c "$ldif_block") ||
  fail "the README's LDIF migration fails"
users=(alice bob carol dave)
passwords=('correct horse' 'pa:ss:word' '' 'crlf')
[ "$(wc -l <"$work/users.htpasswd")" -eq 4 ] || fail "users.htpasswd: $(cat "$work/users.htpasswd")"
for i in 0 1 2 3; do
  value=$(sed -n "s/^${users[$i]}:{SSHA}/{SSHA}/p" "$work/users.htpasswd")
  ldif_value=$(awk -v dn="dn: uid=${users[$i]},ou=people,dc=example,dc=org" \
    '$0 == dn { on = 1 } on && /^userPassword: / { print substr($0, 15); exit }' "$work/users.ldif")
  for v in "$value" "$ldif_value"; do
    right=0 other=0
    printf '%s\n' "${passwords[$i]}" | "$verify" "$v" || right=$?
    printf '%s\n' 'not the password' | "$verify" "$v" || other=$?
    [ "$right" -eq 0 ] && [ "$other" -eq 1 ] ||
      fail "migration: ${users[$i]}'s value '$v' gives $right for the password and $other for another"
  done
done
[ "$(grep -c '^changetype: modify$' "$work/users.ldif")" -eq 4 ] || fail "users.ldif: $(cat "$work/users.ldif")"
pass "the README's migrations make an htpasswd line and an LDIF entry per user, each verifying"

# The README's audit of an LDIF export: its users.ldif and site.policy, fed
# to schemehash-audit, give the report, the exit status and the JSON line
# that the README shows; every value in it verifies for 'correct horse'.
[ -x "$build/schemehash-audit" ] || fail "$build lacks schemehash-audit"
audit=$(cd "$build" && pwd)/schemehash-audit
readme_block() { # the fenced block of kind $1 after the first line matching $2
  awk -v kind="$1" -v after="$2" '$0 ~ after { on = 1 }
    on && $0 == "```" kind { inside = 1; next }
    inside && $0 == "```" { exit }
    inside { print }' README.md
}
readme_block ldif '^A worked example: the people' >"$work/users.ldif"
readme_block text '^start from. Here, `site.policy`' >"$work/site.policy"
[ -s "$work/users.ldif" ] && [ -s "$work/site.policy" ] || fail "README.md has no audit example"
shown=$(readme_block console '^audited under the built-in policy' | awk 'NR > 1 && /^\$ / { exit } NR > 1 { print }')
status=0
got=$(cd "$work" && "$audit" users.ldif) || status=$?
[ "$got" = "$shown" ] || fail "schemehash-audit users.ldif prints:
$got
and the README shows:
$shown"
[ "$status" -eq 3 ] || fail "schemehash-audit users.ldif exits $status, the README says 3"
json=$(readme_block console '^`--json` prints one object' | sed -n 2p)
got=$(cd "$work" && "$audit" --policy site.policy --json users.ldif) || true
got=$(head -n 1 <<<"$got")
[ "$got" = "$json" ] || fail "schemehash-audit --json's first line is $got, the README shows $json"
while IFS= read -r value; do
  right=0
  printf '%s\n' 'correct horse' | "$verify" "$value" || right=$?
  [ "$right" -eq 0 ] || fail "the README's users.ldif holds $value, which gives $right for 'correct horse'"
done < <(awk '/^ / && held != "" { held = held substr($0, 2); next }
              { if (held != "") print held; held = $0 } END { if (held != "") print held }' \
           "$work/users.ldif" | sed -n 's/^userPassword: //p; s/^userPassword:: //p' |
         while IFS= read -r v; do
           case $v in {*) printf '%s\n' "$v" ;; *) printf '%s' "$v" | base64 -d; echo ;; esac
         done)
pass "the README's audit of users.ldif is what schemehash-audit prints, and its values verify"
