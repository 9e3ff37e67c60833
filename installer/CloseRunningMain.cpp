// CloseRunning.exe: run by the setup (from its temporary folder, never installed) before it
// replaces the programs of an installation; ends those that run in this session.
//     CloseRunning.exe <program folder>
// Exit code CLOSE_ALL_FREE when every program file is free, CLOSE_IN_USE when one stays in use.
#include "installer/RunningPrograms.h"

#include <windows.h>
#include <shellapi.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2)
    {
        ::LocalFree(arguments);
        return CLOSE_IN_USE;
    }
    const int allFree = EndRunningPrograms(arguments[1], kEndWait);
    ::LocalFree(arguments);
    return allFree ? CLOSE_ALL_FREE : CLOSE_IN_USE;
}
