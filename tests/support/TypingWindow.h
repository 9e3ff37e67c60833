// A window the user is typing in, of the test's own thread: the foreground window, with the
// keyboard focus in its edit field. Tests of a window that must never take either from it.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support
{
class TypingWindow
{
public:
    // Made the foreground window with the focus in its field (Wine lets any process do so).
    TypingWindow();
    ~TypingWindow();
    TypingWindow(const TypingWindow&) = delete;
    TypingWindow& operator=(const TypingWindow&) = delete;

    HWND Window() const { return m_Window; }
    // Still the foreground window, and the focus still in the field.
    bool HasForegroundAndFocus() const;
    // Who has the foreground now and whether the field has the focus, for a failure's message.
    std::string Holder() const;

private:
    HWND m_Window = nullptr;
    HWND m_Field = nullptr;
};
} // namespace testing_support
