# The launcher window's controller: window form, placement, tray and hotkey.
add_library(orvanta_app STATIC window_controller.cpp)
target_include_directories(orvanta_app PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvanta_app PUBLIC orvanta_desktop Qt6::Core QCoro6::Core)
orvanta_warnings(orvanta_app)
