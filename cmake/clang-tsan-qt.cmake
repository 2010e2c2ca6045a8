# The tool chain of the window's ThreadSanitizer build (the tsan-ui preset): clang, and the Qt that
# scripts/build-qt-tsan.sh builds from Debian's source with ThreadSanitizer into the user's cache, with the
# host's own Qt tools (moc, uic, rcc). QX_TSAN_QT names another one.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
if(NOT QX_TSAN_QT)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-qt-tsan.sh --path
    OUTPUT_VARIABLE QX_TSAN_QT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(QX_TSAN_QT "${QX_TSAN_QT}" CACHE PATH "The Qt built with ThreadSanitizer the window's tests are built with")
if(NOT EXISTS "${QX_TSAN_QT}/.complete")
  message(FATAL_ERROR "The window's ThreadSanitizer build needs the Qt that scripts/build-qt-tsan.sh builds "
    "into the user's cache (${QX_TSAN_QT}); it is not there yet: run the script (minutes, once a machine).")
endif()
list(APPEND CMAKE_PREFIX_PATH "${QX_TSAN_QT}")
set(QT_HOST_PATH /usr)
if(EXISTS /usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
