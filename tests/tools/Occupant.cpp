// Runs a program while it holds what one of the programs the installer starts needs at its start,
// so that a test sees what the main command's driver says when that one does not start:
//     demo_occupant.exe --hotkey KEY | --mutex NAME  PROGRAM [ARGUMENT...]
// KEY as Switch.ini writes it ("Win+Shift+F3"). The program gets our standard handles; its exit
// code is ours, 97 when it could not be run or the key or mutex could not be had.
#include "hotkey/HotKeyText.h"
#include "switch/common/UniqueHandle.h"

#include <windows.h>

#include <string>

namespace
{
constexpr int kCannot = 97;

std::wstring Quoted(const wchar_t* argument)
{
    return L"\"" + std::wstring(argument) + L"\"";
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
    {
        return kCannot;
    }
    const std::wstring what = argv[1];
    UniqueKernelHandle mutex;
    HotKey key = {};
    if (what == L"--hotkey")
    {
        // Registered for this thread, which never reads its messages: the key stays taken.
        if (!ParseHotKey(argv[2], &key) || !::RegisterHotKey(nullptr, 1, key.modifiers, key.virtualKey))
        {
            return kCannot;
        }
    }
    else if (what == L"--mutex")
    {
        mutex.reset(::CreateMutexW(nullptr, TRUE, argv[2]));
        if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS)
        {
            return kCannot;
        }
    }
    else
    {
        return kCannot;
    }

    std::wstring commandLine = Quoted(argv[3]);
    for (int i = 4; i < argc; ++i)
    {
        commandLine += L" " + Quoted(argv[i]);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    {
        ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION started = {};
    if (!::CreateProcessW(argv[3], &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &started))
    {
        return kCannot;
    }
    UniqueKernelHandle process(started.hProcess);
    UniqueKernelHandle thread(started.hThread);
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD code = kCannot;
    ::GetExitCodeProcess(process.get(), &code);
    return static_cast<int>(code);
}
