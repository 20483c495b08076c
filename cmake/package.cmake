# The Debian package: `cpack -G DEB` in a release tree gives
# radaruv-ruro_<version>_amd64.deb, installed under /usr. It carries no maintainer
# scripts: the user's data in ~/.config/radaruv-ruro is never the package's to touch,
# and Debian's triggers refresh the menu and the icon cache.

include(GNUInstallDirs)
set(deb_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/radaruv-ruro)
set(deb_maintainer "radaruv Ruro developers <ruro@radaruv.invalid>")

# Debian wants the changelog compressed with gzip -9n: no name or time stamp in
# it, so the same source gives the same package.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(deb_changelog ${CMAKE_CURRENT_BINARY_DIR}/deb/changelog)
configure_file(${PROJECT_SOURCE_DIR}/desktop/changelog ${deb_changelog} @ONLY)
add_custom_command(
  OUTPUT ${deb_changelog}.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${deb_changelog}
  DEPENDS ${deb_changelog}
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(deb_changelog ALL DEPENDS ${deb_changelog}.gz)

install(FILES ${PROJECT_SOURCE_DIR}/desktop/copyright ${deb_changelog}.gz DESTINATION ${deb_doc_dir})

# The staging tree takes the directory modes of whoever runs cpack (umask 077 gives
# 0700, which dpkg would install as is); Debian wants 0755 directories, 0644 files
# and only the program executable.
set(deb_permissions_script ${CMAKE_CURRENT_BINARY_DIR}/deb/permissions.cmake)
file(WRITE ${deb_permissions_script} [=[
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_SYMLINK "${entry}")
    continue()
  elseif(IS_DIRECTORY "${entry}" OR entry MATCHES "/usr/bin/[^/]+$")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
]=])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME radaruv-ruro)
set(CPACK_PACKAGE_VENDOR radaruv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${deb_maintainer}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${deb_permissions_script})
# Only the binary package: the sources are in git.
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "end-of-term results and report cards for basic schools")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
radaruv Ruro produces the end-of-term results of a basic school in Ghana
(kindergarten, primary and JHS). Teachers' scores and attendance come in
from CSV sheets or Excel workbooks; the program works out each class's
results with positions, grades and a BECE-style aggregate, prints report
cards and the order of merit as PDF, and promotes pupils at the end of the
year.

The school's data stays on the computer, in the user's
~/.config/radaruv-ruro folder.]=])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# About a quarter smaller than CPack's default gzip.
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${deb_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
