# Installation and the Debian package: the two programs in bin/, their manual
# pages in share/man/man1, the documents of docs/ in share/doc/tillkeep and
# the nightly-run examples in share/doc/tillkeep/examples.
# `cmake --build <dir> --target package` builds the .deb. The version
# everywhere is the project version.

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
    ${CMAKE_SOURCE_DIR}/contrib/tillpost.path
    ${CMAKE_SOURCE_DIR}/contrib/tillpost.service
    ${CMAKE_SOURCE_DIR}/contrib/tillkeep.logrotate
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The documents the manual pages point to (docs/*.md), beside the examples.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")

# What Debian asks of every package's documentation: the changelog (kept by
# hand in cmake/changelog, one entry per version) and the copyright file,
# made from LICENSE in Debian's machine-readable form.
set(TILLKEEP_PACKAGE_DOC_DIR ${CMAKE_BINARY_DIR}/package-doc)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence_text)
string(REGEX REPLACE "^MIT License\n\n" "" licence_text "${licence_text}")
string(REGEX MATCH "^[^\n]*" licence_holder "${licence_text}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" licence_holder "${licence_holder}")
string(REGEX REPLACE "^[^\n]*\n\n" "" licence_text "${licence_text}")
string(STRIP "${licence_text}" licence_text)
# A copyright file's license text: each line indented, an empty line as " .".
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
file(WRITE ${TILLKEEP_PACKAGE_DOC_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tillkeep

Files: *
Copyright: ${licence_holder}
License: Expat
 ${licence_text}
")
set(changelog_gz ${TILLKEEP_PACKAGE_DOC_DIR}/changelog.gz)
if(TILLKEEP_GZIP)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${TILLKEEP_GZIP} -9nc ${CMAKE_SOURCE_DIR}/cmake/changelog > ${changelog_gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/changelog
    VERBATIM)
  add_custom_target(package_doc ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${TILLKEEP_PACKAGE_DOC_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The compiler's version notes, which the startup files bring along, are of
# no use in an installed program; Debian's own packages drop them too.
if(CMAKE_OBJCOPY)
  foreach(program tillkeep tillpost)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
      COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

# A build tree made before the default was an address of ours keeps the old
# one in its cache; it gives way to the new default.
if(TILLKEEP_PACKAGE_MAINTAINER STREQUAL "tillkeep maintainers <tillkeep@localhost>")
  unset(TILLKEEP_PACKAGE_MAINTAINER CACHE)
endif()
set(TILLKEEP_PACKAGE_MAINTAINER "The tillkeep authors <maintainers@tillkeep.invalid>"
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
