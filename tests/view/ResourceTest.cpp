// The resources of Switch as the program and its neighbours rely on them: window names, the
// texts of the information dialog and of the overlay for screen readers, and the two dialog
// templates in Japanese and in English, every
// bitmap (stored and as the overlay decodes it), version and manifest. Run under a Japanese, an
// English and a German UI language.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "panelhop_version.h"
#include "switch/res/resource.h"
#include "switch/view/Artwork.h"
#include "tests/support/DialogTemplate.h"
#include "tests/support/TestSupport.h"
#include "tests/view/DecodedArtwork.h"
#include "tests/view/GdiplusEnvironment.h"

namespace
{
[[maybe_unused]] ::testing::Environment* const g_Gdiplus =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

constexpr LANGID kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
constexpr LANGID kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Switch.exe beside this test, loaded as data.
class Resources : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring file(path);
        file = file.substr(0, file.find_last_of(L'\\') + 1) + L"Switch.exe";
        s_Module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite()
    {
        if (s_Module != nullptr)
        {
            FreeLibrary(s_Module);
        }
        s_Module = nullptr;
    }
    void SetUp() override { ASSERT_NE(nullptr, s_Module) << "Switch.exe not loadable"; }

    // Pictures and manifest exist once, in Japanese (the version once too, in English).
    static std::vector<BYTE> Raw(LPCWSTR type, int id)
    {
        return testing_support::ResourceBytes(s_Module, type, id, kJapanese);
    }

    static HMODULE s_Module;
};
HMODULE Resources::s_Module = nullptr;

// Names are the same in every language (english null); texts a person reads have both.
struct StringCase
{
    UINT id;
    const wchar_t* japanese;
    const wchar_t* english;
};

