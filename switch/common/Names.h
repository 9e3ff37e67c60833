// Names other programs and stored files rely on: mutexes, window identities, settings keys.
#pragma once

namespace names
{
// Named mutexes (the misspelling "Confilict" is what Qorrin uses).
constexpr wchar_t kSingleInstanceMutex[] = L"Tovari Panelhop Module";
constexpr wchar_t kConflictMutex[] = L"Tovari Panelhop Confilict Manager";
constexpr wchar_t kProcessingMutex[] = L"Tovari Panelhop Processing Manager";
constexpr wchar_t kClosingMutex[] = L"Tovari Panelhop Closing Manager";

// Settings folder below the common documents folder, and the two files in it.
constexpr wchar_t kSettingsFolder[] = L"\\Tovari\\Pivra\\";
constexpr wchar_t kSettingsFile[] = L"\\Tovari\\Pivra\\Switch.ini";
constexpr wchar_t kLogFile[] = L"\\Tovari\\Pivra\\Switch.log";
} // namespace names

namespace ini
{
constexpr wchar_t kOption[] = L"Option";
constexpr wchar_t kMaskLcd[] = L"MASKResolutionLCD";
constexpr wchar_t kMaskConnect[] = L"MASKResolutionConnect";
constexpr wchar_t kClassName[] = L"ClassName";
constexpr wchar_t kWindowName[] = L"WindowName";
constexpr wchar_t kConnectedDispArray[] = L"ConnectedDispArray";
constexpr wchar_t kActiveDispConfig[] = L"ActiveDispConfig";
constexpr wchar_t kActiveDispArray[] = L"ActiveDispArray";

constexpr wchar_t kDebugPrint[] = L"DebugPrint";
constexpr wchar_t kTestMode[] = L"TestMode";
constexpr wchar_t kWiDiSupport[] = L"WiDiSupport";
constexpr wchar_t kDsubExtendMask[] = L"DSUB_Extend_MASK";
constexpr wchar_t kFixedCloneMode[] = L"FixedCloneMode";
constexpr wchar_t kDisplayConfigApi[] = L"DisplayConfigApi";
constexpr wchar_t kShowDlg[] = L"ShowDlg";
constexpr wchar_t kLastSwitch[] = L"LastSwitch";
constexpr wchar_t kNoDdc1[] = L"ResolutionWhileNoneDDC1";
constexpr wchar_t kNoDdc2[] = L"ResolutionWhileNoneDDC2";
constexpr wchar_t kDisplayConfig[] = L"DisplayConfig";
constexpr wchar_t kNoResolution[] = L"0000.0000";
} // namespace ini
