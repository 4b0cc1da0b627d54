# Debian packages of everything the install rules install:
#
#   cmake --workflow --preset package      (or: cd build/release && cpack -G DEB)
#
# gives build/release/schemehash_<version>_<arch>.deb (the programs, the
# library, its headers and manual pages) and, where the Python module is
# built, build/release/python3-schemehash_<version>_<arch>.deb, which
# lintian passes (the README's section on the package says which warning
# remains, and why).

set(SCHEMEHASH_PACKAGE_MAINTAINER "schemehash maintainers <maintainers@schemehash.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")

# Values reach the package exactly as written here, quotes included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME schemehash)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "schemehash")
set(CPACK_PACKAGE_CONTACT "${SCHEMEHASH_PACKAGE_MAINTAINER}")
# Each package's Description is its summary line and the text below it
# (CPACK_DEBIAN_<component>_DESCRIPTION). CPack puts its own summary before
# every package's text unless that summary is CPack's default one, which is
# therefore what it is given here.
set(SCHEMEHASH_PACKAGE_SUMMARY "print unsalted password-scheme hashes for password stores")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_DESCRIPTION [=[
schemehash PASSWORD prints the four lines "{MD4}", "{MD5}", "{RMD160}" and
"{SHA}", each followed by the Base64 of the raw digest of the password, in the
form that LDAP directories, htpasswd files and mail servers accept as stored
passwords. The schemes are unsalted and fast: use them where a store asks for
them. schemehash-verify STORED checks a password, read from standard input,
against such a line or a salted {SSHA} or {SMD5} value, schemehash-make
makes stored values of a password read from standard input, salted from the
kernel's random source, and schemehash-audit reports which values of LDIF,
shadow, htpasswd and mail-server password files are weak under a policy,
without printing a hash. The package also holds the static C++20 library
behind the programs, its headers, a CMake package (find_package(schemehash))
and a pkg-config file.]=])

# The licence: MIT, in LICENSE. CPack's generic place for it (shown by the
# installers that ask for consent); the .deb carries it as
# /usr/share/doc/schemehash/copyright, written by the script below.
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")

# Debian policy: programs stripped of their symbol tables (the static
# library keeps its symbols: the install rules only strip executables), man
# pages compressed, the copyright file and a changelog in
# /usr/share/doc/schemehash. The script does the last three on CPack's
# staging folder, so the plain install trees are unchanged.
set(CPACK_STRIP_FILES ON)
set(CPACK_SCHEMEHASH_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/debian/finish_package.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SCHEMEHASH_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The architecture the compiler builds for, which is not the host's in a
# cross or -m32 build: CPack would take the host's. Known multiarch triplets
# name it; otherwise (a native build) dpkg says.
set(_schemehash_deb_archs
  x86_64-linux-gnu amd64
  i386-linux-gnu i386
  aarch64-linux-gnu arm64
  arm-linux-gnueabihf armhf
  s390x-linux-gnu s390x
  powerpc64le-linux-gnu ppc64el
  riscv64-linux-gnu riscv64)
set(_schemehash_target_arch "")
list(FIND _schemehash_deb_archs "${CMAKE_LIBRARY_ARCHITECTURE}" _index)
if(_index GREATER_EQUAL 0)
  math(EXPR _index "${_index} + 1")
  list(GET _schemehash_deb_archs ${_index} _schemehash_target_arch)
endif()

set(_schemehash_host_arch "")
find_program(SCHEMEHASH_DPKG dpkg)
if(SCHEMEHASH_DPKG)
  execute_process(COMMAND "${SCHEMEHASH_DPKG}" --print-architecture
    OUTPUT_VARIABLE _schemehash_host_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()

if(_schemehash_target_arch)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${_schemehash_target_arch}")
elseif(_schemehash_host_arch AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${_schemehash_host_arch}")
elseif(CMAKE_CROSSCOMPILING)
  message(WARNING "No Debian architecture known for '${CMAKE_LIBRARY_ARCHITECTURE}': "
    "set CPACK_DEBIAN_PACKAGE_ARCHITECTURE before packaging this cross build")
endif()

# dpkg-shlibdeps reads the program's shared-library needs from the host's
# package database, which holds nothing for another architecture: it is used
# for native builds only. The others name the one library the program needs
# (readelf -d lists libc.so.6 alone: nothing of libstdc++ is left to link).
find_program(SCHEMEHASH_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SCHEMEHASH_DPKG_SHLIBDEPS AND NOT CMAKE_CROSSCOMPILING
   AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL _schemehash_host_arch)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  if(SCHEMEHASH_HAVE_LIBIDN)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libidn12")
  endif()
endif()
# Built with SASLprep, the programs need GNU libidn's shared library
# (libidn12, which dpkg-shlibdeps finds), and a program that links the
# static library needs its development files as well.
if(SCHEMEHASH_HAVE_LIBIDN)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libidn-dev")
endif()

# One package a component: schemehash (the default component of the install
# rules) and python3-schemehash (python/CMakeLists.txt's), which installs
# the module where Debian's python3 finds it and needs that python3.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL schemehash)
set(CPACK_DEBIAN_SCHEMEHASH_PACKAGE_NAME schemehash)
set(CPACK_DEBIAN_SCHEMEHASH_DESCRIPTION
  "${SCHEMEHASH_PACKAGE_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_SCHEMEHASH_PACKAGES "schemehash=schemehash")
if(TARGET schemehash_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  list(APPEND CPACK_SCHEMEHASH_PACKAGES "python=python3-schemehash")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-schemehash)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION [=[make and check password-store values from Python
The schemehash module makes and checks the stored password values of
directory, mail and web servers, shadow files, databases and Python's
passlib: {SSHA}, $6$, bcrypt, Argon2, yescrypt, scrypt, PBKDF2 in every
layout, SCRAM and more, exact against the reference implementations. It
releases the GIL while it hashes, makes many values at once on every core,
and has a CryptContext that takes passlib's handler names and settings.]=])
  # The interpreter the module was built for, that minor version alone.
  set(_py "${SCHEMEHASH_PYTHON_VERSION_MAJOR}")
  math(EXPR _py_next "${SCHEMEHASH_PYTHON_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${_py}.${SCHEMEHASH_PYTHON_VERSION_MINOR}~), python3 (<< ${_py}.${_py_next})")
  if(NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ", ${CPACK_DEBIAN_PACKAGE_DEPENDS}, libstdc++6")
  endif()
endif()

include(CPack)
