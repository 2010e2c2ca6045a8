# The Debian package (`make deb`, or `cpack -G DEB` in a build folder): everything `cmake --install` puts
# under the prefix, installed under /usr.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The QX Font Editor developers")
set(CPACK_PACKAGE_CONTACT "The QX Font Editor developers <dev@qxfonteditor.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fit a display target's fonts into its memory")
set(CPACK_PACKAGE_DESCRIPTION
  "QX Font Editor prepares the fonts of a display target's configuration so\n"
  "that they fit the target's memory and row layout. It imports a .qx\n"
  "configuration and its .fnt font data, finds the fonts that the texts use\n"
  "and the big ones, lets you choose which character groups each big font\n"
  "keeps, and writes a compacted pair beside the input.\n"
  "\n"
  "It comes as a window, qxfont-editor, and as a command-line twin, qxfont,\n"
  "that writes the same output byte for byte.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_QX_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripPackage.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://qxfonteditor.org/")
# The libraries the programs link come from dpkg-shlibdeps; the window's layout is made for Liberation Sans.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
