// The hot key as users write it in the settings: "Ctrl+Alt+F3", "Win+Shift+D".
#pragma once

#include <windows.h>

struct HotKey
{
    UINT modifiers; // MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_WIN
    UINT virtualKey;
};

constexpr wchar_t kDefaultHotKey[] = L"Ctrl+Alt+F3";

// 1 and the key when the text names one or more modifiers and exactly one key, else 0.
int ParseHotKey(const wchar_t* text, HotKey* key);
