#include "switch/display/DisplayModes.h"

DisplayModeApi g_DisplayModeApi = {::EnumDisplaySettingsW, ::ChangeDisplaySettingsExW};
