#!/usr/bin/env bash
# The Debian packages, end to end: build the release preset and its .debs
# (schemehash, and python3-schemehash with the Python module), check the
# packages' fields and contents, run lintian on them, install them into this
# machine with dpkg, run the installed programs from PATH, find their manual
# pages and import the module in Debian's python3, then remove the packages
# again.
#
# The package is removed again, also when a check fails, for two reasons:
# the steps after this one test the build tree and a private install prefix,
# and a copy in /usr would stand in for them unseen (PATH would find
# /usr/bin/schemehash, find_package /usr/lib/cmake/schemehash); and running
# the checks must leave the machine as it found it, so that a rerun, or a run
# on a developer's machine, starts from the same state.
#
# Needs root (dpkg -i). Usage: .ci/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

[ "$(id -u)" -eq 0 ] || fail "dpkg -i needs root"
# Files and folders in the package get the modes that policy asks for.
umask 022
for p in schemehash python3-schemehash; do
  if package_installed "$p"; then
    fail "a $p package is installed already; this check installs and removes its own"
  fi
done

# The version project() declares: the package must carry exactly that.
version=$(project_version)
arch=$(dpkg --print-architecture)
[ -n "$version" ] || fail "no project version found in CMakeLists.txt"

rm -f build/release/schemehash_*.deb build/release/python3-schemehash_*.deb
cmake --workflow --preset package
deb="build/release/schemehash_${version}_${arch}.deb"
[ -f "$deb" ] || fail "cpack wrote no $deb"
pydeb="build/release/python3-schemehash_${version}_${arch}.deb"
[ -f "$pydeb" ] || fail "cpack wrote no $pydeb"

# The control fields and the files, before anything is installed.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = schemehash ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
field Depends | grep -q 'libc6' || fail "Depends '$(field Depends)' lacks libc6"
# Built with SASLprep (GNU libidn), the programs need its shared library, and
# the package says so.
if readelf -d build/release/schemehash-verify | grep -q 'libidn\.so'; then
  field Depends | grep -q 'libidn12' || fail "Depends '$(field Depends)' lacks libidn12"
  [ "$(field Suggests)" = libidn-dev ] || fail "Suggests is '$(field Suggests)', not libidn-dev"
fi
printf 'package %s: %s %s %s, Depends: %s\n' "$deb" "$(field Package)" "$(field Version)" \
  "$(field Architecture)" "$(field Depends)"

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for f in ./usr/bin/schemehash ./usr/share/man/man1/schemehash.1.gz \
  ./usr/bin/schemehash-verify ./usr/share/man/man1/schemehash-verify.1.gz \
  ./usr/bin/schemehash-make ./usr/share/man/man1/schemehash-make.1.gz \
  ./usr/bin/schemehash-audit ./usr/share/man/man1/schemehash-audit.1.gz \
  ./usr/include/schemehash/scheme/policy.hpp \
  ./usr/share/doc/schemehash/copyright ./usr/share/doc/schemehash/changelog.gz \
  ./usr/include/schemehash/scheme/scheme.hpp \
  ./usr/include/schemehash/schemehash.hpp ./usr/include/schemehash/digest/md5.hpp; do
  grep -qxF "$f" <<<"$contents" || fail "$deb lacks $f"
done
grep -qE '^\./usr/lib/.*libschemehash\.a$' <<<"$contents" || fail "$deb lacks libschemehash.a"
grep -qE '^\./usr/lib/.*cmake/schemehash/schemehashConfig\.cmake$' <<<"$contents" ||
  fail "$deb lacks schemehashConfig.cmake"
grep -qE '^\./usr/lib/.*pkgconfig/schemehash\.pc$' <<<"$contents" || fail "$deb lacks schemehash.pc"
if grep -E '^\./usr/share/man/.*\.[1-9]$' <<<"$contents"; then
  fail "$deb holds uncompressed manual pages (above)"
fi

