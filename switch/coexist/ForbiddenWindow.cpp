#include "switch/coexist/ForbiddenWindow.h"

#include "switch/common/DebugLog.h"
#include "switch/common/IniCtrl.h"
#include "switch/common/Names.h"

#include <windows.h>
#include <strsafe.h>

namespace
{
constexpr int kLastKey = 99;        // keys "00" to "99"
constexpr DWORD kValueBuffer = 260; // longer values arrive cut to 259 characters
constexpr size_t kKeyBuffer = 8;
} // namespace

int CheckForbiddenWindow()
{
    const IniCtrl* ini = IniCtrl::GetInstance();
    for (int index = 0; index <= kLastKey; ++index)
    {
        wchar_t key[kKeyBuffer] = {};
        ::StringCchPrintfW(key, kKeyBuffer, L"%02d", index);
        wchar_t className[kValueBuffer] = {};
        wchar_t windowName[kValueBuffer] = {};
        ini->ReadString(ini::kClassName, key, L"", className, kValueBuffer);
        ini->ReadString(ini::kWindowName, key, L"", windowName, kValueBuffer);

        // The list ends at the first key that neither section has.
        if (className[0] == L'\0' && windowName[0] == L'\0')
        {
            return 1;
        }
        // An empty value matches any class or any title.
        if (::FindWindowW(className[0] != L'\0' ? className : nullptr,
                          windowName[0] != L'\0' ? windowName : nullptr) != nullptr)
        {
            CDebugLog::GetInstance()->Write(L"Class=%s Window=%s", className, windowName);
            return 0;
        }
    }
    return 1;
}
