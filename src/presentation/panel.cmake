# The launcher panel, its widgets, the clipboard and the application root.
add_library(orvanta_panel STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/launcher_panel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/theme/qt_theme.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/panel_icons.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/panel_widgets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tabular_text.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/clipboard/qt_clipboard.cpp
  ${PROJECT_SOURCE_DIR}/src/app/orvanta_app.cpp
)
target_include_directories(orvanta_panel PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvanta_panel PUBLIC Qt6::Widgets orvanta_presentation orvanta_rates)
orvanta_warnings(orvanta_panel)
