# Whole rates fetches against loopback HTTPS sources; prints medians.
include(${PROJECT_SOURCE_DIR}/tests/support/fixture.cmake)
add_executable(orvanta_rates_bench ${CMAKE_CURRENT_LIST_DIR}/rates_fetch_bench.cpp)
target_link_libraries(orvanta_rates_bench PRIVATE orvanta_data orvanta_fixture Qt6::Network QCoro6::Core)
orvanta_warnings(orvanta_rates_bench)
