# GNU libidn (Debian: libidn-dev): stringprep from <stringprep.h>, whose
# SASLprep profile prepares SCRAM passwords (schemehash/codec/saslprep.cpp).
#
# Defines Libidn_FOUND and the imported target Libidn::Libidn.

find_path(Libidn_INCLUDE_DIR stringprep.h)
find_library(Libidn_LIBRARY idn)
if(Libidn_INCLUDE_DIR AND Libidn_LIBRARY)
  include(CheckSymbolExists)
  include(CMakePushCheckState)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_INCLUDES "${Libidn_INCLUDE_DIR}")
  set(CMAKE_REQUIRED_LIBRARIES "${Libidn_LIBRARY}")
  set(CMAKE_REQUIRED_QUIET ON)
  check_symbol_exists(stringprep_4i stringprep.h Libidn_HAS_STRINGPREP_4I)
  cmake_pop_check_state()
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Libidn
  REQUIRED_VARS Libidn_LIBRARY Libidn_INCLUDE_DIR Libidn_HAS_STRINGPREP_4I)

if(Libidn_FOUND AND NOT TARGET Libidn::Libidn)
  add_library(Libidn::Libidn UNKNOWN IMPORTED)
  set_target_properties(Libidn::Libidn PROPERTIES
    IMPORTED_LOCATION "${Libidn_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Libidn_INCLUDE_DIR}")
endif()
mark_as_advanced(Libidn_INCLUDE_DIR Libidn_LIBRARY)
