# The NVIDIA back-end: NVAPI is bound at run time, nothing of the driver is linked.
add_library(switch_nvidia STATIC ${CMAKE_CURRENT_LIST_DIR}/DispCtrlNvidia.cpp)
panelhop_target(switch_nvidia)
target_link_libraries(switch_nvidia PUBLIC switch_display)
