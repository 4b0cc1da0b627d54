# shellcheck shell=bash
# Helpers shared by the CI scripts and tests/interop/run.sh. Source it, do not
# run it:  . "$(dirname "$0")/lib.sh"  (from a script in .ci/).
#
#   fail MESSAGE          print "FAIL: MESSAGE" on standard error and exit 1
#   pass MESSAGE          print "PASS: MESSAGE"
#   skip MESSAGE          print "SKIP: MESSAGE"
#   step TITLE            print the heading of one step of .ci/run, with the
#                         seconds since the script started
#   package_installed P   true when the Debian package P is installed
#   install_packages P... apt-get install whichever of the packages are missing,
#                         starting none of their services
#   project_version       the VERSION that project() in CMakeLists.txt declares
#   schemehash_root       (a variable) the repository's top folder

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

pass() { printf 'PASS: %s\n' "$*"; }

skip() { printf 'SKIP: %s\n' "$*"; }

step() { printf '\n==== %s (at %d s)\n' "$*" "$SECONDS"; }

package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

install_packages() {
  local p missing=()
  for p in "$@"; do
    package_installed "$p" || missing+=("$p")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  [ "$(id -u)" -eq 0 ] || fail "missing Debian packages (install them as root): ${missing[*]}"
  echo "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -q
  # Packages of servers must not start the system's instances: the checks
  # start their own, privately. A policy-rc.d that answers 101 says so to
  # invoke-rc.d, and goes again afterwards unless it was there before.
  local own_policy= status=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    own_policy=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" ||
    status=$?
  [ -z "$own_policy" ] || rm -f /usr/sbin/policy-rc.d
  [ "$status" -eq 0 ] || fail "apt-get install failed ($status): ${missing[*]}"
}

project_version() {
  sed -n '/^project(schemehash/,/)/s/^ *VERSION \([0-9][0-9.]*\).*/\1/p' "$schemehash_root/CMakeLists.txt"
}

schemehash_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
