# Install rules: the program, the static library with every public header,
# a CMake package for find_package(schemehash), a pkg-config file and the
# manual page. Nothing installed refers back to the source or build tree.
#
#   cmake --install build/release --prefix /opt/schemehash
#
# installs
#   bin/schemehash, bin/schemehash-verify, bin/schemehash-make, bin/schemehash-audit
#   <libdir>/libschemehash.a
#   include/schemehash/**.hpp
#   <libdir>/cmake/schemehash/schemehash{Config,ConfigVersion,Targets*}.cmake
#   <libdir>/pkgconfig/schemehash.pc
#   share/man/man1/schemehash.1, schemehash-verify.1, schemehash-make.1,
#   schemehash-audit.1

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Off when schemehash is added to another project with add_subdirectory or
# FetchContent: that project decides what it installs.
option(SCHEMEHASH_INSTALL "Generate the install rules and the package configuration" ${PROJECT_IS_TOP_LEVEL})
if(NOT SCHEMEHASH_INSTALL)
  return()
endif()

# Everything below is the schemehash package's; the Python module's rules
# (python/CMakeLists.txt) name their own component, python3-schemehash's.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME schemehash)

set(SCHEMEHASH_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/schemehash"
  CACHE STRING "Where the CMake package files go, relative to the prefix")

install(TARGETS schemehash_cli schemehash_verify_cli schemehash_make_cli schemehash_audit_cli
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

install(TARGETS schemehash
  EXPORT schemehashTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")

# Every public header, the subfolders kept, so that <schemehash/digest/md5.hpp>
# resolves against the installed include root just as against the sources;
# headers added later are picked up without touching this file. The detail
# folders (schemehash/detail/, the internals several modules share: byte
# order, barriers, kernel choice; and each subsystem's own, such as
# schemehash/digest/detail/) are not installed: no public header includes
# one.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/schemehash/"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/schemehash"
  FILES_MATCHING PATTERN "*.hpp"
  PATTERN "detail" EXCLUDE)

install(EXPORT schemehashTargets
  NAMESPACE schemehash::
  DESTINATION "${SCHEMEHASH_INSTALL_CMAKEDIR}")

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/schemehashConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/schemehashConfig.cmake"
  INSTALL_DESTINATION "${SCHEMEHASH_INSTALL_CMAKEDIR}")

# Semantic versioning: from 1.0 on, a release keeps the interface of its
# major version, so any 1.y satisfies a request for 1.x with x <= y. Before
# 1.0 each minor release may change the interface, so a request for 0.1 takes
# 0.1.z only. The file also rejects a library built for another pointer size.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(_schemehash_compatibility SameMinorVersion)
else()
  set(_schemehash_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/schemehashConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY ${_schemehash_compatibility})

install(FILES
  "${PROJECT_BINARY_DIR}/schemehashConfig.cmake"
  "${PROJECT_BINARY_DIR}/schemehashConfigVersion.cmake"
  DESTINATION "${SCHEMEHASH_INSTALL_CMAKEDIR}")
# The config finds libidn with the same module the build found it with.
if(SCHEMEHASH_HAVE_LIBIDN)
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/FindLibidn.cmake"
    DESTINATION "${SCHEMEHASH_INSTALL_CMAKEDIR}")
endif()

# pkg-config. Its prefix must be the one the tree is installed to, which
# `cmake --install --prefix` may choose after configuration: the directories
# are filled in now, the prefix when the install runs. Directories given as
# absolute paths are kept as they are.
foreach(_dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(SCHEMEHASH_PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(SCHEMEHASH_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
set(SCHEMEHASH_PC_PREFIX "@_schemehash_pc_prefix@")
# The library is static: what it links goes into every consumer's link, so
# libidn (SASLprep, where it was built with it) stands in Libs itself.
set(SCHEMEHASH_PC_LIBS "")
if(SCHEMEHASH_HAVE_LIBIDN)
  set(SCHEMEHASH_PC_LIBS " -lidn")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/schemehash.pc.in"
  "${PROJECT_BINARY_DIR}/schemehash.pc.prefixless" @ONLY)
install(CODE "
  get_filename_component(_schemehash_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  configure_file(\"${PROJECT_BINARY_DIR}/schemehash.pc.prefixless\"
    \"${PROJECT_BINARY_DIR}/schemehash.pc\" @ONLY)")
install(FILES "${PROJECT_BINARY_DIR}/schemehash.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

install(FILES "${PROJECT_SOURCE_DIR}/doc/schemehash.1" "${PROJECT_SOURCE_DIR}/doc/schemehash-verify.1"
  "${PROJECT_SOURCE_DIR}/doc/schemehash-make.1" "${PROJECT_SOURCE_DIR}/doc/schemehash-audit.1"
  DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

include("${CMAKE_CURRENT_LIST_DIR}/package.cmake")
