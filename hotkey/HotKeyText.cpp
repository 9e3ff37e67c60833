#include "hotkey/HotKeyText.h"

#include <strsafe.h>

#include <cwchar>
#include <cwctype>

namespace
{
struct NamedKey
{
    const wchar_t* name;
    UINT code;
};

constexpr NamedKey kModifiers[] = {
    {L"ctrl", MOD_CONTROL}, {L"control", MOD_CONTROL}, {L"alt", MOD_ALT},
    {L"shift", MOD_SHIFT},  {L"win", MOD_WIN},         {L"windows", MOD_WIN},
};

constexpr NamedKey kKeys[] = {
    {L"space", VK_SPACE}, {L"tab", VK_TAB},           {L"insert", VK_INSERT}, {L"delete", VK_DELETE},
    {L"home", VK_HOME},   {L"end", VK_END},           {L"pageup", VK_PRIOR},  {L"pagedown", VK_NEXT},
    {L"pause", VK_PAUSE}, {L"scrolllock", VK_SCROLL}, {L"left", VK_LEFT},     {L"right", VK_RIGHT},
    {L"up", VK_UP},       {L"down", VK_DOWN},
};

constexpr UINT kReservedKeys[] = {VK_F12};

bool SameText(const wchar_t* a, const wchar_t* b)
{
    return _wcsicmp(a, b) == 0;
}

UINT KeyCode(const wchar_t* name)
{
    const size_t length = std::wcslen(name);
    if (length == 1)
    {
        const wchar_t c = static_cast<wchar_t>(std::towupper(name[0]));
        if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))
        {
            return c;
        }
        return 0;
    }
    if ((name[0] == L'F' || name[0] == L'f') && length <= 3)
    {
        wchar_t* end = nullptr;
        const unsigned long n = std::wcstoul(name + 1, &end, 10);
        if (end != name + 1 && *end == L'\0' && n >= 1 && n <= 24)
        {
            return VK_F1 + static_cast<UINT>(n) - 1;
        }
        return 0;
    }
    for (const NamedKey& key : kKeys)
    {
        if (SameText(name, key.name))
        {
            return key.code;
        }
    }
    return 0;
}
} // namespace

int ParseHotKey(const wchar_t* text, HotKey* key)
{
    if (text == nullptr || key == nullptr)
    {
        return 0;
    }
    wchar_t copy[64] = {};
    if (FAILED(::StringCchCopyW(copy, 64, text)))
    {
        return 0;
    }
    HotKey result = {0, 0};
    wchar_t* context = nullptr;
    for (wchar_t* part = wcstok_s(copy, L"+", &context); part != nullptr;
         part = wcstok_s(nullptr, L"+", &context))
    {
        while (*part == L' ')
        {
            ++part;
        }
        for (size_t n = std::wcslen(part); n > 0 && part[n - 1] == L' '; --n)
        {
            part[n - 1] = L'\0';
        }
        UINT modifier = 0;
        for (const NamedKey& m : kModifiers)
        {
            if (SameText(part, m.name))
            {
                modifier = m.code;
            }
        }
        if (modifier != 0)
        {
            result.modifiers |= modifier;
            continue;
        }
        const UINT code = KeyCode(part);
        if (code == 0 || result.virtualKey != 0)
        {
            return 0;
        }
        result.virtualKey = code;
    }
    // A key without a modifier would steal that key from every program.
    if (result.modifiers == 0 || result.virtualKey == 0)
    {
        return 0;
    }
    *key = result;
    return 1;
}

int IsReservedKey(const HotKey& key)
{
    for (UINT reserved : kReservedKeys)
    {
        if (key.virtualKey == reserved)
        {
            return 1;
        }
    }
    return 0;
}
