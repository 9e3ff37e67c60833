// The resources of Switch as the program and its neighbours rely on them: window names, the
// texts of the information dialog, the two dialog templates, every bitmap, version and manifest.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "panelhop_version.h"
#include "switch/res/resource.h"
#include "switch/view/Artwork.h"

namespace
{
#ifdef RESOURCES_FROM_SWITCH_EXE
constexpr bool kFromSwitchExe = true;
#else
constexpr bool kFromSwitchExe = false;
#endif

// Switch.exe beside this test, loaded as data; without it, the script linked into this test.
class Resources : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!kFromSwitchExe)
        {
            s_Module = GetModuleHandleW(nullptr);
            return;
        }
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring file(path);
        file = file.substr(0, file.find_last_of(L'\\') + 1) + L"Switch.exe";
        s_Module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite()
    {
        if (kFromSwitchExe && s_Module != nullptr)
        {
            FreeLibrary(s_Module);
        }
        s_Module = nullptr;
    }
    void SetUp() override { ASSERT_NE(nullptr, s_Module) << "Switch.exe not loadable"; }

    static std::vector<BYTE> Raw(LPCWSTR type, int id)
    {
        HRSRC found =
            FindResourceExW(s_Module, type, MAKEINTRESOURCEW(id), MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
        if (found == nullptr)
        {
            return {};
        }
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(s_Module, found)));
        return std::vector<BYTE>(data, data + SizeofResource(s_Module, found));
    }

    static HMODULE s_Module;
};
HMODULE Resources::s_Module = nullptr;

struct StringCase
{
    UINT id;
    const wchar_t* text;
};

TEST_F(Resources, StringTableLoadsBackExactly)
{
    const StringCase cases[] = {
        {IDS_APP_TITLE, L"Tovari Panelhop Module"},
        {IDC_SWITCH, L"Tovari Panelhop Module"},
        {IDS_PROJECTION_TITLE, L"プロジェクション オプション"},
        {IDS_PROJECTION_CLASS, L"DisplaySwitchUIWnd"},
        {IDS_QORRIN_TITLE, L"Tovari Wireless Display Connect Disconnect Module"},
        {IDS_QORRIN_CLASS, L"Tovari Wireless Display Connect Disconnect Controller"},
        {IDS_INFO_CONNECTING,
         L"インテル® ワイヤレス・ディスプレイに接続中です。\n接続完了後に再度、FnとF3キーを押してください。"},
        {IDS_INFO_DISCONNECTING,
         L"インテル® ワイヤレス・ディスプレイを切断中です。\n切断完了後に再度、FnとF3キーを押してください。"},
    };
    for (const StringCase& c : cases)
    {
        wchar_t buffer[256] = {};
        const int length = LoadStringW(s_Module, c.id, buffer, ARRAYSIZE(buffer));
        EXPECT_EQ(static_cast<int>(wcslen(c.text)), length) << c.id;
        EXPECT_STREQ(c.text, buffer) << c.id;
    }
    // Exactly one line break, a bare line feed, in each information text.
    for (UINT id : {IDS_INFO_CONNECTING, IDS_INFO_DISCONNECTING})
    {
        wchar_t buffer[256] = {};
        LoadStringW(s_Module, id, buffer, ARRAYSIZE(buffer));
        const std::wstring text(buffer);
        EXPECT_EQ(1, std::count(text.begin(), text.end(), L'\n')) << id;
        EXPECT_EQ(std::wstring::npos, text.find(L'\r')) << id;
    }
}

struct BitmapCase
{
    int id;
    LONG size;
};

