# Cross-builds everything, the window included, for 64-bit ARM Linux
# (Raspberry Pi OS 64-bit, Debian arm64) with Debian's multiarch: the arm64
# libraries live under /usr/lib/aarch64-linux-gnu beside the amd64 ones, so the
# root is / and not a separate sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# GCC notes an ABI change of GCC 9 on every std::pair of doubles; nothing here
# links code built by an older compiler.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "")

# moc, uic and rcc are host programs: they come from the amd64 Qt packages.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# Programs built here run under qemu-user for the tests, with multiarch's
# arm64 loader and C library (libc6:arm64, under /), the ones the arm64 Qt
# was built against. The cross toolchain's own copy in /usr/aarch64-linux-gnu
# is a different glibc build: its loader with multiarch's libc.so.6 hangs in
# the first pthread_create.
find_program(VORNEL_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH)
if(VORNEL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORNEL_QEMU_AARCH64} -L /)
endif()

set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
