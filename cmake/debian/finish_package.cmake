# CPack runs this after it has installed the project into its staging folder
# and before it builds the .debs from that folder (CPACK_PRE_BUILD_SCRIPTS),
# one folder a component (CPACK_SCHEMEHASH_PACKAGES: component=package). It
# turns each plain install tree into what Debian policy asks of a package:
#
#   /usr/share/man/man*/*.N             compressed, gzip -9n (policy 12.1)
#   /usr/share/doc/<package>/copyright  the licence, in the machine-readable
#                                       format (DEP-5, copyright-format 1.0)
#   /usr/share/doc/<package>/changelog.gz   cmake/debian/changelog, gzip -9n
#                                       (policy 12.7; a native package)
#
# gzip -n leaves the name and time stamp out of the header, so that the same
# sources give the same package. Plain `cmake --install` trees stay as they
# are.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(_debian "${CPACK_SCHEMEHASH_SOURCE_DIR}/cmake/debian")

function(_schemehash_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "gzip -9nf ${file} failed: ${_status}")
  endif()
endfunction()

# copyright: the holder and the text of LICENSE, the text indented by one
# blank and its empty lines written " .", as the format has it. Debian names
# this licence (the MIT licence in its common form) Expat.
file(READ "${CPACK_SCHEMEHASH_SOURCE_DIR}/LICENSE" _license)
if(NOT _license MATCHES "Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE names no copyright holder")
endif()
set(_holder "${CMAKE_MATCH_1}")
string(FIND "${_license}" "Permission is hereby granted" _at)
if(_at LESS 0)
  message(FATAL_ERROR "LICENSE does not hold the MIT licence's text")
endif()
string(SUBSTRING "${_license}" ${_at} -1 _text)
string(STRIP "${_text}" _text)
string(REPLACE "\n\n" "\n.\n" _text "${_text}")
string(REPLACE "\n" "\n " _text "${_text}")

# changelog.gz: its newest entry must be this very version.
file(STRINGS "${_debian}/changelog" _first LIMIT_COUNT 1)
if(NOT _first MATCHES "^${CPACK_PACKAGE_NAME} \\(([^)]+)\\) ")
  message(FATAL_ERROR "cmake/debian/changelog does not begin with an entry of ${CPACK_PACKAGE_NAME}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "cmake/debian/changelog begins with version ${CMAKE_MATCH_1}, "
    "the package is ${CPACK_PACKAGE_VERSION}: add an entry for it")
endif()

foreach(_pair IN LISTS CPACK_SCHEMEHASH_PACKAGES)
  string(REPLACE "=" ";" _pair "${_pair}")
  list(GET _pair 0 _component)
  list(GET _pair 1 _package)
  set(_stage "${CPACK_TEMPORARY_DIRECTORY}/${_component}")
  set(_doc "${_stage}/usr/share/doc/${_package}")

  # Manual pages, wherever the install put them under the staging folder:
  # the programs' package has them all.
  file(GLOB_RECURSE _pages LIST_DIRECTORIES false "${_stage}/*/share/man/man[1-9]/*.[1-9]")
  if(NOT _pages AND _package STREQUAL CPACK_PACKAGE_NAME)
    message(FATAL_ERROR "no manual pages under ${_stage}")
  endif()
  foreach(_page IN LISTS _pages)
    _schemehash_gzip("${_page}")
  endforeach()

  file(MAKE_DIRECTORY "${_doc}")
  file(WRITE "${_doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${_holder}
License: Expat

License: Expat
 ${_text}
")
  file(COPY_FILE "${_debian}/changelog" "${_doc}/changelog")
  _schemehash_gzip("${_doc}/changelog")

  file(GLOB_RECURSE _written LIST_DIRECTORIES false "${_doc}/*")
  file(CHMOD ${_written} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(CHMOD "${_doc}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endforeach()
