# Vendor detection and the controller factory; it creates every back-end, so it waits for all four.
if(TARGET switch_ati AND TARGET switch_intel AND TARGET switch_nvidia AND TARGET switch_windows)
  add_library(switch_provider STATIC ${CMAKE_CURRENT_LIST_DIR}/GraphicsProvider.cpp)
  panelhop_target(switch_provider)
  target_include_directories(switch_provider PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(switch_provider PUBLIC switch_display switch_ati switch_intel switch_nvidia
                        switch_windows advapi32)
endif()
