// Registration of the Intel stand-in COM server under the ProgID the back-end looks up.
// COM reads class registrations from HKLM\Software\Classes (64-bit view) only, so the keys go there.
#pragma once

#include <windows.h>

#include <string>

// Our own class id for the stand-in's object.
constexpr CLSID kClsidIntelStandin = {
    0x6B1C7A52, 0x3D0E, 0x4F6A, {0x9C, 0x21, 0x5E, 0x8F, 0x0A, 0x7D, 0x4B, 0x13}};
constexpr wchar_t kIntelStandinDll[] = L"igfxext_standin.dll";

// ProgID -> class id, class id -> in-process server `serverPath` (which need not exist), Apartment.
HRESULT RegisterIntelStandin(const wchar_t* serverPath);
// Removes both keys; S_OK also when they were not there.
HRESULT UnregisterIntelStandin();
// The stand-in DLL beside the calling program.
std::wstring IntelStandinBesideProgram();
