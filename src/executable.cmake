# The desktop program.
add_executable(orvanta ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(orvanta PRIVATE orvanta_app orvanta_panel orvanta_prefs orvanta_platform Qt6::Widgets)
orvanta_warnings(orvanta)

# The tray icon is looked up beside the executable, in the build tree as
# after installing.
add_custom_command(TARGET orvanta POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${PROJECT_SOURCE_DIR}/assets/tray_icon.ico $<TARGET_FILE_DIR:orvanta>/assets/tray_icon.ico
  VERBATIM)

include(GNUInstallDirs)
install(TARGETS orvanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/tray_icon.ico DESTINATION ${CMAKE_INSTALL_BINDIR}/assets)
