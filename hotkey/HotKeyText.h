// The hot key as users write it in the settings: "Win+Shift+F3", "Ctrl+Alt+D".
#pragma once

#include <windows.h>

struct HotKey
{
    UINT modifiers; // MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_WIN
    UINT virtualKey;
};

// The default key. Windows keeps the Windows-key combinations for system functions such as this
// one and uses none of Win+Shift with an F-key; the graphics drivers' hot-key utilities use
// Ctrl+Alt with F-keys and arrows, and Alt with F-keys. F3 matches the notebook's Fn+F3.
constexpr wchar_t kDefaultHotKey[] = L"Win+Shift+F3";

// 1 and the key when the text names one or more modifiers and exactly one key, else 0.
int ParseHotKey(const wchar_t* text, HotKey* key);

// 1 when Windows keeps the key for itself, with any modifiers: RegisterHotKey's documentation
// reserves F12 for the debugger at all times (a kernel-mode or just-in-time debugger breaks on it).
int IsReservedKey(const HotKey& key);
