#include "standins/notebook/Notebook.h"

#include "switch/common/UniqueHandle.h"

#include <strsafe.h>

#include <cstdarg>
#include <cstdlib>
#include <utility>

namespace
{
struct KindRow
{
    DisplayKind kind;
    const char* name;
    int atiType;
    int intelType;
    int nvConnector;
    LONGLONG dcTechnology;
    int dcWidth;
    int dcHeight;
};

constexpr KindRow kKinds[] = {
    {DisplayKind::Lcd, "lcd", 1, 2, 0x40, 0x80000000LL, 1366, 768},
    {DisplayKind::Dsub, "dsub", 2, 1, 0x00, 0, 1280, 1024},
    {DisplayKind::Hdmi, "hdmi", 4, 3, 0x61, 5, 1920, 1080},
    {DisplayKind::Tv, "tv", 3, 4, 0x11, 1, 720, 480},
    {DisplayKind::Other, "other", 0, 0, 0x30, 0xFFFFFFFFLL, 1920, 1080},
};

constexpr struct
{
    Arrangement arrangement;
    const char* name;
} kArrangements[] = {
    {Arrangement::None, "none"},
    {Arrangement::Single, "single"},
    {Arrangement::Clone, "clone"},
    {Arrangement::Extend, "extend"},
};

constexpr LONGLONG kIntelUidBase = 0x1000;
constexpr LONGLONG kDcAdapter = 0x1;
constexpr LONGLONG kDcTargetBase = 0x100;
constexpr size_t kMaxFileBytes = 1 << 20;

const KindRow& RowOf(DisplayKind kind)
{
    for (const KindRow& row : kKinds)
    {
        if (row.kind == kind)
        {
            return row;
        }
    }
    return kKinds[4];
}

void FillDefaults(Display& d, int position)
{
    const KindRow& row = RowOf(d.kind);
    if (d.atiBit == Display::kAuto)
    {
        d.atiBit = position;
    }
    if (d.atiType == Display::kAuto)
    {
        d.atiType = row.atiType;
    }
    if (d.intelIndex == Display::kAuto)
    {
        d.intelIndex = position;
    }
    if (d.intelType == Display::kAuto)
    {
        d.intelType = row.intelType;
    }
    if (d.intelUid == Display::kAuto)
    {
        d.intelUid = kIntelUidBase + position;
    }
    if (d.nvBit == Display::kAuto)
    {
        d.nvBit = position < 32 ? (1LL << position) : 0;
    }
    if (d.nvConnectors.empty())
    {
        d.nvConnectors.push_back(row.nvConnector);
    }
    if (d.dcAdapter == Display::kAuto)
    {
        d.dcAdapter = kDcAdapter;
    }
    if (d.dcTarget == Display::kAuto)
    {
        d.dcTarget = kDcTargetBase + position;
    }
    if (d.dcTechnology == Display::kAuto)
    {
        d.dcTechnology = row.dcTechnology;
    }
    if (d.dcNameTechnology == Display::kAuto)
    {
        d.dcNameTechnology = d.dcTechnology;
    }
    if (d.dcWidth == Display::kAuto || d.dcHeight == Display::kAuto)
    {
        d.dcWidth = row.dcWidth;
        d.dcHeight = row.dcHeight;
    }
}

Display Make(DisplayKind kind, std::string name)
{
    Display d;
    d.name = std::move(name);
    d.kind = kind;
    return d;
}

std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        {
            ++i;
        }
        if (i >= line.size() || line[i] == '#')
        {
            break;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
        {
            ++i;
        }
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// Decimal or 0x hex, optionally negative; anything unreadable is 0.
LONGLONG Number(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 0);
}

std::vector<int> NumberList(const std::string& text)
{
    std::vector<int> values;
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty())
        {
            values.push_back(static_cast<int>(Number(item)));
        }
        if (comma == std::string::npos)
        {
            break;
        }
        start = comma + 1;
    }
    return values;
}

bool ReadWholeFile(const std::wstring& path, std::string* text)
{
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        return false;
    }
    text->clear();
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
    {
        text->append(buffer, read);
        if (text->size() > kMaxFileBytes)
        {
            return false;
        }
    }
    return true;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Every notebook is written through Notebook::Save, which counts its saves in a counter that all
