#include "switch/view/GdiplusSession.h"

#include "switch/common/StageClock.h"
#include "switch/view/GdiPlus.h"

namespace
{
enum class Session
{
    NotStarted,
    Running,
    Failed,
};
Session g_GdiplusSession = Session::NotStarted;
ULONG_PTR g_GdiplusToken = 0;
} // namespace

bool StartGdiplus()
{
    if (g_GdiplusSession == Session::NotStarted)
    {
        // Version 1, no debug callback, its background thread and external codecs as they come.
        const Gdiplus::GdiplusStartupInput input;
        g_GdiplusSession = Gdiplus::GdiplusStartup(&g_GdiplusToken, &input, nullptr) == Gdiplus::Ok
                               ? Session::Running
                               : Session::Failed;
        StageMark(Stage::GdiplusStarted);
    }
    return g_GdiplusSession == Session::Running;
}

void ShutdownGdiplus()
{
    if (g_GdiplusSession == Session::Running)
    {
        Gdiplus::GdiplusShutdown(g_GdiplusToken);
    }
    g_GdiplusSession = Session::NotStarted;
}
