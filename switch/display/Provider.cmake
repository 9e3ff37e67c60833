# Vendor detection and the controller factory, which creates every back-end.
add_library(switch_provider STATIC ${CMAKE_CURRENT_LIST_DIR}/GraphicsProvider.cpp)
panelhop_target(switch_provider)
target_include_directories(switch_provider PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(switch_provider PUBLIC switch_display switch_ati switch_intel switch_nvidia switch_windows
                      advapi32)
