#include "tests/support/TypingWindow.h"

#include "tests/support/TestSupport.h"

namespace testing_support
{
TypingWindow::TypingWindow()
{
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Away from the bottom of the screen, where overlays and their clicks are.
    m_Window = ::CreateWindowExW(0, L"STATIC", L"typing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 120,
                                 nullptr, nullptr, instance, nullptr);
    m_Field = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 240, 24, m_Window,
                                nullptr, instance, nullptr);
    ::SetForegroundWindow(m_Window);
    ::SetFocus(m_Field);
    WaitUntil([this] { return HasForegroundAndFocus(); }, 5000);
}

TypingWindow::~TypingWindow()
{
    ::DestroyWindow(m_Window);
}

bool TypingWindow::HasForegroundAndFocus() const
{
    return m_Window != nullptr && ::GetForegroundWindow() == m_Window && ::GetFocus() == m_Field;
}

std::string TypingWindow::Holder() const
{
    HWND foreground = ::GetForegroundWindow();
    wchar_t name[128] = L"none";
    if (foreground != nullptr)
    {
        ::GetClassNameW(foreground, name, ARRAYSIZE(name));
    }
    return "foreground: " + (foreground == m_Window ? std::string("the typing window") : Utf8(name)) +
           (::GetFocus() == m_Field ? ", focus in its field" : ", focus elsewhere");
}
} // namespace testing_support
