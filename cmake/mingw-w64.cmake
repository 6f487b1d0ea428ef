# Cross build for 64-bit Windows with Debian's mingw-w64 compilers:
#
#   cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake
#
# Only the toolchain is set here. What the project does with it (the C++
# runtime linked in, the tests under wine, GoogleTest from its sources) is
# in the CMake files of the project.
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
