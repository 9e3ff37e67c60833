// Creating Intel's object, the stand-in's COM plumbing, test mode and one whole Init.
#include "standins/intel/IntelStandin.h"
#include "switch/common/Names.h"
#include "switch/common/UniqueHandle.h"
#include "tests/intel/IntelFixture.h"

#include <objbase.h>

namespace
{
std::wstring ReadClassesValue(const std::wstring& subKey, const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    const std::wstring key = L"Software\\Classes\\" + subKey;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &bytes) !=
        ERROR_SUCCESS)
    {
        return L"(missing)";
    }
    return value;
}

TEST_F(IntelTest, RegistrationLeadsFromTheProgIdToTheServer)
{
    CLSID clsid = {};
    ASSERT_EQ(S_OK, ::CLSIDFromProgID(L"IgfxExt.CUIExternal", &clsid));
    EXPECT_TRUE(IsEqualCLSID(kClsidIntelStandin, clsid));
    wchar_t text[64] = {};
    ::StringFromGUID2(kClsidIntelStandin, text, 64);
    const std::wstring server = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    EXPECT_EQ(IntelStandinBesideProgram(), ReadClassesValue(server, nullptr));
    EXPECT_EQ(L"Apartment", ReadClassesValue(server, L"ThreadingModel"));

    TestIntel ctrl;
    EXPECT_EQ(1, ctrl.CreateCUIExternal());
    EXPECT_TRUE(ctrl.HasObject());
    EXPECT_TRUE(LogLines().empty());
}

struct CreationCase
{
    const char* name;
    HRESULT (*prepare)();
    const wchar_t* line;
};

const CreationCase kCreationCases[] = {
    {"ProgIdNotRegistered", [] { return UnregisterIntelStandin(); }, L"CLSIDFromProgID error"},
    {"ServerDllMissing", [] { return RegisterIntelStandin(L"C:\\panelhop-nowhere\\igfxext_standin.dll"); },
     L"CoCreateInstance error"},
};

class IntelCreation : public IntelTest, public ::testing::WithParamInterface<CreationCase>
{
};

TEST_P(IntelCreation, InitFailsWithItsLine)
{
    ASSERT_EQ(S_OK, GetParam().prepare());
    TestIntel ctrl;

    EXPECT_EQ(0, ctrl.Init());

    EXPECT_FALSE(ctrl.HasObject());
    EXPECT_EQ(std::vector<std::wstring>{GetParam().line}, LogLines());
    EXPECT_TRUE(Journal().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, IntelCreation, ::testing::ValuesIn(kCreationCases),
                         [](const ::testing::TestParamInfo<CreationCase>& info)
                         { return std::string(info.param.name); });

TEST_F(IntelTest, MethodsSitInTheirRawVtableSlots)
{
    Use(LcdAndHdmi());
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK, ::CoCreateInstance(kClsidIntelStandin, nullptr, CLSCTX_INPROC_SERVER, kIidCUIExternal,
                                       reinterpret_cast<void**>(&object)));
    void** vtable = *reinterpret_cast<void***>(object);

    using Block = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, const GUID*, DWORD, BYTE*, DWORD*);
    using Enum = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, BSTR, DWORD, DWORD*, DWORD*, DWORD*);
    using Plain = HRESULT(STDMETHODCALLTYPE*)(IUnknown*);
    IntelDeviceDataRequest data = {};
    DWORD error = 0;
    reinterpret_cast<Block>(vtable[11])(object, &kGuidDeviceData, 0, reinterpret_cast<BYTE*>(&data), &error);
    BSTR adapter = ::SysAllocString(L"\\\\.\\Display1");
    DWORD uid = 0;
    DWORD type = 0;
    DWORD status = 0;
    reinterpret_cast<Enum>(vtable[12])(object, adapter, 0, &uid, &type, &status);
    ::SysFreeString(adapter);
    reinterpret_cast<Block>(vtable[43])(object, &kGuidDeviceData, 268, reinterpret_cast<BYTE*>(&data),
                                        &error);
    EXPECT_EQ(E_NOTIMPL, reinterpret_cast<Plain>(vtable[10])(object));
    EXPECT_EQ(E_NOTIMPL, reinterpret_cast<Plain>(vtable[13])(object));
    object->Release();

    const auto journal = Journal();
    ASSERT_EQ(5u, journal.size());
    EXPECT_EQ(0u, journal[0].find("ChangeActiveDevices "));
    EXPECT_EQ(
        0u, journal[1].find("EnumAttachableDevices adapter=\\\\.\\Display1 index=0 -> hr=0x00000000 uid=0x51 "
                            "type=2 status=0x112"));
    EXPECT_EQ(0u, journal[2].find("GetDeviceData "));
    EXPECT_EQ("Unused08 -> hr=0x80004001", journal[3]);
    EXPECT_EQ("Unused11 -> hr=0x80004001", journal[4]);
}

