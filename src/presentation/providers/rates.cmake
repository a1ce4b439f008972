# The rates providers: the HTTP client, the repository and the snapshot.
add_library(orvanta_rates STATIC ${CMAKE_CURRENT_SOURCE_DIR}/providers/rates_provider.cpp)
target_include_directories(orvanta_rates PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvanta_rates PUBLIC orvanta_platform orvanta_domain PRIVATE orvanta_data Qt6::Network)
orvanta_warnings(orvanta_rates)
