// The dialogs a person reads, shown by the real Switch.exe in the UI language of the locale this
// test runs under (CTest runs it under a Japanese and an English one): the texts of that
// language's resources, each fitting its control, the title drawn in glyphs; and the log the same
// Japanese whatever the language.
#include "tests/app/Scenario.h"

#include "switch/common/UniqueHandle.h"
#include "switch/res/resource.h"
#include "tests/support/DialogCheck.h"
#include "tests/support/DialogTemplate.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using scenario::InOrder;
using scenario::Scenario;
using testing_support::DialogTemplate;

using namespace scenario::codes;

// Windows picks the Japanese resources on a Japanese UI and the English ones on any other.
LANGID ShownLanguage()
{
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE
               ? MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)
               : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

std::wstring ShotName(const wchar_t* dialog)
{
    return std::wstring(L"dialog-") + dialog +
           (PRIMARYLANGID(ShownLanguage()) == LANG_JAPANESE ? L"-ja" : L"-en");
}

class DialogLanguage : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Switch.reset(::LoadLibraryExW((testing_support::BinDir() + L"Switch.exe").c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE));
    }
    static void TearDownTestSuite() { s_Switch.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_Switch) << "Switch.exe not loadable";
        // Both runs would otherwise check the same language and pass.
        ASSERT_TRUE(testing_support::HasTheLocalesUiLanguage())
            << "the bench did not give this run its UI language";
        Scenario::SetProvider(L"NVIDIA");
    }

    static DialogTemplate Template(int id)
    {
        DialogTemplate dialog;
        EXPECT_TRUE(testing_support::ParseDialog(
            testing_support::ResourceBytes(s_Switch.get(), RT_DIALOG, id, ShownLanguage()), &dialog))
            << "dialog " << id;
        return dialog;
    }
    static std::wstring String(UINT id)
    {
        return testing_support::ResourceString(s_Switch.get(), id, ShownLanguage());
    }

    // The dialog on the screen reads as its template in the shown language: its title and each
    // control's text (the information text in place of its placeholder), every text fits, and
    // the title bar shows the title. The screenshot is kept under the given name.
    static void ExpectReadable(HWND dialog, const DialogTemplate& dialogTemplate,
                               const std::wstring& shotName, const std::wstring& informationText = L"")
    {
        const testing_support::Screenshot shot = scenario::Screenshot(shotName.c_str());
        wchar_t text[512] = {};
        ::GetWindowTextW(dialog, text, ARRAYSIZE(text));
        EXPECT_EQ(dialogTemplate.title, text);
        HWND control = ::GetWindow(dialog, GW_CHILD);
        for (const testing_support::DialogItem& item : dialogTemplate.items)
        {
            ASSERT_NE(control, nullptr) << "fewer controls than the template's";
            ::GetWindowTextW(control, text, ARRAYSIZE(text));
            EXPECT_EQ(item.id == IDC_TEXT_INFORMATION ? informationText : item.text, text)
                << "control " << item.id;
            control = ::GetWindow(control, GW_HWNDNEXT);
        }
        for (const std::string& cut : testing_support::CutTexts(dialog, dialogTemplate))
        {
            ADD_FAILURE() << cut;
        }
        EXPECT_EQ("", testing_support::TitleProblem(dialog, shot));
    }

    static UniqueModule s_Switch;
    scenario::DesktopModeGuard m_Restore;
    Scenario s;
};
UniqueModule DialogLanguage::s_Switch;

TEST_F(DialogLanguage, AudioHintAfterAnHdmiSwitch)
{
    // LCD + HDMI in test mode, the LCD alone active: one press picks the HDMI alone.
    Scenario::WriteIni(scenario::ShortOptions(L"TestMode=1\r\nShowDlg=1\r\n") +
                       scenario::TestDisplays({1, 4}, 3, 0));
    const DialogTemplate hint = Template(IDD_AUDIO_HINT);
    ASSERT_TRUE(s.Start());
    ASSERT_NE(s.WaitShown(), nullptr);
    s.Push();
    HWND dialog = nullptr;
    ASSERT_TRUE(testing_support::WaitUntil(
        [&]
        {
            dialog = ::FindWindowW(L"#32770", hint.title.c_str());
            return dialog != nullptr && ::GetDlgItem(dialog, IDC_NO_SHOW_AGAIN) != nullptr;
        },
        15000))
        << "no sound hint titled " << testing::PrintToString(hint.title);
    testing_support::PumpFor(300);
    ExpectReadable(dialog, hint, ShotName(L"audio-hint"));

    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(s.WaitExit(), 0u);
    EXPECT_TRUE(InOrder(Scenario::Log(),
                        {kStart, L"WM_CREATE", L"WM_TIMER_PUSH", L"ディスプレイ切り換え", L"切り換え処理完了",
                         L"WM_TIMER_END", L"WM_DESTROY", L"WndProc 終了", kEnd}));
}

TEST_F(DialogLanguage, InformationWhileQorrinConnectsOrDisconnects)
{
    const struct
    {
        const wchar_t* qorrinArgs;
        UINT textId;
        const wchar_t* shot;
        const wchar_t* line;
    } cases[] = {
        {L"--conflict --processing", IDS_INFO_CONNECTING, L"information",
         L"Wireless Display接続中の為Infomationダイアログを表示します。"},
        {L"--conflict --processing --closing", IDS_INFO_DISCONNECTING, L"information-disconnecting",
         L"Wireless Display切断中の為Infomationダイアログを表示します。"},
    };
    const DialogTemplate information = Template(IDD_ONCONNECT);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.qorrinArgs)));
        Scenario run;
        Scenario::WriteIni(scenario::ShortOptions(L"TestMode=1\r\nTimerInterval_Info=0\r\n") +
                           scenario::TestDisplays({1, 2}, 3, 0));
        testing_support::ReadyProgram qorrin;
        ASSERT_TRUE(qorrin.Start(L"Qorrin.exe", c.qorrinArgs));
        ASSERT_TRUE(run.Start());
        HWND dialog = testing_support::WaitForWindow(L"#32770", information.title.c_str(), 10000);
        ASSERT_NE(dialog, nullptr) << "no information dialog titled "
                                   << testing::PrintToString(information.title);
        ASSERT_TRUE(testing_support::WaitUntil([&] { return ::IsWindowVisible(dialog) != FALSE; }, 5000));
        testing_support::PumpFor(300); // the text is set when the dialog paints
        ExpectReadable(dialog, information, ShotName(c.shot), String(c.textId));

        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_EQ(run.WaitExit(), 0u);
        EXPECT_TRUE(InOrder(Scenario::Log(), {kStart, L"排他関係にあるexeファイルの起動を確認しました。",
                                              c.line, L"WM_CREATE", L"Dialog Message of IDD_ONCONNECT",
                                              L"WM_TIMER_END", L"WM_DESTROY", L"WndProc 終了", kEnd}));
    }
}
} // namespace
