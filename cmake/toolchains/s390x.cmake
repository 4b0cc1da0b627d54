# Cross build for 64-bit big-endian IBM Z with Debian's cross compiler; the
# tests run under qemu's user-mode emulator with the cross C library's sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(SCHEMEHASH_S390X_SYSROOT /usr/s390x-linux-gnu)
# An absolute path: the tests start target programs through it with execve.
find_program(SCHEMEHASH_QEMU_S390X qemu-s390x REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SCHEMEHASH_QEMU_S390X} -L ${SCHEMEHASH_S390X_SYSROOT})

set(CMAKE_FIND_ROOT_PATH ${SCHEMEHASH_S390X_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
