# The Debian package, built by `make package` (tools/make-package): the
# programs, the font and everything above, for /usr. Its Depends come from
# dpkg-shlibdeps; unifont is needed only to build the font, so the package
# does not depend on it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_HZ_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip-notes.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HZ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Printing goes through the spooler's lp where there is no HZ_PRINTER.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups-client)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "write and print Chinese text with a 16 x 16 bitmap font
The hz suite edits and prints text in GB2312, the two-byte code of
simplified Chinese, drawing every Chinese character from one font file of
16 x 16 glyphs made from GNU Unifont.
.
 hzedit     a full-screen editor in a window, Chinese typed through the
            input method or picked from a strip of glyphs
 hzfont     a glyph editor for the font, in the terminal; exports it as
            BDF, PSF2, .hex, C or 94 x 94 and imports BDF, .hex, 94 x 94
 hzepson    prints a text on an Epson-compatible dot-matrix printer
 hzpcl      prints a text on a PCL laser printer
 hztext     renders a text as text art of block characters
 hzescpos   prints a text on a 58 or 80 mm ESC/POS thermal receipt printer
 hzpage     shows the pages of the printers' output as PDF or PNG
.
The font, the man pages, and a desktop entry and icons for the editor come
with the programs.")

include(CPack)