TEST_F(Resources, StringTableLoadsBackInTheUiLanguage)
{
    const StringCase cases[] = {
        {IDS_APP_TITLE, L"Tovari Panelhop Module", nullptr},
        {IDC_SWITCH, L"Tovari Panelhop Module", nullptr},
        {IDS_PROJECTION_TITLE, L"プロジェクション オプション", nullptr},
        {IDS_PROJECTION_CLASS, L"DisplaySwitchUIWnd", nullptr},
        {IDS_QORRIN_TITLE, L"Tovari Wireless Display Connect Disconnect Module", nullptr},
        {IDS_QORRIN_CLASS, L"Tovari Wireless Display Connect Disconnect Controller", nullptr},
        {IDS_INFO_CONNECTING,
         L"インテル® ワイヤレス・ディスプレイに接続中です。\n接続完了後に再度、FnとF3キーを押してください。",
         L"Connecting to Intel® Wireless Display.\nWhen it is connected, press Fn and F3 again."},
        {IDS_INFO_DISCONNECTING,
         L"インテル® ワイヤレス・ディスプレイを切断中です。\n切断完了後に再度、FnとF3キーを押してください。",
         L"Disconnecting Intel® Wireless Display.\nWhen it is disconnected, press Fn and F3 again."},
        // What a screen reader says of the overlay: FormatMessage inserts in the place texts.
        {IDS_ITEMS_LIST, L"ディスプレイの切り換え", L"Switching Displays"},
        {IDS_ITEM_POSITION, L"%2!d! 個中 %1!d! 番目", L"%1!d! of %2!d!"},
        {IDS_ITEM_RESOLUTION, L"%1!u! x %2!u!", L"%1!u! x %2!u!"},
        {IDS_ITEM_SINGLE_LCD, L"LCDのみ", L"LCD alone"},
        {IDS_ITEM_SINGLE_DSUB, L"D-SUBのみ", L"D-SUB alone"},
        {IDS_ITEM_SINGLE_HDMI, L"HDMIのみ", L"HDMI alone"},
        {IDS_ITEM_CLONE_LCD_DSUB, L"LCDとD-SUBに同じ画面", L"Same picture on LCD and D-SUB"},
        {IDS_ITEM_CLONE_LCD_HDMI, L"LCDとHDMIに同じ画面", L"Same picture on LCD and HDMI"},
        {IDS_ITEM_CLONE_LCD_WIDI, L"LCDとワイヤレス・ディスプレイに同じ画面",
         L"Same picture on LCD and wireless display"},
        {IDS_ITEM_EXTEND_LCD_DSUB, L"拡張: LCD (メイン)、D-SUB", L"Extended: LCD primary, D-SUB"},
        {IDS_ITEM_EXTEND_DSUB_LCD, L"拡張: D-SUB (メイン)、LCD", L"Extended: D-SUB primary, LCD"},
        {IDS_ITEM_EXTEND_LCD_HDMI, L"拡張: LCD (メイン)、HDMI", L"Extended: LCD primary, HDMI"},
        {IDS_ITEM_EXTEND_HDMI_LCD, L"拡張: HDMI (メイン)、LCD", L"Extended: HDMI primary, LCD"},
        {IDS_ITEM_EXTEND_LCD_WIDI, L"拡張: LCD (メイン)、ワイヤレス・ディスプレイ",
         L"Extended: LCD primary, wireless display"},
        {IDS_ITEM_EXTEND_WIDI_LCD, L"拡張: ワイヤレス・ディスプレイ (メイン)、LCD",
         L"Extended: wireless display primary, LCD"},
        {IDS_ITEM_EXTEND_ALL, L"すべてのディスプレイを拡張", L"All displays extended"},
        {IDS_ITEM_CLONE_ALL, L"すべてのディスプレイに同じ画面", L"Same picture on all displays"},
        {IDS_ITEM_EXTERNAL_ONLY, L"外部ディスプレイのみ", L"External displays only"},
    };
    ASSERT_TRUE(testing_support::HasTheLocalesUiLanguage())
        << "the bench did not give this run its UI language";
    // Windows' own lookup: Japanese on a Japanese UI, English on any other.
    const bool japaneseUi = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
    for (const StringCase& c : cases)
    {
        const wchar_t* expected = japaneseUi || c.english == nullptr ? c.japanese : c.english;
        wchar_t buffer[256] = {};
        const int length = LoadStringW(s_Module, c.id, buffer, ARRAYSIZE(buffer));
        EXPECT_EQ(static_cast<int>(wcslen(expected)), length) << c.id;
        EXPECT_STREQ(expected, buffer) << c.id;
        if (c.english == nullptr)
        {
            EXPECT_EQ(c.japanese, testing_support::ResourceString(s_Module, c.id, kNeutral)) << c.id;
            continue;
        }
        const std::wstring texts[] = {testing_support::ResourceString(s_Module, c.id, kJapanese),
                                      testing_support::ResourceString(s_Module, c.id, kEnglish)};
        EXPECT_EQ(c.japanese, texts[0]) << c.id;
        EXPECT_EQ(c.english, texts[1]) << c.id;
        // Exactly one line break, a bare line feed, in each information text; none in the others.
        const int lineBreaks = c.id == IDS_INFO_CONNECTING || c.id == IDS_INFO_DISCONNECTING ? 1 : 0;
        for (const std::wstring& text : texts)
        {
            EXPECT_EQ(lineBreaks, std::count(text.begin(), text.end(), L'\n')) << c.id;
            EXPECT_EQ(std::wstring::npos, text.find(L'\r')) << c.id;
        }
    }
}

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMidBlue = RGB(125, 172, 205);
constexpr COLORREF kPaleBlue = RGB(227, 241, 250);

struct BitmapCase
{
    int id;
    LONG size;
    COLORREF paper; // of a tile, inside its frame; of the background, its middle
};

