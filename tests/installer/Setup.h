// Where the tests find the built setup and where it installs.
#pragma once

#include "tests/support/TestSupport.h"

#include <windows.h>

#include <string>

namespace installer_test
{
constexpr DWORD kDeadline = 60000;
constexpr DWORD kCancelled = 1; // the exit code of a setup or an uninstaller the user cancelled
constexpr wchar_t kInstallDir[] = L"C:\\Program Files\\Tovari\\Panelhop\\";

inline std::wstring SetupPath()
{
    return testing_support::BinDir() + L"..\\installer\\" + PANELHOP_SETUP_NAME;
}
} // namespace installer_test
