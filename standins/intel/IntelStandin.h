// What tests need to know of the Intel stand-in besides the notebook: the names its calls carry in
// the journal, in injected faults and in overrides, and its own error codes.
//
// Faults: FailNext(kIntelChangeActiveDevices, n, s) makes the next n calls answer HRESULT s and, where
// the method has one, error code s. Overrides of kIntelEnumAttachableDevices: fields "uid", "type" and
// "status" replace the value reported for the next calls.
//
// Journal lines:
//   EnumAttachableDevices adapter=\\.\Display1 index=0 -> hr=0x00000000 uid=0x1000 type=2 status=0x112
//   ChangeActiveDevices guid={...} size=120 block=<hex of the counted bytes> -> hr=0x00000000 error=0
//   GetDeviceData guid={...} size=268 block=<hex> -> hr=0x00000000 error=0
//   Unused07 -> hr=0x80004001
#pragma once

#include <windows.h>

// The ids the stand-in answers, written out here as text rather than taken from Switch's own
// declarations: a wrong digit there must fail against the stand-in as it would against Intel's object.
constexpr wchar_t kIntelStandinInterfaceId[] = L"{F932C038-6484-45CA-8FA1-7C8C279F7AEE}";
constexpr wchar_t kIntelStandinActiveDevicesId[] = L"{381ECED3-EFF1-4DF2-B560-6648E352B18E}";
constexpr wchar_t kIntelStandinDeviceDataId[] = L"{897843AE-998A-4EEC-A21E-EA642B4490EC}";

constexpr char kIntelChangeActiveDevices[] = "ChangeActiveDevices";
constexpr char kIntelEnumAttachableDevices[] = "EnumAttachableDevices";
constexpr char kIntelGetDeviceData[] = "GetDeviceData";

// Error codes the stand-in reports beside a failing HRESULT (or, for missing DDC data, beside S_OK).
constexpr DWORD kIntelErrorBadRequest = 1;    // wrong id, size or record layout
constexpr DWORD kIntelErrorUnknownDevice = 2; // a uid of no attached device
constexpr DWORD kIntelErrorNoDdc = 3;         // the monitor gives no DDC data