// Every bitmap of the 100 % set with its size there.
const BitmapCase kBitmaps[] = {
    {IDB_CLONE_LCD_DSUB_OFF, 80},  {IDB_CLONE_LCD_DSUB_ON, 80},   {IDB_CLONE_LCD_HDMI_OFF, 80},
    {IDB_CLONE_LCD_HDMI_ON, 80},   {IDB_EXTEND_LCD_DSUB_OFF, 80}, {IDB_EXTEND_LCD_DSUB_ON, 80},
    {IDB_EXTEND_LCD_HDMI_OFF, 80}, {IDB_EXTEND_LCD_HDMI_ON, 80},  {IDB_SINGLE_DSUB_OFF, 80},
    {IDB_SINGLE_DSUB_ON, 80},      {IDB_SINGLE_HDMI_OFF, 80},     {IDB_SINGLE_HDMI_ON, 80},
    {IDB_SINGLE_LCD_OFF, 80},      {IDB_SINGLE_LCD_ON, 80},       {IDB_EXTEND_DSUB_LCD_OFF, 80},
    {IDB_EXTEND_DSUB_LCD_ON, 80},  {IDB_EXTEND_HDMI_LCD_OFF, 80}, {IDB_EXTEND_HDMI_LCD_ON, 80},
    {IDB_CLONE_LCD_WIDI_ON, 80},   {IDB_EXTEND_LCD_WIDI_ON, 80},  {IDB_EXTEND_WIDI_LCD_ON, 80},
    {IDB_CLONE_LCD_WIDI_OFF, 80},  {IDB_EXTEND_LCD_WIDI_OFF, 80}, {IDB_EXTEND_WIDI_LCD_OFF, 80},
    {IDB_BACKGROUND, 136},         {IDB_RESOLUTION_ON, 80},       {IDB_RESOLUTION_OFF, 80},
};

TEST_F(Resources, EveryBitmapHasItsSizeAnd24Bits)
{
    for (const BitmapCase& c : kBitmaps)
    {
        const std::vector<BYTE> raw = Raw(RT_BITMAP, c.id);
        ASSERT_GE(raw.size(), sizeof(BITMAPINFOHEADER)) << "bitmap " << c.id << " missing";
        BITMAPINFOHEADER header;
        memcpy(&header, raw.data(), sizeof(header));
        EXPECT_EQ(c.size, header.biWidth) << c.id;
        EXPECT_EQ(c.size, header.biHeight < 0 ? -header.biHeight : header.biHeight) << c.id;
        EXPECT_EQ(24, header.biBitCount) << c.id;
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), header.biCompression) << c.id;
    }
}

