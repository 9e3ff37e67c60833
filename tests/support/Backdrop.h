// A plain window of one colour over the whole screen, under the overlay, so that see-through
// pixels show a colour of the test's own in screenshots.
#pragma once

#include <windows.h>

namespace testing_support
{
constexpr COLORREF kBackdropColour = RGB(0, 160, 0);

class CBackdrop
{
public:
    CBackdrop();
    ~CBackdrop();
    CBackdrop(const CBackdrop&) = delete;
    CBackdrop& operator=(const CBackdrop&) = delete;

private:
    HWND m_Window = nullptr;
};
} // namespace testing_support