# python3-schemehash: its fields, the module where Debian's python3 finds
# it, the interpreter it was built for in Depends, its own doc folder.
pyfield() { dpkg-deb -f "$pydeb" "$1"; }
[ "$(pyfield Package)" = python3-schemehash ] || fail "Package is '$(pyfield Package)'"
[ "$(pyfield Version)" = "$version" ] || fail "Version is '$(pyfield Version)', not $version"
[ "$(pyfield Section)" = python ] || fail "Section is '$(pyfield Section)'"
pyver=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
pyfield Depends | grep -qF "python3 (>= ${pyver}~)" || fail "Depends '$(pyfield Depends)' lacks python3 (>= ${pyver}~)"
pycontents=$(dpkg-deb -c "$pydeb" | awk '{ print $NF }')
ext=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
for f in ./usr/lib/python3/dist-packages/schemehash/__init__.py \
  ./usr/lib/python3/dist-packages/schemehash/__init__.pyi \
  ./usr/lib/python3/dist-packages/schemehash/py.typed \
  "./usr/lib/python3/dist-packages/schemehash/_native$ext" \
  ./usr/share/doc/python3-schemehash/copyright ./usr/share/doc/python3-schemehash/changelog.gz; do
  grep -qxF "$f" <<<"$pycontents" || fail "$pydeb lacks $f"
done
if grep -E '/(bin|include|share/man)/' <<<"$pycontents"; then
  fail "$pydeb holds files of the schemehash package (above)"
fi
if grep -E 'dist-packages' <<<"$contents"; then
  fail "$deb holds the Python module (above)"
fi
printf 'package %s: %s %s, Depends: %s\n' "$pydeb" "$(pyfield Package)" "$(pyfield Version)" \
  "$(pyfield Depends)"

# What the files hold: each page is its source, compressed without a name
# or time stamp (gzip -n); the copyright file is LICENSE in Debian's
# machine-readable format; the changelog's newest entry is this version.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for name in schemehash schemehash-verify schemehash-make schemehash-audit; do
  gz=$unpacked/usr/share/man/man1/$name.1.gz
  cmp -s <(gzip -dc "$gz") "doc/$name.1" || fail "$gz is not doc/$name.1"
  # The header's flags (byte 3: no file name stored) and time (bytes 4-7).
  [ "$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' ')" = 0000000000 ] ||
    fail "$gz stores a file name or time stamp (not gzip -n)"
done
copyright=$unpacked/usr/share/doc/schemehash/copyright
[ "$(head -n1 "$copyright")" = 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] ||
  fail "copyright does not begin with the DEP-5 Format line"
grep -qxF 'Copyright: 2026 the schemehash authors' "$copyright" || fail "copyright names no holder"
[ "$(grep -c '^License: Expat$' "$copyright")" -eq 2 ] || fail "copyright lacks its Expat licence paragraphs"
# The licence text, indented and with " ." for empty lines, is LICENSE's.
cmp -s <(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed -n '/^ /p' | sed 's/^ //; s/^\.$//') \
  <(sed -n '/^Permission is hereby granted/,$p' LICENSE) || fail "copyright's licence text is not LICENSE's"
gzip -dc "$unpacked/usr/share/doc/schemehash/changelog.gz" | head -n1 | grep -qF "schemehash ($version) " ||
  fail "changelog.gz does not begin with an entry for $version"
pass "man pages compressed (gzip -9n), copyright in DEP-5 form with LICENSE's text, changelog.gz at $version"

# Debian's own checker: no error, and no warning but those the README's
# packaging section explains (each named below with its reason).
allowed_warnings=(
  # The .pc file sits in /usr/lib/pkgconfig, not a multiarch folder: the
  # package is built from the release tree, whose libdir is plain "lib".
  pkg-config-unavailable-for-cross-compilation
)
report=$(lintian --fail-on none --display-info "$deb" "$pydeb" 2>&1) || fail "lintian did not run:
$report"
report=$(grep -v '^running with root privileges' <<<"$report" || true)
[ -z "$report" ] || printf '%s\n' "$report"
errors=$(grep -E '^E: ' <<<"$report" || true)
[ -z "$errors" ] || fail "lintian reports errors:
$errors"
unexplained=$(grep -E '^W: ' <<<"$report" | grep -vwF -f <(printf '%s\n' "${allowed_warnings[@]}") || true)
[ -z "$unexplained" ] || fail "lintian warns of what the README does not explain:
$unexplained"
pass "lintian: no errors, no warnings but the explained ones (${allowed_warnings[*]})"

