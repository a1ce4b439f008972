# The live rates: the HTTP client, body decoding and the remote repository.
add_library(orvanta_data STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sources/body_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sources/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repositories/remote_rates_repository.cpp
)
target_include_directories(orvanta_data PUBLIC ${PROJECT_SOURCE_DIR}/src)
# nlohmann_json stays public only through its forward header, which the
# repository's declaration names.
target_link_libraries(orvanta_data
  PUBLIC orvanta_domain orvanta_platform Qt6::Network QCoro6::Core nlohmann_json::nlohmann_json
  PRIVATE QCoro6::Network)
orvanta_warnings(orvanta_data)
