# Cross-building for 64-bit Windows with the distribution's MinGW-w64 (the POSIX thread model, for
# std::thread): `cmake --preset windows`, or `make windows`.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Headers and libraries come from the MinGW-w64 tree only: never Linux's /usr/include. The header-only
# libraries are copied to a folder of their own (cmake/HeaderOnlyLibraries.cmake).
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs are run under Wine; their cases are listed when ctest runs, not while building.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The window's Qt: the static Qt for Windows that scripts/build-qt-windows.sh builds from Debian's source
# into the user's cache (`make windows` and `scripts/deps.sh windows` run it), with the host's own Qt
# tools (moc, uic, rcc). QX_WINDOWS_QT names another one.
if(NOT QX_WINDOWS_QT)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-qt-windows.sh --path
    OUTPUT_VARIABLE QX_WINDOWS_QT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(QX_WINDOWS_QT "${QX_WINDOWS_QT}" CACHE PATH "The static Qt for Windows the window is built with")
if(QX_WINDOWS_QT AND EXISTS "${QX_WINDOWS_QT}/.complete")
  list(APPEND CMAKE_FIND_ROOT_PATH "${QX_WINDOWS_QT}")
  list(APPEND CMAKE_PREFIX_PATH "${QX_WINDOWS_QT}")
  set(QT_HOST_PATH /usr)
  if(EXISTS /usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  endif()
endif()
