# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers (the
# posix thread model, which std::thread and Qt need).
#
# CONDORA_WINDOWS_PREFIX, when set, names the folder that holds the libraries
# built for Windows (Qt, SQLite, GoogleTest); find_package and find_library
# look there and in the MinGW sysroot, never in the Linux system folders.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CONDORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CONDORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CONDORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CONDORA_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${CONDORA_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${CONDORA_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT CONDORA_WINDOWS_PREFIX AND DEFINED ENV{CONDORA_WINDOWS_PREFIX})
  set(CONDORA_WINDOWS_PREFIX "$ENV{CONDORA_WINDOWS_PREFIX}")
endif()
# try_compile projects get a fresh cache: hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CONDORA_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${CONDORA_MINGW_TRIPLE})
if(CONDORA_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${CONDORA_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
