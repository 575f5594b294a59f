# The Debian package, built by `cpack -G DEB` in a build tree configured
# with PRAATWIEL_STATIC_CLI off (scripts/package.sh does all of it).
# Debian wants its own files beside the program: the copyright in its
# machine-readable form and the changelog, compressed as the policy asks.
set(praatwiel_docdir ${CMAKE_INSTALL_DATADIR}/doc/praatwiel)
set(praatwiel_changelog "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(OUTPUT "${praatwiel_changelog}"
  COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_CURRENT_LIST_DIR}/changelog" "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog"
  COMMAND "${GZIP_PROGRAM}" -9nf "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/changelog"
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS "${praatwiel_changelog}")
install(FILES "${CMAKE_CURRENT_LIST_DIR}/copyright" "${praatwiel_changelog}" DESTINATION ${praatwiel_docdir})

set(CPACK_PACKAGE_NAME praatwiel)
set(CPACK_PACKAGE_VENDOR "Praatwiel-ontwikkelaars")
set(CPACK_PACKAGE_CONTACT "Praatwiel-ontwikkelaars <maintainers@users.noreply.c-seed-d9912aca.example>")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (file and print dialogs, the editors' menus) in the user's
# language; dpkg-shlibdeps cannot see this one, since it is data.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# The designed faces of the windows; without them Qt picks others.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "random sentences from a grammar with chances
Praatwiel makes random sentences, or strings of characters, from a
grammar that the user writes: rules such as
'Som : [100] cijfer, plus, cijfer, is.', where every alternative of a
rule carries its chance in percent. It has a grammar editor, a help
window with a worked example, and example grammars. Its texts are Dutch.

praatwiel-cli makes sentences from the same grammars on the command line.")
if(PRAATWIEL_STATIC_CLI)
  message(STATUS "praatwiel-cli is linked statically: configure with -DPRAATWIEL_STATIC_CLI=OFF for a Debian package")
endif()
include(CPack)