trap 'rm -rf "$unpacked"; dpkg -r python3-schemehash schemehash >/dev/null || true' EXIT
dpkg -i "$deb" "$pydeb"

# The program as a user meets it: found on PATH, not by its build path.
hash -r
[ "$(command -v schemehash)" = /usr/bin/schemehash ] ||
  fail "PATH finds '$(command -v schemehash || true)', not /usr/bin/schemehash"
expected='{MD4}tP5dKtSfE2+VenprHAKc0g==
{MD5}PLTnMmMfR+brlh80VUt83g==
{RMD160}QkVz67oc4avGGKQWF495rYNELfw=
{SHA}L55TUjtiq8FBorTWAZ0jy6g129A='
got=$(schemehash 'correct horse')
[ "$got" = "$expected" ] || fail "schemehash 'correct horse' printed:
$got"
pass "installed schemehash prints the four lines of 'correct horse'"

[ "$(command -v schemehash-verify)" = /usr/bin/schemehash-verify ] ||
  fail "PATH finds '$(command -v schemehash-verify || true)', not /usr/bin/schemehash-verify"
right=0 other=0
printf 'correct horse\n' | schemehash-verify '{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=' || right=$?
printf 'not the password\n' | schemehash-verify '{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=' || other=$?
[ "$right" -eq 0 ] && [ "$other" -eq 1 ] ||
  fail "installed schemehash-verify exits $right for the password and $other for another (want 0 and 1)"
pass "installed schemehash-verify accepts 'correct horse' and refuses another password"

[ "$(command -v schemehash-make)" = /usr/bin/schemehash-make ] ||
  fail "PATH finds '$(command -v schemehash-make || true)', not /usr/bin/schemehash-make"
made=$(printf 'correct horse\n' | schemehash-make -s SSHA --salt-hex 4e61436c)
[ "$made" = '{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs' ] || fail "installed schemehash-make made '$made'"
pass "installed schemehash-make makes the {SSHA} value of 'correct horse' with salt NaCl"

[ "$(command -v schemehash-audit)" = /usr/bin/schemehash-audit ] ||
  fail "PATH finds '$(command -v schemehash-audit || true)', not /usr/bin/schemehash-audit"
status=0
audited=$(printf 'alice:{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs\n' | schemehash-audit --json) || status=$?
[ "$status" -eq 3 ] && [[ $audited == *'"account":"alice","scheme":"SSHA"'*'"verdict":"needs-update"'* ]] ||
  fail "installed schemehash-audit exits $status and prints '$audited'"
pass "installed schemehash-audit finds alice's {SSHA} value below the built-in policy"

# A dpkg configured to leave out manual pages (path-exclude, as in slim
# container images) installs none; the pages are in the package, checked above.
for name in schemehash schemehash-verify schemehash-make schemehash-audit; do
  if man_page=$(man -w "$name"); then
    pass "man -w $name: $man_page"
  elif grep -qs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    skip "man -w $name: dpkg here excludes /usr/share/man (/etc/dpkg/dpkg.cfg.d)"
  else
    fail "man -w $name finds no page"
  fi
done

# The module as a Python programmer meets it: imported by Debian's python3
# from anywhere, with no PYTHONPATH, from the package's folder.
got=$(cd / && env -u PYTHONPATH /usr/bin/python3 -c '
import schemehash
print(schemehash.__file__)
print(schemehash.make("correct horse", "SSHA", salt=b"NaCl"))
print(schemehash.verify("correct horse", "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A="))')
expected="/usr/lib/python3/dist-packages/schemehash/__init__.py
{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs
True"
[ "$got" = "$expected" ] || fail "the installed module printed:
$got"
pass "installed python3-schemehash imports from dist-packages, makes {SSHA} with salt NaCl and verifies {SHA}"

trap 'rm -rf "$unpacked"' EXIT
dpkg -r python3-schemehash schemehash
hash -r
for name in schemehash schemehash-verify schemehash-make schemehash-audit; do
  if command -v "$name" >/dev/null; then
    fail "$name is still on PATH after dpkg -r: $(command -v "$name")"
  fi
done
pass "package removed again"
