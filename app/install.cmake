# The program as a desktop finds it, and the example grammars where the
# Openen dialog looks first.
file(GLOB praatwiel_examples CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/examples/*.grammatica")

# In a build tree Openen starts in the executable's folder, so a fresh build
# shows the examples there straight away.
add_custom_command(TARGET Praatwiel POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${praatwiel_examples} "$<TARGET_FILE_DIR:Praatwiel>"
  COMMENT "Copying the example grammars beside Praatwiel"
  VERBATIM)

# Installed, they are data: the program finds them as
# ../share/praatwiel/examples from its own folder.
install(FILES ${praatwiel_examples} DESTINATION ${CMAKE_INSTALL_DATADIR}/praatwiel/examples)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/praatwiel.desktop"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/example.praatwiel.Praatwiel.metainfo.xml"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES "${PROJECT_SOURCE_DIR}/assets/icons/praatwiel-${size}.png"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME praatwiel.png)
endforeach()