// The colour at (x, y) from the top-left of a bottom-up 24-bit bitmap resource.
COLORREF PixelOf(const std::vector<BYTE>& raw, const BITMAPINFOHEADER& header, LONG x, LONG y)
{
    const size_t stride = (static_cast<size_t>(header.biWidth) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t at = header.biSize + (static_cast<size_t>(header.biHeight - 1 - y)) * stride + 3 * x;
    return at + 3 <= raw.size() ? RGB(raw[at + 2], raw[at + 1], raw[at]) : CLR_INVALID;
}

TEST_F(Resources, EveryBitmapAtEveryScalingFromItsSet)
{
    constexpr COLORREF kMagenta = RGB(255, 0, 255);
    constexpr COLORREF kWhite = RGB(255, 255, 255);
    constexpr COLORREF kMidBlue = RGB(125, 172, 205);
    for (const ArtworkSet& set : kArtworkSets)
    {
        for (const BitmapCase& c : kBitmaps)
        {
            const int id = ArtworkId(static_cast<WORD>(c.id), set);
            const std::vector<BYTE> raw = Raw(RT_BITMAP, id);
            ASSERT_GE(raw.size(), sizeof(BITMAPINFOHEADER)) << "bitmap " << id << " missing";
            BITMAPINFOHEADER header;
            memcpy(&header, raw.data(), sizeof(header));
            const LONG size = ScaleToDpi(c.size, set.dpi);
            ASSERT_EQ(size, header.biWidth) << id;
            ASSERT_EQ(size, header.biHeight) << id << ": bottom-up, " << size << " high";
            EXPECT_EQ(24, header.biBitCount) << id;
            EXPECT_EQ(static_cast<DWORD>(BI_RGB), header.biCompression) << id;
            ASSERT_EQ(header.biSize + header.biHeight * ((header.biWidth * 3 + 3) & ~3), raw.size()) << id;
            // The picture of its own kind: a panel with see-through corners, or a tile in its frame.
            const LONG last = size - 1;
            if (c.id == IDB_BACKGROUND)
            {
                EXPECT_EQ(kMagenta, PixelOf(raw, header, 0, 0)) << id;
                EXPECT_EQ(kMagenta, PixelOf(raw, header, last, last)) << id;
                EXPECT_EQ(kWhite, PixelOf(raw, header, size / 2, 0)) << id;
                EXPECT_EQ(kWhite, PixelOf(raw, header, 0, size / 2)) << id;
            }
            else
            {
                for (const POINT p : {POINT{0, 0}, POINT{last, 0}, POINT{0, last}, POINT{last, last}})
                {
                    EXPECT_EQ(kMidBlue, PixelOf(raw, header, p.x, p.y)) << id << " at " << p.x << ", " << p.y;
                }
            }
        }
    }
}

// An extended dialog template read field by field.
struct DialogItem
{
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    WORD classOrdinal = 0;
    std::wstring text;
};

struct DialogTemplate
{
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring title;
    WORD points = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::wstring font;
    std::vector<DialogItem> items;
};

class CTemplateReader
{
public:
    explicit CTemplateReader(const std::vector<BYTE>& raw) : m_Raw(raw) {}
    template <typename T> T Read()
    {
        T value{};
        if (m_At + sizeof(T) <= m_Raw.size())
        {
            memcpy(&value, m_Raw.data() + m_At, sizeof(T));
        }
        m_At += sizeof(T);
        return value;
    }
    std::wstring ReadString()
    {
        std::wstring text;
        for (WCHAR c = Read<WCHAR>(); c != 0 && m_At <= m_Raw.size(); c = Read<WCHAR>())
        {
            text += c;
        }
        return text;
    }
    // Empty, an ordinal (returned), or a string (returned in text).
    WORD ReadNameOrOrdinal(std::wstring* text)
    {
        const WORD first = Read<WORD>();
        if (first == 0xFFFF)
        {
            return Read<WORD>();
        }
        if (first != 0)
        {
            m_At -= sizeof(WORD);
            *text = ReadString();
        }
        return 0;
    }
    void AlignToDword() { m_At = (m_At + 3) & ~static_cast<size_t>(3); }
    bool Overrun() const { return m_At > m_Raw.size(); }

private:
    const std::vector<BYTE>& m_Raw;
    size_t m_At = 0;
};

DialogTemplate ParseDialog(const std::vector<BYTE>& raw)
{
    DialogTemplate dialog;
    CTemplateReader in(raw);
    EXPECT_EQ(1, in.Read<WORD>()) << "version";
    EXPECT_EQ(0xFFFF, in.Read<WORD>()) << "extended template";
    in.Read<DWORD>(); // help id
    dialog.exStyle = in.Read<DWORD>();
    dialog.style = in.Read<DWORD>();
    const WORD count = in.Read<WORD>();
    dialog.x = in.Read<short>();
    dialog.y = in.Read<short>();
    dialog.cx = in.Read<short>();
    dialog.cy = in.Read<short>();
    std::wstring ignored;
    EXPECT_EQ(0, in.ReadNameOrOrdinal(&ignored)) << "menu";
    EXPECT_EQ(0, in.ReadNameOrOrdinal(&ignored)) << "class";
    EXPECT_TRUE(ignored.empty());
    dialog.title = in.ReadString();
    if (dialog.style & DS_SETFONT)
    {
        dialog.points = in.Read<WORD>();
        dialog.weight = in.Read<WORD>();
        dialog.italic = in.Read<BYTE>();
        dialog.charset = in.Read<BYTE>();
        dialog.font = in.ReadString();
    }
    for (WORD i = 0; i < count && !in.Overrun(); ++i)
    {
        in.AlignToDword();
        DialogItem item;
        in.Read<DWORD>(); // help id
        item.exStyle = in.Read<DWORD>();
        item.style = in.Read<DWORD>();
        item.x = in.Read<short>();
        item.y = in.Read<short>();
        item.cx = in.Read<short>();
        item.cy = in.Read<short>();
        item.id = static_cast<int>(in.Read<DWORD>());
        std::wstring className;
        item.classOrdinal = in.ReadNameOrOrdinal(&className);
        EXPECT_TRUE(className.empty()) << "controls use the predefined classes";
        in.ReadNameOrOrdinal(&item.text);
        const WORD extra = in.Read<WORD>();
        for (WORD b = 0; b < extra; ++b)
        {
            in.Read<BYTE>();
        }
        dialog.items.push_back(item);
    }
    EXPECT_FALSE(in.Overrun());
    return dialog;
}

constexpr WORD kButton = 0x0080;
constexpr WORD kStatic = 0x0082;
constexpr DWORD kDefButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kText = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr DWORD kCheckBox = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;

void ExpectItems(const DialogTemplate& dialog, const std::vector<DialogItem>& expected)
{
    ASSERT_EQ(expected.size(), dialog.items.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const DialogItem& want = expected[i];
        const DialogItem& got = dialog.items[i];
        EXPECT_EQ(want.id, got.id) << "control " << i;
        EXPECT_EQ(want.classOrdinal, got.classOrdinal) << "control " << i;
        EXPECT_EQ(want.style, got.style) << "control " << i;
        EXPECT_EQ(0u, got.exStyle) << "control " << i;
        EXPECT_EQ(want.x, got.x) << "control " << i;
        EXPECT_EQ(want.y, got.y) << "control " << i;
        EXPECT_EQ(want.cx, got.cx) << "control " << i;
        EXPECT_EQ(want.cy, got.cy) << "control " << i;
        EXPECT_EQ(want.text, got.text) << "control " << i;
    }
}

TEST_F(Resources, AudioHintDialogTemplate)
{
    const std::vector<BYTE> raw = Raw(RT_DIALOG, IDD_AUDIO_HINT);
    ASSERT_FALSE(raw.empty()) << "no Japanese dialog 184";
    const DialogTemplate dialog = ParseDialog(raw);
    // No system menu, so no close box: OK is the only way out.
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFOREGROUND | DS_SETFONT |
                                 DS_FIXEDSYS),
              dialog.style);
    EXPECT_EQ(static_cast<DWORD>(WS_EX_WINDOWEDGE | WS_EX_TOPMOST), dialog.exStyle);
    EXPECT_EQ(0, dialog.x);
    EXPECT_EQ(0, dialog.y);
    EXPECT_EQ(283, dialog.cx);
    EXPECT_EQ(132, dialog.cy);
    EXPECT_EQ(L"ディスプレイの切り換え", dialog.title);
    EXPECT_EQ(L"MS Shell Dlg", dialog.font);
    EXPECT_EQ(8, dialog.points);
    EXPECT_EQ(400, dialog.weight);
    EXPECT_EQ(0, dialog.italic);
    EXPECT_EQ(DEFAULT_CHARSET, dialog.charset);
    ExpectItems(dialog, {
                            {0, kDefButton, 226, 111, 50, 14, IDOK, kButton, L"OK"},
                            {0, kText, 7, 10, 269, 12, -1, kStatic,
                             L"音声が切り換わらない場合は以下の手順で切り換えが行えます。"},
                            {0, kCheckBox, 15, 108, 156, 10, IDC_NO_SHOW_AGAIN, kButton,
                             L"次回からこのダイアログを表示しない"},
                            {0, kText, 7, 33, 269, 19, -1, kStatic,
                             L"1.「スタート」－「コントロールパネル」－「ハードウェアとサウンド」をクリック"},
                            {0, kText, 7, 52, 269, 10, -1, kStatic, L"2.「サウンド」をクリック"},
                            {0, kText, 7, 71, 269, 10, -1, kStatic,
                             L"3.「再生」タブで、使用する再生デバイスを選択して「規定値に設定」をクリック"},
                            {0, kText, 7, 90, 269, 11, -1, kStatic, L"4.「OK」をクリック"},
                        });
}

