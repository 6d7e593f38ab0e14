# Cross-building korvand.exe for 64-bit Windows with the mingw-w64 compilers of the
# system's packages (the -posix ones, whose threads the tests' GoogleTest needs):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Everything is linked statically, so korvand.exe needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVAND_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVAND_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVAND_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVAND_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVAND_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The tests run under Wine on Linux.
find_program(KORVAND_WINE NAMES wine wine64)
if(KORVAND_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVAND_WINE})
endif()
