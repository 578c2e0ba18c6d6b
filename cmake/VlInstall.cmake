# Install rules: `cmake --install` and the Debian package (cmake/VlPackage.cmake) both use them.
#
# Components: "runtime" (programs, library, desktop files, icons, metadata), "devel" (the
# library's header and its unversioned link name), and "ocrdata", left out of a plain install:
# a copy of the system's French recognition data for a tree that must work without it.

# vl_install_programs(DESTINATION <dir> TARGETS <target>...)
# Installs executables into <dir> (relative to the prefix) with a run path that finds the
# project's shared libraries from wherever the installed tree lies. A helper program is added
# with one more call, e.g. DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vellumio.
function(vl_install_programs)
    cmake_parse_arguments(ARG "" "DESTINATION" "TARGETS" ${ARGN})
    file(RELATIVE_PATH to_libdir "${CMAKE_INSTALL_PREFIX}/${ARG_DESTINATION}" "${CMAKE_INSTALL_FULL_LIBDIR}")
    set_target_properties(${ARG_TARGETS} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
    install(TARGETS ${ARG_TARGETS} RUNTIME DESTINATION ${ARG_DESTINATION} COMPONENT runtime)
endfunction()

vl_install_programs(DESTINATION ${CMAKE_INSTALL_BINDIR} TARGETS vellumio vellumio-cli)
# The library renders PDF pages in this helper, which it looks for in libexec/vellumio.
vl_install_programs(DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vellumio TARGETS vellumio-pdf-render)
# vellumio-cli loads its commands' modules from libexec/vellumio; they find vlcnv in the libdir.
file(RELATIVE_PATH vl_cli_modules_to_libdir "${CMAKE_INSTALL_FULL_LIBEXECDIR}/vellumio" "${CMAKE_INSTALL_FULL_LIBDIR}")
set_target_properties(vellumio-cli-commands vellumio-cli-render vellumio-cli-ocr PROPERTIES
    INSTALL_RPATH "$ORIGIN/${vl_cli_modules_to_libdir}")
install(TARGETS vellumio-cli-commands vellumio-cli-render vellumio-cli-ocr
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vellumio COMPONENT runtime)

# The PDF page library: a C interface of one function. Its ABI version is the SONAME's number.
set_target_properties(vlcnv PROPERTIES
    VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}
    SOVERSION ${PROJECT_VERSION_MAJOR})
install(TARGETS vlcnv
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT devel)
install(FILES ${PROJECT_SOURCE_DIR}/src/convlib/vlcnv.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel)

# The program reads French recognition data from ${VL_DATA_DIR}/tessdata before the system's
# folders (see src/core/ocr). A plain install leaves that folder out: the system data (Debian's
# tesseract-ocr-fra) is found. `cmake --install <build> --component ocrdata` copies the data
# found here at configure time into it.
find_file(VL_SYSTEM_FRENCH_OCR_DATA fra.traineddata
    PATHS /usr/share/tesseract-ocr/5/tessdata /usr/share/tesseract-ocr/4.00/tessdata /usr/share/tessdata
          /usr/local/share/tessdata
    NO_DEFAULT_PATH)
if(VL_SYSTEM_FRENCH_OCR_DATA)
    install(FILES ${VL_SYSTEM_FRENCH_OCR_DATA} DESTINATION ${VL_DATA_DIR}/tessdata COMPONENT ocrdata EXCLUDE_FROM_ALL)
endif()

add_subdirectory(data)
