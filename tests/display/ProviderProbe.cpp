// Runs the controller factory as the overlay window would, logging to the file named on the
// command line.  Exit code: 1 from the factory itself, or 20 + the vendor code of the controller.
#include "switch/common/DebugLog.h"
#include "switch/display/DispCtrlAti.h"
#include "switch/display/DispCtrlIntel.h"
#include "switch/display/DispCtrlNvidia.h"
#include "switch/display/DispCtrlWindows.h"
#include "switch/display/GraphicsProvider.h"

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
    {
        return 2;
    }
    CDebugLog* log = CDebugLog::GetInstance();
    log->SetPath(argv[1]);
    log->SetFileOutput(1);
    CreateDisplayCtrl();
    if (dynamic_cast<CDisplayCtrlAti*>(g_DisplayCtrl) != nullptr)
    {
        return 20 + PROVIDER_ATI;
    }
    if (dynamic_cast<CDisplayCtrlIntel*>(g_DisplayCtrl) != nullptr)
    {
        return 20 + PROVIDER_INTEL;
    }
    if (dynamic_cast<CDisplayCtrlNvidia*>(g_DisplayCtrl) != nullptr)
    {
        return 20 + PROVIDER_NVIDIA;
    }
    if (dynamic_cast<CDisplayCtrlWindows*>(g_DisplayCtrl) != nullptr)
    {
        return 20 + PROVIDER_WINDOWS;
    }
    return 3;
}
