# The launcher panel's widget tests, on Qt's offscreen platform.
add_executable(orvanta_panel_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/panel_test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/panel_fixture.h
  ${CMAKE_CURRENT_SOURCE_DIR}/launcher_panel_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/orvanta_app_test.cpp
)
target_include_directories(orvanta_panel_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orvanta_panel_tests PRIVATE orvanta_panel Qt6::Test GTest::gtest)
orvanta_warnings(orvanta_panel_tests)
gtest_discover_tests(orvanta_panel_tests
  DISCOVERY_TIMEOUT 30
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
