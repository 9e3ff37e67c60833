# The Intel back-end over Intel's graphics extension COM object.
add_library(switch_intel STATIC ${CMAKE_CURRENT_LIST_DIR}/DispCtrlIntel.cpp)
panelhop_target(switch_intel)
target_link_libraries(switch_intel PUBLIC switch_display delayed_ole32 delayed_oleaut32)
