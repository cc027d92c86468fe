# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
# The tests run through wine (tools/wine-run.sh), which keeps its own prefix
# in the build directory.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARV_MINGW_PREFIX x86_64-w64-mingw32)
# The POSIX thread model: GoogleTest and std::thread need it with gcc 12.
find_program(CMAKE_CXX_COMPILER NAMES ${TARV_MINGW_PREFIX}-g++-posix ${TARV_MINGW_PREFIX}-g++)
find_program(CMAKE_C_COMPILER NAMES ${TARV_MINGW_PREFIX}-gcc-posix ${TARV_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${TARV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
