// The diagnostic trace of Switch: time-stamped UTF-16LE lines appended to Switch.log.
#pragma once

#include <windows.h>

class CDebugLog
{
public:
    static constexpr int kLineCapacity = 256; // characters of one line, terminator included

    // The process-wide log, created on first use and closed at process exit.
    static CDebugLog* GetInstance();

    void SetPath(const wchar_t* path);
    const wchar_t* GetPath() const { return m_Path; }
    void SetFileOutput(int on) { m_FileOutput = on; }
    int GetFileOutput() const { return m_FileOutput; }

    // printf-style with wide arguments (%s is a UTF-16 string); does nothing while output is off.
    void Write(const wchar_t* format, ...);
    void Close();

    CDebugLog();
    ~CDebugLog();
    CDebugLog(const CDebugLog&) = delete;
    CDebugLog& operator=(const CDebugLog&) = delete;

private:
    wchar_t m_Path[MAX_PATH] = {};
    HANDLE m_File = nullptr; // null until the first write, INVALID_HANDLE_VALUE after a failed open
    int m_FileOutput = 0;
    int m_LineCapacity = kLineCapacity;
};

// Set before the program entry runs; CDisplayCtrl keeps the same pointer.
extern CDebugLog* const g_DebugLog;
