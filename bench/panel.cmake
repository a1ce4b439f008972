# The launcher panel's keystroke benchmark, on Qt's offscreen platform.
# Absent from core-only builds, which have no panel.
if(TARGET orvanta_panel)
  add_executable(orvanta_panel_bench ${CMAKE_CURRENT_SOURCE_DIR}/panel_bench.cpp)
  target_link_libraries(orvanta_panel_bench PRIVATE orvanta_panel benchmark::benchmark)
  target_include_directories(orvanta_panel_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools)
  orvanta_warnings(orvanta_panel_bench)
endif()
