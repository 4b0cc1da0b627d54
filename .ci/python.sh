#!/usr/bin/env bash
# The Python module as a Python programmer installs it: into a fresh venv
# made with --system-site-packages from Debian's python3, by pip from
# ./python with no build isolation and no package index (every build
# package is Debian's: cmake, g++, python3-dev, python3-pybind11,
# python3-setuptools, python3-wheel), then the pytest suite against the
# installed module, away from the source tree's package.
#
# Usage: .ci/python.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$tmp/venv"
py=$tmp/venv/bin/python3

# pip builds in a copy of its own of nothing: --no-index refuses every
# download, so a build that needed one fails here.
"$py" -m pip install --no-build-isolation --no-index --no-cache-dir ./python
location=$(cd "$tmp" && "$py" -c 'import schemehash; print(schemehash.__file__)')
case "$location" in
  "$tmp/venv/"*) pass "pip installed schemehash into the venv: $location" ;;
  *) fail "the venv imports schemehash from $location, not from the venv" ;;
esac
made=$(cd "$tmp" && "$py" -c 'import schemehash; print(schemehash.make("correct horse", "SSHA", salt=b"NaCl"))')
[ "$made" = '{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs' ] || fail "the venv's module made '$made'"
pass "the venv's module makes the {SSHA} value of 'correct horse' with salt NaCl"

(cd "$tmp" && env -u PYTHONPATH "$py" -m pytest -q -p no:cacheprovider "$schemehash_root/python/tests")
pass "the pytest suite passes against the module pip installed"
