# The loopback HTTPS fixture, shared by the data tests and the benchmarks.
if(NOT TARGET orvanta_fixture)
  add_library(orvanta_fixture STATIC
    ${CMAKE_CURRENT_LIST_DIR}/fixture_server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_certificates.cpp
  )
  target_include_directories(orvanta_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(orvanta_fixture PUBLIC Qt6::Network PRIVATE nlohmann_json::nlohmann_json)
  set_target_properties(orvanta_fixture PROPERTIES AUTOMOC ON)
  orvanta_warnings(orvanta_fixture)

  add_executable(orvanta_fixture_server ${CMAKE_CURRENT_LIST_DIR}/fixture_server_main.cpp)
  target_link_libraries(orvanta_fixture_server PRIVATE orvanta_fixture Qt6::Network)
  orvanta_warnings(orvanta_fixture_server)
endif()