// processes of the session share. A stand-in reads its notebook again only when that count or the
// file's size or time has moved: a file read under Wine costs about 0.3 ms, more than a driver takes
// for its whole answer, and one start of Switch makes a dozen calls.
volatile LONG* SharedSaveCount()
{
    static volatile LONG* const count = []() -> volatile LONG*
    {
        // Kept for the life of the process, like the stand-in that uses it.
        HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG),
                                              L"Local\\PanelhopNotebookSaves");
        void* view =
            mapping != nullptr ? ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONG)) : nullptr;
        return static_cast<volatile LONG*>(view);
    }
    ();
    return count;
}

struct FileVersion
{
    LONG saves;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
};

bool SameVersion(const FileVersion& a, const FileVersion& b)
{
    return a.saves == b.saves && a.attributes.nFileSizeLow == b.attributes.nFileSizeLow &&
           a.attributes.nFileSizeHigh == b.attributes.nFileSizeHigh &&
           ::CompareFileTime(&a.attributes.ftLastWriteTime, &b.attributes.ftLastWriteTime) == 0;
}

// The notebook's text as it is now, from the last read while nothing has written it since.
bool ReadNotebookText(const std::wstring& path, std::string* text)
{
    static std::wstring s_Path;
    static std::string s_Text;
    static FileVersion s_Version = {};
    static bool s_Kept = false;

    volatile LONG* const saves = SharedSaveCount();
    FileVersion now = {};
    const bool known =
        saves != nullptr && ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &now.attributes);
    now.saves = saves != nullptr ? ::InterlockedCompareExchange(saves, 0, 0) : 0;
    if (known && s_Kept && s_Path == path && SameVersion(now, s_Version))
    {
        *text = s_Text;
        return true;
    }
    s_Kept = false;
    if (!ReadWholeFile(path, text))
    {
        return false;
    }
    if (known)
    {
        s_Path = path;
        s_Text = *text;
        s_Version = now;
        s_Kept = true;
    }
    return true;
}

bool WriteWholeFile(const std::wstring& path, const std::string& text)
{
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        return false;
    }
    DWORD written = 0;
    return ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

void ParseDisplay(const std::vector<std::string>& tokens, Display& d)
{
    for (size_t i = 2; i < tokens.size(); ++i)
    {
        const size_t eq = tokens[i].find('=');
        if (eq == std::string::npos)
        {
            continue;
        }
        const std::string key = tokens[i].substr(0, eq);
        const std::string value = tokens[i].substr(eq + 1);
        if (key == "kind")
        {
            for (const KindRow& row : kKinds)
            {
                if (value == row.name)
                {
                    d.kind = row.kind;
                }
            }
        }
        else if (key == "connected")
        {
            d.connected = Number(value) != 0;
        }
        else if (key == "ddc")
        {
            d.ddc = Number(value) != 0;
        }
        else if (key == "ati.bit")
        {
            d.atiBit = static_cast<int>(Number(value));
        }
        else if (key == "ati.type")
        {
            d.atiType = static_cast<int>(Number(value));
        }
        else if (key == "intel.adapter")
        {
            d.intelAdapter = static_cast<int>(Number(value));
        }
        else if (key == "intel.index")
        {
            d.intelIndex = static_cast<int>(Number(value));
        }
        else if (key == "intel.type")
        {
            d.intelType = static_cast<int>(Number(value));
        }
        else if (key == "intel.uid")
        {
            d.intelUid = Number(value);
        }
        else if (key == "intel.status")
        {
            d.intelStatus = static_cast<DWORD>(Number(value));
        }
        else if (key == "nv.bit")
        {
            d.nvBit = Number(value);
        }
        else if (key == "nv.connectors")
        {
            d.nvConnectors = NumberList(value);
        }
        else if (key == "dc.adapter")
        {
            d.dcAdapter = Number(value);
        }
        else if (key == "dc.target")
        {
            d.dcTarget = Number(value);
        }
        else if (key == "dc.tech")
        {
            d.dcTechnology = Number(value);
        }
        else if (key == "dc.nametech")
        {
            d.dcNameTechnology = Number(value);
        }
        else if (key == "dc.available")
        {
            d.dcAvailable = Number(value) != 0;
        }
        else if (key == "dc.mode")
        {
            const size_t x = value.find('x');
            d.dcWidth = static_cast<int>(Number(value.substr(0, x)));
            d.dcHeight = x == std::string::npos ? 0 : static_cast<int>(Number(value.substr(x + 1)));
        }
    }
}

