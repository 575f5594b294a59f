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
# The grammar files' type, which the desktop entry names.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/praatwiel-mime.xml"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME praatwiel.xml)
foreach(size 16 24 32 48 64 128 256)
  install(FILES "${PROJECT_SOURCE_DIR}/assets/icons/praatwiel-${size}.png"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME praatwiel.png)
endforeach()

# A desktop learns the new type, and which program opens it, from caches that
# these tools build.  A package's staging tree (cpack's, under the build tree)
# gets none: the package system builds them where the package is installed.
install(CODE "set(praatwiel_build \"${CMAKE_BINARY_DIR}\")
  set(praatwiel_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  cmake_path(ABSOLUTE_PATH praatwiel_datadir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE praatwiel_share)
  cmake_path(IS_PREFIX praatwiel_build "${CMAKE_INSTALL_PREFIX}" NORMALIZE praatwiel_staging)
  if(NOT praatwiel_staging AND "$ENV{DESTDIR}" STREQUAL "")
    find_program(praatwiel_update_mime update-mime-database)
    find_program(praatwiel_update_desktop update-desktop-database)
    if(praatwiel_update_mime)
      execute_process(COMMAND "${praatwiel_update_mime}" "${praatwiel_share}/mime")
    endif()
    if(praatwiel_update_desktop)
      execute_process(COMMAND "${praatwiel_update_desktop}" "${praatwiel_share}/applications")
    endif()
  endif()
]])
