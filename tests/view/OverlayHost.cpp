#include "tests/view/OverlayHost.h"

#include "switch/res/resource.h"
#include "switch/view/Overlay.h"

OverlayScene g_Scene;
OverlayTrace g_Trace;
std::unique_ptr<CSwitchView> g_View;
int g_FailCreate = 0;

namespace
{
constexpr PatternIcon kPictures[] = {
    {IDB_SINGLE_LCD_OFF, IDB_SINGLE_LCD_ON},           {IDB_SINGLE_DSUB_OFF, IDB_SINGLE_DSUB_ON},
    {IDB_SINGLE_HDMI_OFF, IDB_SINGLE_HDMI_ON},         {IDB_CLONE_LCD_DSUB_OFF, IDB_CLONE_LCD_DSUB_ON},
    {IDB_CLONE_LCD_HDMI_OFF, IDB_CLONE_LCD_HDMI_ON},   {IDB_EXTEND_LCD_DSUB_OFF, IDB_EXTEND_LCD_DSUB_ON},
    {IDB_EXTEND_DSUB_LCD_OFF, IDB_EXTEND_DSUB_LCD_ON}, {IDB_EXTEND_LCD_HDMI_OFF, IDB_EXTEND_LCD_HDMI_ON},
    {IDB_EXTEND_HDMI_LCD_OFF, IDB_EXTEND_HDMI_LCD_ON}, {IDB_CLONE_LCD_WIDI_OFF, IDB_CLONE_LCD_WIDI_ON},
    {IDB_EXTEND_LCD_WIDI_OFF, IDB_EXTEND_LCD_WIDI_ON}, {IDB_EXTEND_WIDI_LCD_OFF, IDB_EXTEND_WIDI_LCD_ON},
};
constexpr ResolutionIcon kResolutions[] = {{1920, 1080}, {1680, 1050}, {1600, 900}, {1366, 768},
                                           {1280, 1024}, {1024, 768},  {800, 600}};

void Paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    ++g_Trace.paints;
    g_Trace.lastPaint = ps.rcPaint;
    g_View->BeginDraw(dc);
    g_View->DrawBackground(IDB_BACKGROUND);
    const int n = static_cast<int>(g_Scene.patterns.size());
    for (int i = 0; i < n; ++i)
    {
        const PatternIcon& icon = g_Scene.patterns[i];
        g_View->DrawIcon(i, i == g_Scene.selected ? icon.onId : icon.offId);
    }
    for (int j = 0; j < static_cast<int>(g_Scene.resolutions.size()); ++j)
    {
        const DWORD selected = n + j == g_Scene.selected ? 1 : 0;
        g_View->DrawIcon(n + j, selected != 0 ? IDB_RESOLUTION_ON : IDB_RESOLUTION_OFF);
        g_View->DrawResolutionText(n + j, g_Scene.resolutions[j].width, g_Scene.resolutions[j].height,
                                   selected);
    }
    g_View->EndDraw();
    EndPaint(window, &ps);
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!g_View)
    {
        g_View = std::make_unique<CSwitchView>(window, g_Instance);
    }
    switch (message)
    {
    case WM_CREATE:
        ApplyOverlayColorKey(window);
        if (g_FailCreate)
        {
            return -1;
        }
        g_View->SetWindowLayout(static_cast<UINT>(g_Scene.patterns.size()),
                                static_cast<UINT>(g_Scene.resolutions.size()));
        return 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_ERASEBKGND:
        ++g_Trace.erases;
        break;
    case WM_WINDOWPOSCHANGING:
        g_Trace.positionFlags.push_back(reinterpret_cast<const WINDOWPOS*>(lParam)->flags);
        break;
    case WM_LBUTTONDOWN:
    {
        const int hit = g_View->HitTest(static_cast<UINT>(g_Scene.patterns.size()),
                                        static_cast<UINT>(g_Scene.resolutions.size()), lParam);
        if (hit < 0)
        {
            PostQuitMessage(0);
        }
        else
        {
            SelectIcon(hit);
        }
        return 0;
    }
    case WM_DESTROY:
        g_View.reset();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

OverlayScene MakeScene(int patternCount, int resolutionCount, int selected)
{
    OverlayScene scene;
    for (int i = 0; i < patternCount; ++i)
    {
        scene.patterns.push_back(kPictures[i % ARRAYSIZE(kPictures)]);
    }
    for (int j = 0; j < resolutionCount; ++j)
    {
        scene.resolutions.push_back(kResolutions[j % ARRAYSIZE(kResolutions)]);
    }
    scene.selected = selected;
    return scene;
}

int OpenOverlay(HINSTANCE instance, const OverlayScene& scene, int showCmd)
{
    static const ATOM atom = [instance]
    {
        LoadOverlayNames(instance);
        return RegisterOverlayClass(instance, HostProc);
    }();
    (void)atom;
    g_Scene = scene;
    g_Trace = {};
    return CreateOverlayWindow(instance, showCmd != SW_HIDE);
}

void CloseOverlay()
{
    if (g_OverlayWindow != nullptr)
    {
        DestroyWindow(g_OverlayWindow);
        g_OverlayWindow = nullptr;
    }
    g_View.reset();
}

void SelectIcon(int index)
{
    const int old = g_Scene.selected;
    g_Scene.selected = index;
    g_View->InvalidateIcon(old);
    g_View->InvalidateIcon(index);
}
