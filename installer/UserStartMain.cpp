// UserStart.exe: run by the installer (from its temporary folder, never installed) with the
// programs to start as arguments; its exit code tells the installer what happened.
#include "installer/UserStart.h"
#include "switch/common/UniqueHandle.h"

#include <windows.h>
#include <shellapi.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken))
    {
        return START_FAILED;
    }
    UniqueKernelHandle token(rawToken);
    union
    {
        TOKEN_USER user;
        BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } account = {};
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenUser, &account, sizeof(account), &size))
    {
        return START_FAILED;
    }

    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2)
    {
        return START_FAILED;
    }
    const int result = StartAsShellUser(account.user.User.Sid, arguments + 1, count - 1);
    ::LocalFree(arguments);
    if (result == START_NO_ANSWER)
    {
        // A thread is still inside a call to the hung shell: end without the libraries' clean-up,
        // which could wait for that call.
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(result));
    }
    return result;
}