// Every bitmap of the 100 % set with its size there.
const BitmapCase kBitmaps[] = {
    {IDB_CLONE_LCD_DSUB_OFF, 80, kPaleBlue},
    {IDB_CLONE_LCD_DSUB_ON, 80, kMidBlue},
    {IDB_CLONE_LCD_HDMI_OFF, 80, kPaleBlue},
    {IDB_CLONE_LCD_HDMI_ON, 80, kMidBlue},
    {IDB_EXTEND_LCD_DSUB_OFF, 80, kPaleBlue},
    {IDB_EXTEND_LCD_DSUB_ON, 80, kMidBlue},
    {IDB_EXTEND_LCD_HDMI_OFF, 80, kPaleBlue},
    {IDB_EXTEND_LCD_HDMI_ON, 80, kMidBlue},
    {IDB_SINGLE_DSUB_OFF, 80, kPaleBlue},
    {IDB_SINGLE_DSUB_ON, 80, kMidBlue},
    {IDB_SINGLE_HDMI_OFF, 80, kPaleBlue},
    {IDB_SINGLE_HDMI_ON, 80, kMidBlue},
    {IDB_SINGLE_LCD_OFF, 80, kPaleBlue},
    {IDB_SINGLE_LCD_ON, 80, kMidBlue},
    {IDB_EXTEND_DSUB_LCD_OFF, 80, kPaleBlue},
    {IDB_EXTEND_DSUB_LCD_ON, 80, kMidBlue},
    {IDB_EXTEND_HDMI_LCD_OFF, 80, kPaleBlue},
    {IDB_EXTEND_HDMI_LCD_ON, 80, kMidBlue},
    {IDB_CLONE_LCD_WIDI_ON, 80, kMidBlue},
    {IDB_EXTEND_LCD_WIDI_ON, 80, kMidBlue},
    {IDB_EXTEND_WIDI_LCD_ON, 80, kMidBlue},
    {IDB_CLONE_LCD_WIDI_OFF, 80, kPaleBlue},
    {IDB_EXTEND_LCD_WIDI_OFF, 80, kPaleBlue},
    {IDB_EXTEND_WIDI_LCD_OFF, 80, kPaleBlue},
    {IDB_CLONE_ALL_OFF, 80, kPaleBlue},
    {IDB_CLONE_ALL_ON, 80, kMidBlue},
    {IDB_EXTEND_ALL_OFF, 80, kPaleBlue},
    {IDB_EXTEND_ALL_ON, 80, kMidBlue},
    {IDB_EXTERNAL_ONLY_OFF, 80, kPaleBlue},
    {IDB_EXTERNAL_ONLY_ON, 80, kMidBlue},
    {IDB_BACKGROUND, 136, kWhite},
    {IDB_RESOLUTION_ON, 80, kMidBlue},
    {IDB_RESOLUTION_OFF, 80, kPaleBlue},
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

// A PNG's chunk types in their order (a run of IDAT counted once) and its header fields.
struct PngLayout
{
    std::vector<std::string> chunks;
    ULONG width = 0;
    ULONG height = 0;
    BYTE depth = 0;
    BYTE colourType = 0;
    BYTE interlace = 0;
};

ULONG BigEndian(const BYTE* at)
{
    return static_cast<ULONG>(at[0]) << 24 | static_cast<ULONG>(at[1]) << 16 |
           static_cast<ULONG>(at[2]) << 8 | at[3];
}

PngLayout ParsePng(const std::vector<BYTE>& raw)
{
    constexpr BYTE kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PngLayout png;
    if (raw.size() < sizeof(kSignature) || memcmp(raw.data(), kSignature, sizeof(kSignature)) != 0)
    {
        return png;
    }
    for (size_t at = sizeof(kSignature); at + 12 <= raw.size();)
    {
        const ULONG length = BigEndian(&raw[at]);
        const std::string type(reinterpret_cast<const char*>(&raw[at + 4]), 4);
        if (type == "IHDR" && length == 13 && at + 8 + length <= raw.size())
        {
            const BYTE* header = &raw[at + 8];
            png.width = BigEndian(header);
            png.height = BigEndian(header + 4);
            png.depth = header[8];
            png.colourType = header[9];
            png.interlace = header[12];
        }
        if (png.chunks.empty() || png.chunks.back() != type || type != "IDAT")
        {
            png.chunks.push_back(type);
        }
        at += 12 + static_cast<size_t>(length);
    }
    return png;
}

TEST_F(Resources, EveryBitmapAtEveryScalingFromItsSet)
{
    for (const ArtworkSet& set : kArtworkSets)
    {
        for (const BitmapCase& c : kBitmaps)
        {
            const int id = ArtworkId(static_cast<WORD>(c.id), set);
            SCOPED_TRACE(testing::Message() << "bitmap " << id);
            const LONG size = ScaleToDpi(c.size, set.dpi);
            std::vector<BYTE> raw;
            BITMAPINFOHEADER header = {};
            if (set.format == ArtworkFormat::Bitmap)
            {
                raw = Raw(RT_BITMAP, id);
                ASSERT_GE(raw.size(), sizeof(BITMAPINFOHEADER)) << "missing";
                memcpy(&header, raw.data(), sizeof(header));
                ASSERT_EQ(size, header.biWidth);
                ASSERT_EQ(size, header.biHeight) << "bottom-up, " << size << " high";
                EXPECT_EQ(24, header.biBitCount);
                EXPECT_EQ(static_cast<DWORD>(BI_RGB), header.biCompression);
                ASSERT_EQ(header.biSize + header.biHeight * ((header.biWidth * 3 + 3) & ~3), raw.size());
            }
            else
            {
                // 8-bit RGB without alpha, and no chunk (gAMA, cHRM, sRGB, iCCP...) by which a
                // decoder would convert the colours.
                const PngLayout png = ParsePng(Raw(kPngResourceType, id));
                EXPECT_EQ((std::vector<std::string>{"IHDR", "IDAT", "IEND"}), png.chunks);
                ASSERT_EQ(static_cast<ULONG>(size), png.width);
                ASSERT_EQ(static_cast<ULONG>(size), png.height);
                EXPECT_EQ(8, png.depth);
                EXPECT_EQ(2, png.colourType);
                EXPECT_EQ(0, png.interlace);
            }

            // As the overlay draws from it, the exact colours: a panel of white and see-through
            // magenta, or a tile in its frame (3 px at 100 %, rounded down) around its paper.
            const DecodedArtwork decoded = DecodeArtwork(s_Module, static_cast<WORD>(c.id), set.dpi);
            ASSERT_EQ(size, decoded.width) << "not decoded";
            ASSERT_EQ(size, decoded.height);
            const LONG last = size - 1;
            if (c.id == IDB_BACKGROUND)
            {
                EXPECT_EQ(kMagenta, decoded.At(0, 0));
                EXPECT_EQ(kMagenta, decoded.At(last, last));
                EXPECT_EQ(kWhite, decoded.At(size / 2, 0));
                EXPECT_EQ(kWhite, decoded.At(0, size / 2));
                EXPECT_EQ(kWhite, decoded.At(size / 2, size / 2));
                EXPECT_EQ(0, std::count_if(decoded.pixels.begin(), decoded.pixels.end(),
                                           [](COLORREF p) { return p != kWhite && p != kMagenta; }));
            }
            else
            {
                const LONG frame = 3 * static_cast<LONG>(set.dpi) / static_cast<LONG>(kBaseDpi);
                int offFrame = 0;
                for (LONG y = 0; y < size; ++y)
                {
                    for (LONG x = 0; x < size; ++x)
                    {
                        const bool inFrame = std::min({x, y, last - x, last - y}) < frame;
                        offFrame += inFrame && decoded.At(x, y) != kMidBlue ? 1 : 0;
                    }
                }
                EXPECT_EQ(0, offFrame) << "frame pixels not mid-blue";
                EXPECT_EQ(c.paper, decoded.At(frame, frame));
                EXPECT_EQ(c.paper, decoded.At(last - frame, last - frame));
            }
            if (set.format == ArtworkFormat::Bitmap)
            {
                int differing = 0;
                for (LONG y = 0; y < size; ++y)
                {
                    for (LONG x = 0; x < size; ++x)
                    {
                        differing += decoded.At(x, y) != PixelOf(raw, header, x, y) ? 1 : 0;
                    }
                }
                EXPECT_EQ(0, differing) << "pixels drawn other than stored";
            }
        }
    }
}

// What both languages of a dialog share: ids, controls, sizes and styles.
struct ItemLayout
{
    int id;
    WORD classOrdinal;
    DWORD style;
    short x, y, cx, cy;
};

struct DialogLayout
{
    int id;
    DWORD style;
    DWORD exStyle;
    short cx, cy;
    std::vector<ItemLayout> items;
};

// What differs: the texts (in the order of the controls) and the font.
struct DialogLanguage
{
    LANGID language;
    std::wstring title;
    std::wstring font;
    WORD points;
    BYTE charset;
    std::vector<std::wstring> texts;
};

constexpr WORD kButton = 0x0080;
constexpr WORD kStatic = 0x0082;
constexpr DWORD kDefButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kText = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr DWORD kCheckBox = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;

void ExpectDialog(HMODULE module, const DialogLayout& layout, const DialogLanguage& language)
{
    SCOPED_TRACE(testing::Message() << "dialog " << layout.id << ", language " << std::hex
                                    << language.language);
    const std::vector<BYTE> raw =
        testing_support::ResourceBytes(module, RT_DIALOG, layout.id, language.language);
    ASSERT_FALSE(raw.empty()) << "no dialog in this language";
    testing_support::DialogTemplate dialog;
    ASSERT_TRUE(testing_support::ParseDialog(raw, &dialog));
    EXPECT_EQ(layout.style, dialog.style);
    EXPECT_EQ(layout.exStyle, dialog.exStyle);
    EXPECT_EQ(0, dialog.x);
    EXPECT_EQ(0, dialog.y);
    EXPECT_EQ(layout.cx, dialog.cx);
    EXPECT_EQ(layout.cy, dialog.cy);
    EXPECT_FALSE(dialog.hasMenu);
    EXPECT_FALSE(dialog.hasClass);
    EXPECT_EQ(language.title, dialog.title);
    EXPECT_EQ(language.font, dialog.font);
    EXPECT_EQ(language.points, dialog.points);
    EXPECT_EQ(400, dialog.weight);
    EXPECT_EQ(0, dialog.italic);
    EXPECT_EQ(language.charset, dialog.charset);
    ASSERT_EQ(layout.items.size(), dialog.items.size());
    ASSERT_EQ(layout.items.size(), language.texts.size());
    for (size_t i = 0; i < layout.items.size(); ++i)
    {
        const ItemLayout& want = layout.items[i];
        const testing_support::DialogItem& got = dialog.items[i];
        SCOPED_TRACE(testing::Message() << "control " << i);
        EXPECT_EQ(want.id, got.id);
        EXPECT_EQ(want.classOrdinal, got.classOrdinal);
        EXPECT_TRUE(got.className.empty()) << "controls use the predefined classes";
        EXPECT_EQ(want.style, got.style);
        EXPECT_EQ(0u, got.exStyle);
        EXPECT_EQ(want.x, got.x);
        EXPECT_EQ(want.y, got.y);
        EXPECT_EQ(want.cx, got.cx);
        EXPECT_EQ(want.cy, got.cy);
        EXPECT_EQ(language.texts[i], got.text);
    }
}

TEST_F(Resources, AudioHintDialogInBothLanguages)
{
    // No system menu, so no close box: OK is the only way out.
    const DialogLayout layout = {IDD_AUDIO_HINT,
                                 WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFOREGROUND | DS_SETFONT |
                                     DS_FIXEDSYS,
                                 WS_EX_WINDOWEDGE | WS_EX_TOPMOST,
                                 283,
                                 132,
                                 {
                                     {IDOK, kButton, kDefButton, 226, 111, 50, 14},
                                     {-1, kStatic, kText, 7, 10, 269, 12},
                                     {IDC_NO_SHOW_AGAIN, kButton, kCheckBox, 15, 108, 156, 10},
                                     {-1, kStatic, kText, 7, 33, 269, 19},
                                     {-1, kStatic, kText, 7, 52, 269, 10},
                                     {-1, kStatic, kText, 7, 71, 269, 10},
                                     {-1, kStatic, kText, 7, 90, 269, 11},
                                 }};
    const DialogLanguage languages[] = {
        {kJapanese,
         L"ディスプレイの切り換え",
         L"MS Shell Dlg",
         8,
         DEFAULT_CHARSET,
         {L"OK", L"音声が切り換わらない場合は以下の手順で切り換えが行えます。",
          L"次回からこのダイアログを表示しない",
          L"1.「スタート」－「コントロールパネル」－「ハードウェアとサウンド」をクリック",
          L"2.「サウンド」をクリック",
          L"3.「再生」タブで、使用する再生デバイスを選択して「規定値に設定」をクリック",
          L"4.「OK」をクリック"}},
        {kEnglish,
         L"Switching Displays",
         L"MS Shell Dlg",
         8,
         DEFAULT_CHARSET,
         {L"OK", L"If the sound does not follow, you can switch it over as follows.",
          L"Don't show this again",
          L"1. Press the Windows key, type Control Panel, open it and click Hardware and Sound.",
          L"2. Click Sound.", L"3. On the Playback tab, select the device to use and click Set Default.",
          L"4. Click OK."}},
    };
    for (const DialogLanguage& language : languages)
    {
        ExpectDialog(s_Module, layout, language);
    }
}

TEST_F(Resources, InformationDialogInBothLanguages)
{
    const DialogLayout layout = {IDD_ONCONNECT,
                                 WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_CENTER | DS_SETFOREGROUND |
                                     DS_MODALFRAME | DS_SETFONT | DS_SYSMODAL,
                                 WS_EX_APPWINDOW | WS_EX_TOPMOST,
                                 200,
                                 60,
                                 {
                                     {IDOK, kButton, kDefButton, 155, 41, 35, 12},
                                     {IDC_TEXT_INFORMATION, kStatic, kText, 10, 5, 180, 32},
                                 }};
    const DialogLanguage languages[] = {
        {kJapanese,
         L"ディスプレイの切り換え",
         L"メイリオ",
         11,
         SHIFTJIS_CHARSET,
         {L"OK", L"IDC_TEXT_INFORMATION"}},
        {kEnglish,
         L"Switching Displays",
         L"MS Shell Dlg 2",
         11,
         DEFAULT_CHARSET,
         {L"OK", L"IDC_TEXT_INFORMATION"}},
    };
    for (const DialogLanguage& language : languages)
    {
        ExpectDialog(s_Module, layout, language);
    }
}

TEST_F(Resources, VersionFromTheProjectAndTheManifest)
{
    constexpr WORD kVersion[] = {PANELHOP_VERSION_COMMAS};
    const std::vector<BYTE> version =
        testing_support::ResourceBytes(s_Module, RT_VERSION, VS_VERSION_INFO, kEnglish);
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
