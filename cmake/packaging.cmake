# Installation and the Debian package: the two programs in bin/, their manual
# pages in share/man/man1 and the nightly-run examples in
# share/doc/tillkeep/examples. `cmake --build <dir> --target package` builds
# the .deb. The version everywhere is the project version.

include(GNUInstallDirs)

find_program(TILLKEEP_GZIP gzip)
set(TILLKEEP_MAN_BUILD_DIR ${CMAKE_BINARY_DIR}/man)
set(installed_pages)
set(built_pages)
foreach(page tillkeep.1 tillpost.1)
  # The page as it renders, with the version filled in; the tests read these.
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${TILLKEEP_MAN_BUILD_DIR}/${page} @ONLY)
  if(TILLKEEP_GZIP)
    # Debian installs its manual pages compressed, without a time stamp.
    add_custom_command(OUTPUT ${TILLKEEP_MAN_BUILD_DIR}/${page}.gz
      COMMAND ${TILLKEEP_GZIP} -9nc ${TILLKEEP_MAN_BUILD_DIR}/${page} > ${TILLKEEP_MAN_BUILD_DIR}/${page}.gz
      DEPENDS ${TILLKEEP_MAN_BUILD_DIR}/${page}
      VERBATIM)
    list(APPEND built_pages ${TILLKEEP_MAN_BUILD_DIR}/${page}.gz)
    list(APPEND installed_pages ${TILLKEEP_MAN_BUILD_DIR}/${page}.gz)
  else()
    list(APPEND installed_pages ${TILLKEEP_MAN_BUILD_DIR}/${page})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${built_pages})
install(FILES ${installed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES
    ${CMAKE_SOURCE_DIR}/contrib/tillkeep-maint.crontab
    ${CMAKE_SOURCE_DIR}/contrib/tillkeep-maint.service
    ${CMAKE_SOURCE_DIR}/contrib/tillkeep-maint.timer
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(TILLKEEP_PACKAGE_MAINTAINER "tillkeep maintainers <tillkeep@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tillkeep)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TILLKEEP_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION "tillkeep is the full-screen editor of the door's accounts (DEPOSIT.DAT),
limits (DEPOSIT.SEC) and configuration (DEPOSIT.CFG), and with DIR /MAINT
the unattended nightly clean-up; tillpost credits the minutes listed in
THEBANK.EXT to the accounts. Both read and write the door's files byte for
byte.")
include(CPack)
