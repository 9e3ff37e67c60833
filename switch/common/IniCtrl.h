// Accessor of Switch.ini: every read goes to the file anew, nothing is cached.
#pragma once

#include <windows.h>

#include <vector>

struct ResolutionPair
{
    DWORD width;
    DWORD height;
};

// "1024.0768" -> 1024 x 768: width from the start, height from the sixth character (0 if shorter).
ResolutionPair ParseResolutionValue(const wchar_t* value);

// One section of a profile file, read with one call, answering each key as
// GetPrivateProfileStringW answers it from the same file: the first of several equal keys,
// names compared without case, blanks around name and value dropped, a value wholly in
// matching single or double quotes without them, cut to the buffer; a key on a line without
// '=' or a missing key gives the default. One call costs about what a single key costs.
class ProfileSection
{
public:
    // False when the section is too large to read.
    bool Read(const wchar_t* path, const wchar_t* section);
    DWORD GetString(const wchar_t* key, const wchar_t* def, wchar_t* buffer, DWORD size) const;
    // Whether the key has a value (a line with '='), found as GetString finds it.
    bool Has(const wchar_t* key) const;
    // A value of one to nine decimal digits and nothing else but the blanks around it: its number,
    // which every reading of the text as a decimal integer gives alike. False for any other value.
    bool GetPlainNumber(const wchar_t* key, UINT& value) const;

private:
    // The first entry whose name is the key; null when there is none.
    const wchar_t* Find(const wchar_t* key) const;

    std::vector<wchar_t> m_Entries; // "name=value" strings, each ended by a null, then a null
};

class IniCtrl
{
public:
    static constexpr int kMaskCount = 30; // keys "00" to "29" of the two mask sections

    static IniCtrl* GetInstance();

    void SetPath(const wchar_t* path);
    const wchar_t* GetPath() const { return m_Path; }
    // The common documents folder without a trailing separator; empty if the system cannot tell.
    static void GetCommonDocumentsFolder(wchar_t* folder, DWORD size);
    // Points the accessor at <common documents>\Tovari\Pivra\Switch.ini.
    void SetDefaultPath();

    DWORD ReadString(const wchar_t* section, const wchar_t* key, const wchar_t* def, wchar_t* buffer,
                     DWORD size) const;
    UINT ReadInt(const wchar_t* section, const wchar_t* key, INT def) const;
    // From here until the next write, path or ForgetOptionKeys, [Option] is answered from one read
    // of the section without asking the platform: the start-up reads a dozen of its keys, and every
    // read checks the file again. An integer the file does not have gives its default, one stored as
    // a plain decimal number gives that number, and a string is answered as ProfileSection answers
    // it; an integer stored in any other form is still read by itself, so that its value keeps the
    // platform's own conversion.
    void ReadOptionKeys();
    void ForgetOptionKeys() const;
    void WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) const;
    void WriteInt(const wchar_t* section, const wchar_t* key, int value) const;

    void ReadLcdMask(int count, ResolutionPair* pairs) const;
    int ReadConnectMask(int count, ResolutionPair* pairs) const;
    // which = 1 or 2; width and height change only when both parsed parts are non-zero.
    void GetNoDdcResolution(int which, DWORD& width, DWORD& height) const;

    UINT GetFixedCloneMode() const;
    UINT GetTimerPush() const;
    UINT GetTimerClick() const;
    UINT GetTimerMouseMove() const;
    UINT GetTimerGetCurPos() const;
    UINT GetTimerCheckWinP() const;
    UINT GetTimerSwitch() const;
    UINT GetTimerNMEnd() const;
    UINT GetTimerInfo() const;
    UINT GetTimerRetryWC() const;
    UINT GetTimerResolution() const;

    LONGLONG GetLastSwitch() const;
    void SetLastSwitch(LONGLONG seconds) const;

    int IsTestMode() const;
    int IsDsubExtendMask() const;
    int IsShowDlg() const;
    int IsDebugPrint() const;
    int GetWiDiSupport() const;
    // When Windows' own display configuration drives the displays: 0 never (only the three vendor
    // interfaces), 1 when the vendor is unknown or its interface fails, 2 always; other values give 0.
    int GetDisplayConfigApi() const;
    void SetShowDlg(int value) const;

private:
    void ReadMask(const wchar_t* section, int count, ResolutionPair* pairs) const;
    // Whether a read of this section is answered from the one read of [Option] (ReadOptionKeys).
    bool FromOptionKeys(const wchar_t* section) const;

    wchar_t m_Path[MAX_PATH] = {};
    ProfileSection m_OptionKeys;
    mutable bool m_OptionKeysKnown = false;
};
