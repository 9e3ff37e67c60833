/*
 * Binds the replaceable call table to the real user32 display-configuration functions.
 */
#include "switch/display/DisplayConfigApi.h"

DisplayConfigApi g_DisplayConfigApi = {::GetDisplayConfigBufferSizes, ::QueryDisplayConfig,
                                       ::SetDisplayConfig, ::DisplayConfigGetDeviceInfo};
