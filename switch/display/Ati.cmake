# The ATI back-end: the display library is loaded at run time, nothing of the driver is linked.
add_library(switch_ati STATIC ${CMAKE_CURRENT_LIST_DIR}/DispCtrlAti.cpp)
panelhop_target(switch_ati)
target_link_libraries(switch_ati PUBLIC switch_display)