TEST_F(IntelTest, TestModeNeverTouchesTheObject)
{
    SettingsFile settings;
    settings.Set(ini::kConnectedDispArray, L"Display0", DISP_LCD);
    settings.Set(ini::kConnectedDispArray, L"Display1", DISP_HDMI);
    settings.Set(ini::kActiveDispConfig, ini::kDisplayConfig, CONFIG_SINGLE);
    settings.Set(ini::kActiveDispArray, L"Display0", 1);
    settings.Set(ini::kActiveDispArray, L"Display1", 0);
    Use(LcdAndHdmi());
    g_TestMode = 1;
    TestIntel ctrl;

    ASSERT_EQ(1, ctrl.Init());
    EXPECT_EQ(0, ctrl.ApplyPattern(0));
    EXPECT_EQ(0, ctrl.IsDdcUnsupported());

    EXPECT_FALSE(ctrl.HasObject());
    EXPECT_EQ(DISP_LCD, ctrl.Connected()[0]);
    EXPECT_EQ(DISP_HDMI, ctrl.Connected()[1]);
    EXPECT_EQ(1, ctrl.FindActivePattern()); // HDMI alone
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ("LCD", Reload().ActiveFirst());
}

TEST_F(IntelTest, InitOffersThePatternsAndAnAppliedOneIsActiveNextTime)
{
    SettingsFile settings;
    settings.Set(ini::kOption, ini::kDsubExtendMask, 0);
    settings.Set(ini::kOption, ini::kWiDiSupport, 0);
    Use(LcdAndHdmi());
    {
        TestIntel ctrl;
        ASSERT_EQ(1, ctrl.Init());
        ASSERT_EQ(5, ctrl.GetPatternCount());
        EXPECT_EQ(0, ctrl.FindActivePattern());
        SwitchPattern extended = {};
        ctrl.GetPattern(3, &extended);
        ASSERT_EQ(CONFIG_EXTEND, extended.config);
        ASSERT_EQ(0, extended.display0);
        EXPECT_EQ(0, ctrl.ApplyPattern(3));
    }
    EXPECT_EQ(Arrangement::Extend, Reload().Active());
    TestIntel next;
    ASSERT_EQ(1, next.Init());
    EXPECT_EQ(3, next.FindActivePattern());
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(IntelTest, SuccessfulRequestTellsTopLevelWindows)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ProbeProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PanelhopIntelProbe";
    ::RegisterClassW(&wc);
    HWND probe = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   wc.hInstance, nullptr);
    ASSERT_NE(nullptr, probe);
    const auto received = [probe]
    {
        MSG msg = {};
        bool any = false;
        while (::PeekMessageW(&msg, probe, WM_DISPLAYCHANGE, WM_DISPLAYCHANGE, PM_REMOVE))
        {
            any = msg.wParam == 32 && msg.lParam == MAKELPARAM(1366, 768);
        }
        return any;
    };
    const auto apply = [this](Notebook nb, bool broadcast)
    {
        nb.SetBroadcast(broadcast);
        nb.Save(m_Notebook);
        TestIntel ctrl;
        ctrl.CreateCUIExternal();
        ctrl.ReadConnectedDisplays();
        ctrl.SetPatterns({{CONFIG_CLONE, 0, 1, 163}});
        return ctrl.ApplyPattern(0);
    };
    received();

    EXPECT_EQ(0, apply(LcdAndHdmi(), true));
    EXPECT_TRUE(received());

    Notebook failing = LcdAndHdmi();
    failing.FailNext(kIntelChangeActiveDevices, 5, 7);
    EXPECT_NE(0, apply(failing, true));
    EXPECT_FALSE(received());

    EXPECT_EQ(0, apply(LcdAndHdmi(), false));
    EXPECT_FALSE(received());
    ::DestroyWindow(probe);
}
} // namespace
