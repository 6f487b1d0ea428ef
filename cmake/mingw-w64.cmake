# Cross build for 64-bit Windows with Debian's mingw-w64 compilers:
#
#   cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake
#
# CTest runs the Windows test programs under wine (through wine-run, next to
# this file), each build with a wine prefix of its own inside the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The compilers of the POSIX thread model: GoogleTest needs std::mutex,
# which GCC 12 gives Windows only with that model.
set(ESE1_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ESE1_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ESE1_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ESE1_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ESE1_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime is linked in, so ese1.exe runs without the compiler's DLLs
# next to it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# No GoogleTest is installed for the target; the tests build it from the
# sources Debian's googletest package puts here.
if(NOT ESE1_GOOGLETEST_SOURCE_DIR AND EXISTS /usr/src/googletest/CMakeLists.txt)
  set(ESE1_GOOGLETEST_SOURCE_DIR /usr/src/googletest)
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix ${CMAKE_CURRENT_LIST_DIR}/wine-run)
