# The program as a desktop finds it, and the example grammars where the
# Openen dialog looks first: the program's own folder.
include(GNUInstallDirs)

file(GLOB praatwiel_examples CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/examples/*.grammatica")

# Openen starts in the executable's folder, so a fresh build shows the
# examples there straight away.
add_custom_command(TARGET Praatwiel POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${praatwiel_examples} "$<TARGET_FILE_DIR:Praatwiel>"
  COMMENT "Copying the example grammars beside Praatwiel"
  VERBATIM)

install(FILES ${praatwiel_examples} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${CMAKE_CURRENT_LIST_DIR}/praatwiel.desktop"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${PROJECT_SOURCE_DIR}/assets/praatwiel-48.png"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
  RENAME praatwiel.png)