// "source ADAPTER ID X Y WIDTH HEIGHT NAME..."
DisplaySource ParseSource(const std::vector<std::string>& tokens)
{
    DisplaySource source;
    source.adapter = Number(tokens[1]);
    source.id = static_cast<int>(Number(tokens[2]));
    source.x = static_cast<LONG>(Number(tokens[3]));
    source.y = static_cast<LONG>(Number(tokens[4]));
    source.width = static_cast<int>(Number(tokens[5]));
    source.height = static_cast<int>(Number(tokens[6]));
    source.displays.assign(tokens.begin() + 7, tokens.end());
    return source;
}

// The module holding this code: the stand-in DLL that links the library, or the test program.
HMODULE OwnModule()
{
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}
} // namespace

bool SourcesTouch(const DisplaySource& a, const DisplaySource& b)
{
    const bool side =
        (a.x + a.width == b.x || b.x + b.width == a.x) && a.y < b.y + b.height && b.y < a.y + a.height;
    const bool edge =
        (a.y + a.height == b.y || b.y + b.height == a.y) && a.x < b.x + b.width && b.x < a.x + a.width;
    return side || edge;
}

Display Display::Lcd(std::string name)
{
    return Make(DisplayKind::Lcd, std::move(name));
}
Display Display::Dsub(std::string name)
{
    return Make(DisplayKind::Dsub, std::move(name));
}
Display Display::Hdmi(std::string name)
{
    return Make(DisplayKind::Hdmi, std::move(name));
}
Display Display::Tv(std::string name)
{
    return Make(DisplayKind::Tv, std::move(name));
}
Display Display::Other(std::string name)
{
    return Make(DisplayKind::Other, std::move(name));
}

Display& Display::Disconnected()
{
    connected = false;
    return *this;
}

Display& Display::NoDdc()
{
    ddc = false;
    return *this;
}

Display& Display::Ati(int bit, int type)
{
    atiBit = bit;
    atiType = type;
    return *this;
}

Display& Display::AtiType(int type)
{
    atiType = type;
    return *this;
}

Display& Display::Intel(int adapter, int index, int type, DWORD uid, DWORD extraStatus)
{
    intelAdapter = adapter;
    intelIndex = index;
    intelType = type;
    intelUid = uid;
    intelStatus = extraStatus;
    return *this;
}

Display& Display::Nvidia(DWORD bit, std::vector<int> connectors)
{
    nvBit = bit;
    nvConnectors = std::move(connectors);
    return *this;
}

Display& Display::DisplayConfig(LONGLONG adapter, LONGLONG target)
{
    dcAdapter = adapter;
    dcTarget = target;
    return *this;
}

Display& Display::Technology(LONGLONG paths, LONGLONG name)
{
    dcTechnology = paths;
    dcNameTechnology = name;
    return *this;
}

Display& Display::Unavailable()
{
    dcAvailable = false;
    return *this;
}

Display& Display::PreferredMode(int width, int height)
{
    dcWidth = width;
    dcHeight = height;
    return *this;
}

Notebook& Notebook::Add(Display display)
{
    FillDefaults(display, static_cast<int>(m_Displays.size()));
    m_Displays.push_back(std::move(display));
    m_Changed = true;
    return *this;
}

Notebook& Notebook::SetActive(Arrangement arrangement, const std::string& first, const std::string& second)
{
    m_Active = arrangement;
    m_ActiveFirst = arrangement == Arrangement::None ? std::string() : first;
    m_ActiveSecond =
        arrangement == Arrangement::Clone || arrangement == Arrangement::Extend ? second : std::string();
    m_Sources.clear();
    m_Changed = true;
    return *this;
}