TEST_F(Resources, InformationDialogTemplate)
{
    const std::vector<BYTE> raw = Raw(RT_DIALOG, IDD_ONCONNECT);
    ASSERT_FALSE(raw.empty()) << "no Japanese dialog 185";
    const DialogTemplate dialog = ParseDialog(raw);
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_CENTER | DS_SETFOREGROUND |
                                 DS_MODALFRAME | DS_SETFONT | DS_SYSMODAL),
              dialog.style);
    EXPECT_EQ(static_cast<DWORD>(WS_EX_APPWINDOW | WS_EX_TOPMOST), dialog.exStyle);
    EXPECT_EQ(0, dialog.x);
    EXPECT_EQ(0, dialog.y);
    EXPECT_EQ(200, dialog.cx);
    EXPECT_EQ(60, dialog.cy);
    EXPECT_EQ(L"ディスプレイの切り換え", dialog.title);
    EXPECT_EQ(L"メイリオ", dialog.font);
    EXPECT_EQ(11, dialog.points);
    EXPECT_EQ(400, dialog.weight);
    EXPECT_EQ(0, dialog.italic);
    EXPECT_EQ(SHIFTJIS_CHARSET, dialog.charset);
    ExpectItems(dialog,
                {
                    {0, kDefButton, 155, 41, 35, 12, IDOK, kButton, L"OK"},
                    {0, kText, 10, 5, 180, 32, IDC_TEXT_INFORMATION, kStatic, L"IDC_TEXT_INFORMATION"},
                });
}

