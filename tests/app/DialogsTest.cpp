// The forced activation and the information dialog, in-process with the real dialog templates.
#include "switch/common/Messages.h"
#include "switch/res/resource.h"
#include "switch/view/Dialogs.h"
#include "switch/view/Overlay.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
DWORD LockTimeout()
{
    DWORD value = 0;
    ::SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &value, 0);
    return value;
}

void SetLockTimeout(DWORD value)
{
    ::SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                            reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(value)), 0);
}

// A foreground window owned by another thread, so that the activation has to attach.
class ForeignForeground
{
public:
    ForeignForeground()
    {
        m_Thread = std::thread(
            [this]
            {
                HWND window = ::CreateWindowExW(0, L"STATIC", L"foreign", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                                nullptr, nullptr, nullptr, nullptr);
                ::SetForegroundWindow(window);
                m_Window = window;
                m_Ready = true; // nothing of this object is touched after this point
                MSG message;
                while (::GetMessageW(&message, nullptr, 0, 0) > 0)
                {
                    ::DispatchMessageW(&message);
                }
                ::DestroyWindow(window);
            });
        testing_support::WaitUntil([this] { return m_Ready.load(); }, 5000);
    }
    // The thread ends with the process: under Wine its window does not always let go of the
    // activation in time to be joined.
    ~ForeignForeground()
    {
        ::PostMessageW(m_Window, WM_QUIT, 0, 0);
        m_Thread.detach();
    }

private:
    std::thread m_Thread;
    std::atomic<bool> m_Ready{false};
    HWND m_Window = nullptr;
};

TEST(ForcedForeground, LockTimeOutIsPutBack)
{
    const DWORD original = LockTimeout();
    ForeignForeground foreign;
    HWND own = ::CreateWindowExW(0, L"STATIC", L"own", WS_POPUP | WS_VISIBLE, 60, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    for (DWORD value : {0u, 200000u, 12345u})
    {
        SetLockTimeout(value);
        SetForecedForegroundWindow(own);
        EXPECT_EQ(LockTimeout(), value);
    }
    EXPECT_EQ(::GetForegroundWindow(), own);
    // Already in front: nothing to do, and the time-out is left as it is.
    EXPECT_FALSE(SetForecedForegroundWindow(own));
    EXPECT_EQ(LockTimeout(), 12345u);
    SetLockTimeout(original);
    ::DestroyWindow(own);
}

// A stand-in for the overlay that records MESSAGE_DIALOG_CLOSED and deletes the dialog inside it,
// as the window procedure does.
CInfoDialog<INFO_DISCONNECTING>* g_Dialog = nullptr;
WPARAM g_ClosedKind = 0;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MESSAGE_DIALOG_CLOSED)
    {
        g_ClosedKind = wParam;
        delete g_Dialog;
        g_Dialog = nullptr;
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST(InformationDialog, ShowsItsKindsTextAndReportsOk)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"InfoDialogOwner";
    ::RegisterClassW(&wc);
    g_Instance = ::GetModuleHandleW(nullptr);
    g_OverlayWindow = ::CreateWindowExW(0, wc.lpszClassName, L"owner", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                        g_Instance, nullptr);
    ASSERT_NE(g_OverlayWindow, nullptr);

    g_Dialog = new CInfoDialog<INFO_DISCONNECTING>();
    ASSERT_EQ(g_Dialog->Show(g_Instance), 1);
    HWND dialog = g_Dialog->GetWindow();
    ASSERT_TRUE(::IsWindowVisible(dialog));
    ::UpdateWindow(dialog);
    testing_support::PumpFor(100);
    wchar_t text[256] = {};
    ::GetDlgItemTextW(dialog, IDC_TEXT_INFORMATION, text, 256);
    EXPECT_STREQ(
        text,
        L"インテル® ワイヤレス・ディスプレイを切断中です。\n切断完了後に再度、FnとF3キーを押してください。");

    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(g_ClosedKind, static_cast<WPARAM>(INFO_DISCONNECTING));
    EXPECT_EQ(g_Dialog, nullptr);
    EXPECT_FALSE(::IsWindow(dialog));

    CInfoDialog<INFO_CONNECTING> connecting;
    EXPECT_EQ(connecting.Close(), 0); // nothing open
    ASSERT_EQ(connecting.Show(g_Instance), 1);
    EXPECT_EQ(connecting.Close(), 1);
    EXPECT_EQ(connecting.GetWindow(), nullptr);
    ::DestroyWindow(g_OverlayWindow);
}
} // namespace