Notebook& Notebook::SetSources(std::vector<DisplaySource> sources)
{
    Arrangement arrangement = Arrangement::None;
    std::string first;
    std::string second;
    if (sources.size() == 1 && sources[0].displays.size() == 1)
    {
        arrangement = Arrangement::Single;
        first = sources[0].displays[0];
    }
    else if (sources.size() == 1 && sources[0].displays.size() == 2)
    {
        arrangement = Arrangement::Clone;
        first = sources[0].displays[0];
        second = sources[0].displays[1];
    }
    else if (sources.size() == 2 && sources[0].displays.size() == 1 && sources[1].displays.size() == 1 &&
             sources[0].x == sources[1].x && sources[0].y == sources[1].y &&
             sources[0].width == sources[1].width && sources[0].height == sources[1].height)
    {
        arrangement = Arrangement::Clone;
        first = sources[0].displays[0];
        second = sources[1].displays[0];
    }
    else if (sources.size() == 2 && sources[0].displays.size() == 1 && sources[1].displays.size() == 1)
    {
        const bool secondIsPrimary = sources[1].x == 0 && sources[1].y == 0;
        arrangement = Arrangement::Extend;
        first = sources[secondIsPrimary ? 1 : 0].displays[0];
        second = sources[secondIsPrimary ? 0 : 1].displays[0];
    }
    SetActive(arrangement, first, second);
    m_Sources = std::move(sources);
    return *this;
}

Notebook& Notebook::SetMode(int width, int height, int bitsPerPixel)
{
    m_Width = width;
    m_Height = height;
    m_BitsPerPixel = bitsPerPixel;
    m_Changed = true;
    return *this;
}

Notebook& Notebook::SetJournal(bool on)
{
    m_Journal = on;
    m_Changed = true;
    return *this;
}

bool Notebook::Journal(const std::wstring& path, const std::string& line) const
{
    return !m_Journal || AppendJournal(path, line);
}

Notebook& Notebook::SetBroadcast(bool on)
{
    m_Broadcast = on;
    m_Changed = true;
    return *this;
}

Notebook& Notebook::SetMaxShown(int displays)
{
    m_MaxShown = displays;
    m_Changed = true;
    return *this;
}

Notebook& Notebook::SetCrossAdapterClone(bool on)
{
    m_CrossAdapterClone = on;
    m_Changed = true;
    return *this;
}

Notebook& Notebook::FailNext(const std::string& function, int count, INT32 status)
{
    m_Faults.push_back({function, count, status});
    m_Changed = true;
    return *this;
}

Notebook& Notebook::Override(const std::string& function, const std::string& field, LONGLONG value, int count)
{
    m_Overrides.push_back({function, field, value, count});
    m_Changed = true;
    return *this;
}

Display* Notebook::Find(const std::string& name)
{
    return const_cast<Display*>(static_cast<const Notebook*>(this)->Find(name));
}

const Display* Notebook::Find(const std::string& name) const
{
    for (const Display& d : m_Displays)
    {
        if (d.name == name)
        {
            return &d;
        }
    }
    return nullptr;
}

std::vector<DisplaySource> Notebook::Sources() const
{
    if (!m_Sources.empty() || m_Active == Arrangement::None)
    {
        return m_Sources;
    }
    const Display* first = Find(m_ActiveFirst);
    const Display* second = Find(m_ActiveSecond);
    if (first == nullptr || (m_Active != Arrangement::Single && second == nullptr))
    {
        return {};
    }
    DisplaySource primary = {first->dcAdapter, 0, 0, 0, first->dcWidth, first->dcHeight, {first->name}};
    if (m_Active == Arrangement::Single)
    {
        return {primary};
    }
    if (m_Active == Arrangement::Clone && second->dcAdapter == first->dcAdapter)
    {
        primary.displays.push_back(second->name);
        return {primary};
    }
    if (m_Active == Arrangement::Clone)
    {
        return {primary, {second->dcAdapter, 0, 0, 0, first->dcWidth, first->dcHeight, {second->name}}};
    }
    const int id = second->dcAdapter == first->dcAdapter ? 1 : 0;
    return {primary,
            {second->dcAdapter, id, first->dcWidth, 0, second->dcWidth, second->dcHeight, {second->name}}};
}

bool Notebook::TakeFault(const std::string& function, INT32* status)
{
    for (auto it = m_Faults.begin(); it != m_Faults.end(); ++it)
    {
        if (it->function == function && it->remaining > 0)
        {
            *status = it->status;
            if (--it->remaining == 0)
            {
                m_Faults.erase(it);
            }
            m_Changed = true;
            return true;
        }
    }
    return false;
}

bool Notebook::TakeOverride(const std::string& function, const std::string& field, LONGLONG* value)
{
    for (auto it = m_Overrides.begin(); it != m_Overrides.end(); ++it)
    {
        if (it->function == function && it->field == field)
        {
            *value = it->value;
            if (it->remaining > 0)
            {
                if (--it->remaining == 0)
                {
                    m_Overrides.erase(it);
                }
                m_Changed = true;
            }
            return true;
        }
    }
    return false;
}

