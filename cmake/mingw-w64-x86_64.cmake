# Cross-builds the command-line tools for 64-bit Windows with Debian's
# mingw-w64 (g++-mingw-w64-x86-64-posix: std::thread and friends work).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The .exe files carry the compiler's runtime, so they run without its DLLs
# (on Windows as under wine).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run under wine for the tests.
find_program(VORNEL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VORNEL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORNEL_WINE64})
endif()

# nlohmann-json is header-only and the same for every target: its folder
# under the host's /usr/include is all the cross build takes from there.
set(VORNEL_JSON_INCLUDE_DIR /usr/include)
