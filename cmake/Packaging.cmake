# The Debian package: `cpack -G DEB` in a build tree (scripts/build-deb does the whole job).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarnview developers <tarnview@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for compressed help databases in terminals")
set(CPACK_PACKAGE_DESCRIPTION "tarnview shows help databases one topic at a time in colour, with \
hotspots, searches, paste and print; tarnhelp inspects, searches, compiles and decompiles help files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the programs themselves; the font is read at run time for printing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wl-clipboard, xclip")
include(CPack)