void Notebook::BroadcastDisplayChange() const
{
    if (m_Broadcast)
    {
        ::PostMessageW(HWND_BROADCAST, WM_DISPLAYCHANGE, static_cast<WPARAM>(m_BitsPerPixel),
                       MAKELPARAM(m_Width, m_Height));
    }
}

bool Notebook::Save(const std::wstring& path) const
{
    std::string text = "# Simulated notebook of the display stand-ins\r\n";
    for (const Display& d : m_Displays)
    {
        std::string connectors;
        for (int c : d.nvConnectors)
        {
            connectors += (connectors.empty() ? "" : ",") + Format("0x%02x", c);
        }
        // Names go in by concatenation: only numbers pass through the bounded formatter.
        text += "display " + d.name;
        text += Format(" kind=%s connected=%d ddc=%d ati.bit=%d ati.type=%d", KindName(d.kind),
                       d.connected ? 1 : 0, d.ddc ? 1 : 0, d.atiBit, d.atiType);
        text += Format(" intel.adapter=%d intel.index=%d intel.type=%d intel.uid=0x%llx intel.status=0x%lx",
                       d.intelAdapter, d.intelIndex, d.intelType, d.intelUid, d.intelStatus);
        text += Format(" nv.bit=0x%llx nv.connectors=", d.nvBit) + connectors;
        text +=
            Format(" dc.adapter=0x%llx dc.target=0x%llx dc.tech=0x%llx dc.nametech=0x%llx dc.available=%d",
                   d.dcAdapter, d.dcTarget, d.dcTechnology, d.dcNameTechnology, d.dcAvailable ? 1 : 0);
        text += Format(" dc.mode=%dx%d\r\n", d.dcWidth, d.dcHeight);
    }
    text += Format("active %s", ArrangementName(m_Active));
    if (!m_ActiveFirst.empty())
    {
        text += " " + m_ActiveFirst;
    }
    if (!m_ActiveSecond.empty())
    {
        text += " " + m_ActiveSecond;
    }
    text += "\r\n";
    for (const DisplaySource& source : m_Sources)
    {
        text += Format("source 0x%llx %d %ld %ld %d %d", source.adapter, source.id,
                       static_cast<long>(source.x), static_cast<long>(source.y), source.width, source.height);
        for (const std::string& name : source.displays)
        {
            text += " " + name;
        }
        text += "\r\n";
    }
    text +=
        Format("mode %d %d %d\r\nbroadcast %s\r\nshows %d\r\ncrossclone %s\r\n", m_Width, m_Height,
               m_BitsPerPixel, m_Broadcast ? "on" : "off", m_MaxShown, m_CrossAdapterClone ? "on" : "off");
    if (!m_Journal)
    {
        text += "journal off\r\n";
    }
    for (const InjectedFault& f : m_Faults)
    {
        text += "fail " + f.function + Format(" %d %ld\r\n", f.remaining, static_cast<long>(f.status));
    }
    for (const InjectedOverride& o : m_Overrides)
    {
        // Masks read best in hex; negative values stay decimal so that they read back as written.
        text += "override " + o.function + " " + o.field +
                Format(o.value < 0 ? " %lld %d\r\n" : " 0x%llx %d\r\n", o.value, o.remaining);
    }

    // Readers see either the old file or the new one, never half of it.
    const std::wstring temporary = path + L".new";
    if (!WriteWholeFile(temporary, text))
    {
        return false;
    }
    if (::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0)
    {
        return false;
    }
    if (volatile LONG* saves = SharedSaveCount())
    {
        ::InterlockedIncrement(saves);
    }
    return true;
}

bool Notebook::SaveIfChanged(const std::wstring& path)
{
    if (!m_Changed)
    {
        return true;
    }
    const bool saved = Save(path);
    m_Changed = !saved;
    return saved;
}

