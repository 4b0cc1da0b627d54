# 32-bit x86 with the host's g++ and Debian's g++-12-multilib. The multilib
# package lacks the kernel's <asm/...> headers for i386; the x86_64 ones serve,
# found through a link in the build tree searched after everything else.
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(_m32_include "${CMAKE_BINARY_DIR}/m32-include")
if(NOT EXISTS "${_m32_include}/asm")
  file(MAKE_DIRECTORY "${_m32_include}")
  file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm "${_m32_include}/asm" SYMBOLIC)
endif()
set(CMAKE_CXX_FLAGS_INIT "-m32 -idirafter ${_m32_include}")
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
