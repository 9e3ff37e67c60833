#include "installer/UserStart.h"

#include "switch/common/UniqueHandle.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <strsafe.h>
#include <wrl/client.h>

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
    for (int i = 0; i < count; ++i)
    {
        if (!StartOne(shell.Get(), programs[i]))
        {
            return START_FAILED;
        }
    }
    return START_DONE;
}
