# The Debian package, `make package` (or the build's `package` target): what `cmake --install`
# puts under /usr, with the copyright file, changelog and manual page Debian asks of a package,
# its libraries' packages found by dpkg-shlibdeps, and polkit for the superadmin check. It has no
# maintainer scripts, so removing it never touches a workshop's data folder.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(KORVA_PACKAGE_MAINTAINER "tornexa <korva@tornexa.com>" CACHE STRING
  "Maintainer field of the Debian package: the publisher's name and mail address")

# Debian orders "0.2.0~beta.1" before "0.2.0"; a hyphen would start a Debian revision.
string(REPLACE "-" "~" KORVA_DEBIAN_VERSION "${KORVA_VERSION}")
# The changelog's date is the configure time's, fixed by SOURCE_DATE_EPOCH when set.
string(TIMESTAMP KORVA_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(korva_package_docs ${CMAKE_BINARY_DIR}/debian-package)
configure_file(${CMAKE_SOURCE_DIR}/config/debian/changelog.in ${korva_package_docs}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/config/debian/korva.1 ${korva_package_docs}/korva.1 COPYONLY)
# gzip -n: no name or time in the header, so the same text makes the same bytes.
execute_process(COMMAND gzip -9nf ${korva_package_docs}/changelog ${korva_package_docs}/korva.1
  RESULT_VARIABLE korva_gzip_failed)
if(korva_gzip_failed)
  message(FATAL_ERROR "gzip could not compress the package's changelog and manual page")
endif()
# Only the package carries them: `cmake --install` alone installs what it always did.
install(FILES ${CMAKE_SOURCE_DIR}/config/debian/copyright ${korva_package_docs}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${korva_package_docs}/korva.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)

set(KORVA_PACKAGE_SUMMARY "cutting plans for sheet material")
set(KORVA_PACKAGE_DESCRIPTION [[
Korva plans the cutting of sheet material for workshops: walls and floors
panelized so that butt joints fall on studs or joists, pieces packed onto
plates and offcuts as guillotine or free-cut layouts, with labels, reports
and cutting files.

It keeps the workshop's materials, plates, offcuts, customers and jobs in one
encrypted workspace file, shared between stations over a LAN host or a shared
folder.]])
if(KORVA_DEVELOPMENT_CONTAINER_KEYS)
  string(APPEND KORVA_PACKAGE_DESCRIPTION [[


This package was built with the public development container keys of
Korva's repository: anyone can open the workspace files it seals. A publisher
builds with keys of their own (KORVA_CONTAINER_KEYS_FILE).]])
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korva)
set(CPACK_PACKAGE_VERSION ${KORVA_DEBIAN_VERSION})
set(CPACK_PACKAGE_CONTACT "${KORVA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package of the program's files and the package's own documents.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
if(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME)
  set(CPACK_COMPONENTS_ALL ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME} debian)
else()
  set(CPACK_COMPONENTS_ALL Unspecified debian)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME korva)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${KORVA_PACKAGE_SUMMARY}\n${KORVA_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pkcheck and pkttyagent: the superadmin check asks polkit.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "polkitd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
