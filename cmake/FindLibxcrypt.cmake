# The system's crypt library, libxcrypt (Debian: libcrypt-dev): crypt_rn from
# <crypt.h>, the oracle of the crypt tests and benchmarks; never linked into
# the library or the programs.
#
# Defines Libxcrypt_FOUND and the imported target Libxcrypt::Libxcrypt.
# CMAKE_DISABLE_FIND_PACKAGE_Libxcrypt turns the search off, as the builds
# for other targets do.

find_path(Libxcrypt_INCLUDE_DIR crypt.h)
find_library(Libxcrypt_LIBRARY crypt)
if(Libxcrypt_INCLUDE_DIR AND Libxcrypt_LIBRARY)
  include(CheckSymbolExists)
  include(CMakePushCheckState)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_INCLUDES "${Libxcrypt_INCLUDE_DIR}")
  set(CMAKE_REQUIRED_LIBRARIES "${Libxcrypt_LIBRARY}")
  set(CMAKE_REQUIRED_QUIET ON)
  check_symbol_exists(crypt_rn crypt.h Libxcrypt_HAS_CRYPT_RN)
  cmake_pop_check_state()
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Libxcrypt
  REQUIRED_VARS Libxcrypt_LIBRARY Libxcrypt_INCLUDE_DIR Libxcrypt_HAS_CRYPT_RN)

if(Libxcrypt_FOUND AND NOT TARGET Libxcrypt::Libxcrypt)
  add_library(Libxcrypt::Libxcrypt UNKNOWN IMPORTED)
  set_target_properties(Libxcrypt::Libxcrypt PROPERTIES
    IMPORTED_LOCATION "${Libxcrypt_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Libxcrypt_INCLUDE_DIR}")
endif()
mark_as_advanced(Libxcrypt_INCLUDE_DIR Libxcrypt_LIBRARY)
