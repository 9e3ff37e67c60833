#include "installer/UserStart.h"

#include "switch/common/UniqueHandle.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <strsafe.h>
#include <wrl/client.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace
{
// The shell's automation object behind the desktop window: the documented way to have the
// user's own shell start a program.
ComPtr<IShellDispatch2> DesktopShell()
{
    ComPtr<IShellWindows> windows;
    if (FAILED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_PPV_ARGS(&windows))))
    {
        return nullptr;
    }
    VARIANT desktop = {};
    desktop.vt = VT_I4;
    desktop.lVal = CSIDL_DESKTOP;
    VARIANT none = {};
    long window = 0;
    ComPtr<IDispatch> dispatch;
    if (windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, &dispatch) != S_OK)
    {
        return nullptr;
    }
    ComPtr<IServiceProvider> services;
    ComPtr<IShellBrowser> browser;
    ComPtr<IShellView> view;
    ComPtr<IDispatch> background;
    ComPtr<IShellFolderViewDual> folderView;
    ComPtr<IDispatch> application;
    ComPtr<IShellDispatch2> shell;
    if (FAILED(dispatch.As(&services)) ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_PPV_ARGS(&browser))) ||
        FAILED(browser->QueryActiveShellView(&view)) ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_PPV_ARGS(&background))) ||
        FAILED(background.As(&folderView)) || FAILED(folderView->get_Application(&application)) ||
        FAILED(application.As(&shell)))
    {
        return nullptr;
    }
    return shell;
}

struct BstrTraits
{
    using Handle = BSTR;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::SysFreeString(h); }
};
using UniqueBstr = UniqueHandle<BstrTraits>;

VARIANT Text(BSTR text)
{
    VARIANT value = {};
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return value;
}

// One request to the shell, shared by the caller and the thread that makes the calls: the caller
// may stop waiting, and whichever of the two lets go last frees it.
struct ShellRequest
{
    std::vector<std::wstring> programs;
    volatile LONG abandoned = 0; // the caller stopped waiting: start nothing more
    volatile LONG owners = 2;
    int result = START_FAILED;
};

void Release(ShellRequest* request)
{
    if (::InterlockedDecrement(&request->owners) == 0)
    {
        delete request;
    }
}

int StartOne(IShellDispatch2* shell, const wchar_t* program)
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::StringCchCopyW(folder, MAX_PATH, program)) || !::PathRemoveFileSpecW(folder))
    {
        return 0;
    }
    UniqueBstr file(::SysAllocString(program));
    UniqueBstr directory(::SysAllocString(folder));
    VARIANT none = {};
    VARIANT show = {};
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    return file && directory &&
                   SUCCEEDED(shell->ShellExecute(file.get(), none, Text(directory.get()), none, show))
               ? 1
               : 0;
}

int StartThroughShell(ShellRequest* request)
{
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ScopeExit uninitialize(
        [com]
        {
            if (SUCCEEDED(com))
            {
                ::CoUninitialize();
            }
        });
    ComPtr<IShellDispatch2> shell = DesktopShell();
    if (!shell)
    {
        return START_NONE_WITHOUT_SHELL;
    }
    for (const std::wstring& program : request->programs)
    {
        if (::InterlockedCompareExchange(&request->abandoned, 0, 0) != 0 ||
            !StartOne(shell.Get(), program.c_str()))
        {
            return START_FAILED;
        }
    }
    return START_DONE;
}

DWORD WINAPI ShellThread(void* parameter)
{
    ShellRequest* request = static_cast<ShellRequest*>(parameter);
    request->result = StartThroughShell(request);
    Release(request);
    return 0;
}
} // namespace

int StartAsShellUser(PSID account, const wchar_t* const* programs, int count)
{
    if (::IsWellKnownSid(account, WinLocalSystemSid))
    {
        return START_NONE_AS_SYSTEM;
    }
    for (int i = 0; i < count; ++i)
    {
        if (!::PathFileExistsW(programs[i]))
        {
            return START_FAILED;
        }
    }
    // Every call into Explorer can wait for ever on a hung desktop shell, so they are made on a
    // thread of their own, waited for a bounded time.
    auto* request = new ShellRequest;
    request->programs.assign(programs, programs + count);
    UniqueKernelHandle thread(::CreateThread(nullptr, 0, ShellThread, request, 0, nullptr));
    if (!thread)
    {
        delete request;
        return START_FAILED;
    }
    if (::WaitForSingleObject(thread.get(), kShellAnswerWait) != WAIT_OBJECT_0)
    {
        ::InterlockedExchange(&request->abandoned, 1);
        Release(request);
        return START_NO_ANSWER;
    }
    const int result = request->result;
    Release(request);
    return result;
}
