// Baseline of the overlay figures: the least a program does to put one tile on the screen in the
// overlay's kind of window (layered, topmost, colour key, never activated). It runs until WM_CLOSE.
// Its marks are Switch's where both do the same step; BenchTileStages records them.
#include "bench/BenchShared.h"
#include "switch/common/StageClock.h"

#include <cwchar>

namespace
{
// Shows one tile at a place read from the environment and marks the steps on the way. wWinMain
// creates the window without a size, places it and shows it; UpdateWindow then has TileWndProc
// paint at once, before the message loop starts. After that the loop waits until closing the
// window leads to WM_DESTROY and the quit message.
constexpr COLORREF kKeyColour = RGB(255, 0, 255);

POINT TilePlace()
{
    wchar_t text[32] = {};
    POINT place = {0, 0};
    if (::GetEnvironmentVariableW(bench::kTilePlaceVariable, text, 32) > 0)
    {
        wchar_t* rest = nullptr;
        place.x = static_cast<LONG>(std::wcstol(text, &rest, 10));
        if (*rest == L',')
        {
            place.y = static_cast<LONG>(std::wcstol(rest + 1, nullptr, 10));
        }
    }
    return place;
}

LRESULT CALLBACK TileWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static bool s_FirstMessage = true;
    if (s_FirstMessage)
    {
        s_FirstMessage = false;
        StageMark(Stage::FirstMessage);
    }
    switch (message)
    {
    case WM_CREATE:
    {
        // Where Switch does the same: the colour key and the layout in WM_CREATE, without
        // activation (the least an overlay must do is leave the foreground and the keyboard alone).
        StageMark(Stage::CreateMessage);
        ::SetLayeredWindowAttributes(window, kKeyColour, 255, LWA_COLORKEY | LWA_ALPHA);
        StageMark(Stage::ColourKeySet);
        const POINT place = TilePlace();
        ::SetWindowPos(window, nullptr, place.x, place.y, bench::kTileSize, bench::kTileSize,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        StageMark(Stage::LaidOut);
        return 0;
    }
    case WM_PAINT:
    {
        PAINTSTRUCT paint = {};
        HDC dc = ::BeginPaint(window, &paint);
        StageMark(Stage::PaintBegun);
        HBRUSH tile = ::CreateSolidBrush(bench::kTileColour);
        const RECT all = {0, 0, bench::kTileSize, bench::kTileSize};
        ::FillRect(dc, &all, tile);
        ::DeleteObject(tile);
        ::EndPaint(window, &paint);
        StageMark(Stage::FirstFrame);
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    StageMark(Stage::ProcessStarted);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TileWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = ::CreateSolidBrush(kKeyColour);
    wc.lpszClassName = bench::kTileWindowName;
    ::RegisterClassExW(&wc);
    StageMark(Stage::ClassRegistered);

    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                    bench::kTileWindowName, bench::kTileWindowName, WS_POPUP, 0, 0, 0, 0,
                                    nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
    {
        return 1;
    }
    // Shown as Switch shows the overlay: without activation, whatever show command it was given.
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::UpdateWindow(window);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
