// The setup and the uninstaller in the UI language of the locale this test runs under (CTest runs
// it under English, Japanese and German ones): Japanese on a Japanese Windows, English on every
// other, chosen by NSIS's language support and by Windows' resource lookup.
#include "hotkey/HotKeyText.h"
#include "tests/installer/Setup.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace installer_test;
using namespace testing_support;

TEST(InstallerLanguage, SetupAndUninstallerSpeakTheUsersLanguage)
{
    ASSERT_TRUE(HasTheLocalesUiLanguage()) << "the bench did not give this run its UI language";
    const bool japanese = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
    const std::wstring shots = BinDir() + L"..\\installer\\";

    const bool installed = FileExists(kInstallDir);
    ChildProcess setup;
    ASSERT_TRUE(setup.Start(SetupPath()));
    HWND window = WaitForDialogWith(setup.Id(),
                                    japanese ? L"ノートブックのメーカーのキー ユーティリティ"
                                             : L"notebook maker's key utility",
                                    kDeadline);
    ASSERT_NE(nullptr, window) << "the components page";
    EXPECT_NE(std::wstring::npos, ChildTexts(window).find(kDefaultHotKey));
    PumpFor(500);
    Screenshot::Capture().SavePng(shots + L"setup-" + UiLanguageName() + L".png");
    ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(kCancelled, setup.Wait(kDeadline));
    EXPECT_EQ(installed, FileExists(kInstallDir)) << "a cancelled setup changes nothing";

    // The uninstaller asks first; the answer is no, and nothing is touched.
    TempFolder folder;
    ASSERT_TRUE(folder.AddProgram(L"Uninstall.exe", L"Uninstall.exe"));
    ChildProcess uninstaller;
    ASSERT_TRUE(uninstaller.Start(folder.Path() + L"Uninstall.exe"));
    HWND box = WaitForDialogWith(uninstaller.Id(),
                                 japanese ? L"このコンピューターから削除しますか"
                                          : L"Remove Tovari Panelhop from this computer?",
                                 kDeadline);
    ASSERT_NE(nullptr, box) << "the question";
    PumpFor(500);
    Screenshot::Capture().SavePng(shots + L"uninstall-" + UiLanguageName() + L".png");
    ::PostMessageW(box, WM_COMMAND, IDNO, 0);
    EXPECT_EQ(kCancelled, uninstaller.Wait(kDeadline));
    EXPECT_TRUE(FileExists(folder.Path() + L"Uninstall.exe"));
}
