// Resources of a built program read back as data: raw bytes and strings in one language, and
// extended dialog templates field by field.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support
{
// The resource in exactly this language (no fall-back); empty when the module has none.
std::vector<BYTE> ResourceBytes(HMODULE module, LPCWSTR type, int id, LANGID language);
// String-table entry id in exactly this language; empty when absent.
std::wstring ResourceString(HMODULE module, UINT id, LANGID language);

struct DialogItem
{
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    WORD classOrdinal = 0;
    std::wstring text;
    std::wstring className; // set only when the class is named instead of predefined
};

struct DialogTemplate
{
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    bool hasMenu = false;
    bool hasClass = false;
    std::wstring title;
    WORD points = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::wstring font;
    std::vector<DialogItem> items;
};

// An extended template (DIALOGEX); false when the bytes are not one or end too early.
bool ParseDialog(const std::vector<BYTE>& raw, DialogTemplate* dialog);
} // namespace testing_support