bool Notebook::Load(const std::wstring& path)
{
    std::string text;
    if (!ReadNotebookText(path, &text))
    {
        return false;
    }
    *this = Notebook();
    std::vector<DisplaySource> sources;
    for (const std::string& line : Lines(text))
    {
        const std::vector<std::string> t = Tokens(line);
        if (t.empty())
        {
            continue;
        }
        if (t[0] == "display" && t.size() >= 2)
        {
            Display d;
            d.name = t[1];
            ParseDisplay(t, d);
            FillDefaults(d, static_cast<int>(m_Displays.size()));
            m_Displays.push_back(std::move(d));
        }
        else if (t[0] == "active" && t.size() >= 2)
        {
            for (const auto& row : kArrangements)
            {
                if (t[1] == row.name)
                {
                    SetActive(row.arrangement, t.size() > 2 ? t[2] : std::string(),
                              t.size() > 3 ? t[3] : std::string());
                }
            }
        }
        else if (t[0] == "source" && t.size() >= 8)
        {
            sources.push_back(ParseSource(t));
        }
        else if (t[0] == "mode" && t.size() >= 4)
        {
            SetMode(static_cast<int>(Number(t[1])), static_cast<int>(Number(t[2])),
                    static_cast<int>(Number(t[3])));
        }
        else if (t[0] == "broadcast" && t.size() >= 2)
        {
            m_Broadcast = t[1] != "off" && t[1] != "0";
        }
        else if (t[0] == "shows" && t.size() >= 2)
        {
            m_MaxShown = static_cast<int>(Number(t[1]));
        }
        else if (t[0] == "crossclone" && t.size() >= 2)
        {
            m_CrossAdapterClone = t[1] != "off" && t[1] != "0";
        }
        else if (t[0] == "journal" && t.size() >= 2)
        {
            m_Journal = t[1] != "off" && t[1] != "0";
        }
        else if (t[0] == "fail" && t.size() >= 4)
        {
            FailNext(t[1], static_cast<int>(Number(t[2])), static_cast<INT32>(Number(t[3])));
        }
        else if (t[0] == "override" && t.size() >= 4)
        {
            Override(t[1], t[2], Number(t[3]), t.size() > 4 ? static_cast<int>(Number(t[4])) : 0);
        }
    }
    if (!sources.empty())
    {
        SetSources(std::move(sources));
    }
    m_Changed = false;
    return true;
}

NotebookCall::NotebookCall(std::string function) : m_Function(std::move(function)), m_Path(NotebookPath())
{
    m_Loaded = m_Notebook.Load(m_Path);
}

bool NotebookCall::Save()
{
    return m_Loaded && m_Notebook.SaveIfChanged(m_Path);
}

void NotebookCall::Journal(const std::string& result)
{
    Save();
    m_Notebook.Journal(m_Path, m_Function + m_Line + " -> " + result);
}

const char* KindName(DisplayKind kind)
{
    return RowOf(kind).name;
}

const char* ArrangementName(Arrangement arrangement)
{
    for (const auto& row : kArrangements)
    {
        if (row.arrangement == arrangement)
        {
            return row.name;
        }
    }
    return "none";
}

std::wstring NotebookPath()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"PANELHOP_NOTEBOOK", path, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
    {
        return path;
    }
    const DWORD moduleLength = ::GetModuleFileNameW(OwnModule(), path, MAX_PATH);
    if (moduleLength == 0 || moduleLength >= MAX_PATH)
    {
        return L"notebook.ini";
    }
    std::wstring folder(path, moduleLength);
    const size_t slash = folder.find_last_of(L"\\/");
    folder.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return folder + L"notebook.ini";
}

std::wstring JournalPath(const std::wstring& notebookPath)
{
    return notebookPath + L".journal";
}

bool AppendJournal(const std::wstring& notebookPath, const std::string& line)
{
    UniqueFile file(::CreateFileW(JournalPath(notebookPath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        return false;
    }
    const std::string text = line + "\r\n";
    DWORD written = 0;
    return ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

std::vector<std::string> ReadJournal(const std::wstring& notebookPath)
{
    std::string text;
    if (!ReadWholeFile(JournalPath(notebookPath), &text))
    {
        return {};
    }
    std::vector<std::string> lines = Lines(text);
    if (!lines.empty() && lines.back().empty())
    {
        lines.pop_back();
    }
    return lines;
}

void ClearJournal(const std::wstring& notebookPath)
{
    ::DeleteFileW(JournalPath(notebookPath).c_str());
}

std::string HexBytes(const void* data, size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

std::string Format(const char* format, ...)
{
    char buffer[1024] = {};
    va_list args;
    va_start(args, format);
    ::StringCchVPrintfA(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}
