# The back-end over Windows' own display configuration, with its seam of the four user32 calls.
add_library(switch_windows STATIC ${CMAKE_CURRENT_LIST_DIR}/DispCtrlWindows.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/DisplayConfigApi.cpp)
panelhop_target(switch_windows)
target_link_libraries(switch_windows PUBLIC switch_display user32)
