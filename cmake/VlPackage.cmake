# The Debian package, built by CPack from the install rules (cmake/VlInstall.cmake):
#   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-rel && (cd build-rel && cpack -G DEB)
# scripts/check-package does this, installs the package and starts the program from it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumio)
set(CPACK_PACKAGE_VENDOR "Vellumio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vellumio <contact@vellumio.fr>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scan, correct and recognise paper documents (French interface)")
set(CPACK_PACKAGE_DESCRIPTION
    "Vellumio drives a scanner and opens every page it acquires as a document in a tab of one
window, where it can be corrected, exported as PDF, BMP, JPEG, PNG or TIFF, printed, mailed,
or have its French text recognised. Also vellumio-cli, a batch tool, and libvlcnv, which
renders a page of a PDF file into a bitmap.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.vellumio.fr/")
# Libraries the programs link: found by dpkg-shlibdeps (Qt, QtPdf, SANE, Tesseract, libjpeg-turbo,
# libtiff, libpng...). The package's own library is given to it through its shlibs file.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# What is loaded or read at run time and so invisible to dpkg-shlibdeps: SANE (opened when
# scanning starts, with its backends), the French recognition data, Qt's SVG plugins (the icons),
# its TIFF reader (qt6-image-formats-plugins), Qt's own French strings, and xdg-open/xdg-email
# (documents opened, mail). Qt's X11 window-system plugin comes with libqt6gui6, which the
# programs link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsane1, tesseract-ocr-fra, libqt6svg6, qt6-image-formats-plugins, qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sane-airscan, libreoffice-writer")

include(CPack)
