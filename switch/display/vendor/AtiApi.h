// Our own declarations of the four exports of ATI's display library that Switch uses, written from
// what Switch passes and relies on. The library's stand-in implements exactly these.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr wchar_t kAtiLibraryName[] = L"atipdlxx.dll";

// Export names, undecorated.
constexpr char kAtiGetConnectedDisplaysName[] = "GetConnectedDisplays";
constexpr char kAtiEnumDisplaysName[] = "EnumDisplays";
constexpr char kAtiGetActiveDisplaysName[] = "ATIDL_GetActiveDisplays";
constexpr char kAtiSetActiveDisplaysName[] = "ATIDL_SetActiveDisplays";

// The arrangement block passed to the two ATIDL_ calls. Bytes not named here are zero.
struct AtiDisplayConfig
{
    UINT32 size;         // kAtiConfigSize when setting, 0 when reading
    INT32 config;        // ATI arrangement code
    UINT32 displayMask0; // first (primary) display: 1 << display bit
    UINT32 displayMask1; // second display, 0 for a single display
    UINT32 reserved0[5]; // bytes 16-35
    UINT32 setFlag;      // kAtiSetFlag when setting, 0 when reading
    UINT32 reserved1[6]; // bytes 40-63
};
static_assert(sizeof(AtiDisplayConfig) == 64, "the library expects a 64-byte block");
static_assert(offsetof(AtiDisplayConfig, config) == 4, "arrangement code at byte 4");
static_assert(offsetof(AtiDisplayConfig, displayMask0) == 8, "first mask at byte 8");
static_assert(offsetof(AtiDisplayConfig, displayMask1) == 12, "second mask at byte 12");
static_assert(offsetof(AtiDisplayConfig, setFlag) == 36, "set flag at byte 36");

constexpr UINT32 kAtiConfigSize = sizeof(AtiDisplayConfig);
constexpr UINT32 kAtiSetFlag = 2;

// Arrangement codes: written by Switch, and the extra ones the library may report.
constexpr INT32 kAtiConfigNone = 0;
constexpr INT32 kAtiConfigExtendAlt = 1; // read back as extended
constexpr INT32 kAtiConfigClone = 2;
constexpr INT32 kAtiConfigSingle = 3;
constexpr INT32 kAtiConfigExtend = 5;
constexpr INT32 kAtiConfigCloneAlt = 6; // read back as clone

// Display-type codes reported by EnumDisplays.
constexpr INT32 kAtiTypeLcd = 1;
constexpr INT32 kAtiTypeDsub = 2;
constexpr INT32 kAtiTypeTv = 3;
constexpr INT32 kAtiTypeHdmi = 4;
constexpr INT32 kAtiTypeDsubAlt = 5;
constexpr INT32 kAtiTypeHdmiAlt = 6;
constexpr INT32 kAtiTypeNone = 7;
constexpr INT32 kAtiTypeHdmiAlt2 = 8;

// The first argument of every export is the adapter, always 0.
// GetConnectedDisplays, ATIDL_GetActiveDisplays and ATIDL_SetActiveDisplays return 0 on success, else a
// status; EnumDisplays returns non-zero when a display of valid type sits at the index.
using AtiGetConnectedDisplaysFn = INT32 __cdecl(INT32 adapter, UINT32* connectedMask);
using AtiEnumDisplaysFn = INT32 __cdecl(INT32 adapter, INT32 displayIndex, INT32* displayType);
using AtiGetActiveDisplaysFn = INT32 __cdecl(INT32 adapter, AtiDisplayConfig* config);
using AtiSetActiveDisplaysFn = INT32 __cdecl(INT32 adapter, AtiDisplayConfig* config);