TEST_F(Resources, VersionFromTheProjectAndTheManifest)
{
    constexpr WORD kVersion[] = {PANELHOP_VERSION_COMMAS};
    const std::vector<BYTE> version = Raw(RT_VERSION, VS_VERSION_INFO);
    ASSERT_FALSE(version.empty());
    const DWORD signature = VS_FFI_SIGNATURE;
    const auto at = std::search(version.begin(), version.end(), reinterpret_cast<const BYTE*>(&signature),
                                reinterpret_cast<const BYTE*>(&signature) + sizeof(signature));
    ASSERT_TRUE(at != version.end()) << "no fixed file info";
    ASSERT_GE(static_cast<size_t>(version.end() - at), sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO info;
    memcpy(&info, &*at, sizeof(info));
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(kVersion[1], kVersion[0])), info.dwFileVersionMS);
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(kVersion[3], kVersion[2])), info.dwFileVersionLS);

    HRSRC found = FindResourceW(s_Module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(nullptr, found);
    const auto* data = static_cast<const char*>(LockResource(LoadResource(s_Module, found)));
    const std::string manifest(data, SizeofResource(s_Module, found));
    for (const char* needle :
         {"level=\"asInvoker\"", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
          "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
    {
        EXPECT_NE(std::string::npos, manifest.find(needle)) << needle;
    }
}

TEST_F(Resources, ManifestDeclaresPerMonitorDpiAwareness)
{
    HRSRC found = FindResourceW(s_Module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(nullptr, found);
    const auto* data = static_cast<const char*>(LockResource(LoadResource(s_Module, found)));
    const std::string manifest(data, SizeofResource(s_Module, found));
    // Windows 10 1607 and later, then the fall-back of Windows 8.1 (per monitor) and 7 (system).
    for (const char* needle :
         {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
          "PerMonitor</dpiAwareness>",
          "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
          "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">"})
    {
        EXPECT_NE(std::string::npos, manifest.find(needle)) << needle;
    }
}
} // namespace
