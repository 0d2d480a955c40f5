# Cross-builds the Windows x86-64 program with clang (Debian: clang) for MinGW-w64, on the
# headers, C runtime and libstdc++ of MinGW-w64's GCC (Debian: g++-mingw-w64-x86-64-posix),
# linked by LLVM's linker (Debian: lld), which, unlike GNU ld, takes clang's and GCC's
# copies of one type's name without a warning; what it builds runs under Wine, as with
# cmake/mingw-w64-x86_64.cmake.
# A second compiler keeps code that only GCC accepts out of the Windows build.
#
# clang finds GCC's files in <sysroot>/lib/gcc/x86_64-w64-mingw32/<version>, where the
# version must be a number; Debian's folder is named 12-posix. So the build gets a small
# sysroot of its own: links to that folder and to MinGW-w64's headers and libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
file(GLOB mingw_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${mingw_triple}/*-posix)
if(NOT mingw_gcc_dirs)
  message(FATAL_ERROR "No /usr/lib/gcc/${mingw_triple}/*-posix (Debian: apt-get install g++-mingw-w64-x86-64-posix)")
endif()
list(SORT mingw_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET mingw_gcc_dirs 0 mingw_gcc_dir)
get_filename_component(mingw_gcc_version ${mingw_gcc_dir} NAME)
string(REGEX REPLACE "-posix$" "" mingw_gcc_version ${mingw_gcc_version})

set(mingw_sysroot ${CMAKE_BINARY_DIR}/clang-mingw-sysroot)
file(MAKE_DIRECTORY ${mingw_sysroot}/lib/gcc/${mingw_triple})
file(CREATE_LINK ${mingw_gcc_dir} ${mingw_sysroot}/lib/gcc/${mingw_triple}/${mingw_gcc_version} SYMBOLIC)
file(CREATE_LINK /usr/${mingw_triple} ${mingw_sysroot}/${mingw_triple} SYMBOLIC)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${mingw_triple})
set(CMAKE_CXX_COMPILER_TARGET ${mingw_triple})
set(CMAKE_SYSROOT ${mingw_sysroot})
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC's -posix runtime brings its threads (std::mutex, for GoogleTest) through winpthreads,
# which clang links only when asked.
set(CMAKE_CXX_FLAGS_INIT -pthread)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -pthread -fuse-ld=lld")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
