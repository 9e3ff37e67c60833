/*
 * Copies resources out of a module and decodes string blocks and extended dialog templates.
 * ParseDialog pulls the fields through a CTemplateReader, a cursor over the bytes, so its reads
 * must stay in the order of the binary layout. The reader does not stop at the end of the data but
 * remembers having passed it, and ParseDialog turns that into its result.
 */
#include "tests/support/DialogTemplate.h"

#include <cstring>

namespace testing_support
{
namespace
{
class CTemplateReader
{
public:
    explicit CTemplateReader(const std::vector<BYTE>& raw) : m_Raw(raw) {}
    template <typename T> T Read()
    {
        // A value that does not fit reads as zero, yet the position still moves on. Overrun then
        // stays true, so a caller can make many reads and check once.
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
        for (WCHAR c = Read<WCHAR>(); c != 0 && !Overrun(); c = Read<WCHAR>())
        {
            text += c;
        }
        return text;
    }
    // Empty (false), an ordinal (in ordinal) or a string (in text).
    bool ReadNameOrOrdinal(WORD* ordinal, std::wstring* text)
    {
        const WORD first = Read<WORD>();
        if (first == 0xFFFF)
        {
            *ordinal = Read<WORD>();
            return true;
        }
        if (first == 0)
        {
            return false;
        }
        // The word was the string's first character, so step back and let ReadString take it
        // again.
        m_At -= sizeof(WORD);
        *text = ReadString();
        return true;
    }
    void Skip(size_t bytes) { m_At += bytes; }
    // Rounds up to a multiple of 4 counted from the start of the bytes: 18 becomes 20, and 20
    // stays.
    void AlignToDword() { m_At = (m_At + 3) & ~static_cast<size_t>(3); }
    bool Overrun() const { return m_At > m_Raw.size(); }

private:
    // Held by reference, so the bytes must outlive the reader.
    const std::vector<BYTE>& m_Raw;
    size_t m_At = 0;
};
} // namespace

std::vector<BYTE> ResourceBytes(HMODULE module, LPCWSTR type, int id, LANGID language)
{
    HRSRC found = ::FindResourceExW(module, type, MAKEINTRESOURCEW(id), language);
    if (found == nullptr)
    {
        return {};
    }
    const auto* data = static_cast<const BYTE*>(::LockResource(::LoadResource(module, found)));
    return std::vector<BYTE>(data, data + ::SizeofResource(module, found));
}

std::wstring ResourceString(HMODULE module, UINT id, LANGID language)
{
    // Sixteen length-prefixed entries per block; block n holds the ids 16 (n - 1) to 16 n - 1.
    const std::vector<BYTE> block = ResourceBytes(module, RT_STRING, static_cast<int>(id / 16 + 1), language);
    size_t at = 0;
    // Entries vary in length, so the ones before the wanted entry have to be stepped over. Id 100
    // is entry 4 of block 7.
    for (UINT entry = 0; at + sizeof(WORD) <= block.size(); ++entry)
    {
        WORD length = 0;
        memcpy(&length, block.data() + at, sizeof(length));
        at += sizeof(WORD);
        // A length that points beyond the block ends the search with an empty string, before
        // anything is copied.
        if (at + length * sizeof(WCHAR) > block.size())
        {
            return {};
        }
        if (entry == id % 16)
        {
            std::wstring text(length, L'\0');
            memcpy(&text[0], block.data() + at, length * sizeof(WCHAR));
            return text;
        }
        at += length * sizeof(WCHAR);
    }
    return {};
}

bool ParseDialog(const std::vector<BYTE>& raw, DialogTemplate* dialog)
{
    CTemplateReader in(raw);
    if (in.Read<WORD>() != 1 || in.Read<WORD>() != 0xFFFF)
    {
        return false; // not an extended template
    }
    in.Read<DWORD>(); // help id
    dialog->exStyle = in.Read<DWORD>();
    dialog->style = in.Read<DWORD>();
    const WORD count = in.Read<WORD>();
    dialog->x = in.Read<short>();
    dialog->y = in.Read<short>();
    dialog->cx = in.Read<short>();
    dialog->cy = in.Read<short>();
    WORD ordinal = 0;
    std::wstring name;
    dialog->hasMenu = in.ReadNameOrOrdinal(&ordinal, &name);
    dialog->hasClass = in.ReadNameOrOrdinal(&ordinal, &name);
    dialog->title = in.ReadString();
    // These fields are present only with DS_SETFONT; reading them without it would eat into the
    // first item.
    if (dialog->style & DS_SETFONT)
    {
        dialog->points = in.Read<WORD>();
        dialog->weight = in.Read<WORD>();
        dialog->italic = in.Read<BYTE>();
        dialog->charset = in.Read<BYTE>();
        dialog->font = in.ReadString();
    }
    for (WORD i = 0; i < count && !in.Overrun(); ++i)
    {
        // Each item starts on a DWORD boundary, whatever the length of the strings before it.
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
        in.ReadNameOrOrdinal(&item.classOrdinal, &item.className);
        WORD textOrdinal = 0;
        in.ReadNameOrOrdinal(&textOrdinal, &item.text);
        // The byte count is read first, then that many bytes are passed over.
        in.Skip(in.Read<WORD>()); // creation data
        dialog->items.push_back(item);
    }
    // Items are appended, so dialog must come in with an empty list for the count to match. After
    // a false result it may be partly filled.
    return !in.Overrun() && dialog->items.size() == count;
}
} // namespace testing_support
