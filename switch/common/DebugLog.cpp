#include "switch/common/DebugLog.h"

#include <strsafe.h>

#include <cstdarg>
#include <memory>
#include <new>

CDebugLog* CDebugLog::GetInstance()
{
    static CDebugLog instance;
    return &instance;
}

CDebugLog* const g_DebugLog = CDebugLog::GetInstance();

CDebugLog::CDebugLog()
{
    // Default path: the program's own file name with the extension "log".
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    wchar_t drive[_MAX_DRIVE] = {};
    wchar_t dir[_MAX_DIR] = {};
    wchar_t name[_MAX_FNAME] = {};
    _wsplitpath_s(module, drive, _MAX_DRIVE, dir, _MAX_DIR, name, _MAX_FNAME, nullptr, 0);
    ::StringCchPrintfW(m_Path, MAX_PATH, L"%s%s%s.log", drive, dir, name);
}

CDebugLog::~CDebugLog()
{
    Close();
}

void CDebugLog::SetPath(const wchar_t* path)
{
    ::StringCchCopyW(m_Path, MAX_PATH, path ? path : L"");
}

void CDebugLog::Close()
{
    if (m_File != nullptr && m_File != INVALID_HANDLE_VALUE)
    {
        ::CloseHandle(m_File);
    }
    m_File = nullptr;
}

void CDebugLog::Write(const wchar_t* format, ...)
{
    if (m_FileOutput == 0 || format == nullptr)
    {
        return;
    }
    const int capacity = m_LineCapacity;
    std::unique_ptr<wchar_t[]> prefixed(new (std::nothrow) wchar_t[capacity]());
    std::unique_ptr<wchar_t[]> line(new (std::nothrow) wchar_t[capacity]());
    if (!prefixed || !line)
    {
        return;
    }

    SYSTEMTIME now;
    ::GetLocalTime(&now);
    ::StringCchPrintfW(prefixed.get(), capacity, L"[%04d/%02d/%02d %02d:%02d:%02d]", now.wYear, now.wMonth,
                       now.wDay, now.wHour, now.wMinute, now.wSecond);
    ::StringCchCatW(prefixed.get(), capacity, format);

    // Two characters stay free for the CR LF, so a cut line still ends properly.
    va_list args;
    va_start(args, format);
    ::StringCchVPrintfW(line.get(), capacity - 2, prefixed.get(), args);
    va_end(args);

    size_t length = 0;
    ::StringCchLengthW(line.get(), capacity, &length);
    if (length > 0 && line[length - 1] != L'\n' && line[length - 1] != L'\r')
    {
        line[length++] = L'\r';
        line[length++] = L'\n';
        line[length] = L'\0';
    }

    if (m_File == nullptr)
    {
        m_File = ::CreateFileW(m_Path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (m_File == INVALID_HANDLE_VALUE)
    {
        return;
    }
    LARGE_INTEGER end = {};
    LARGE_INTEGER zero = {};
    DWORD written = 0;
    if (::SetFilePointerEx(m_File, zero, &end, FILE_END) && end.QuadPart == 0)
    {
        static constexpr BYTE kMark[] = {0xFF, 0xFE};
        ::WriteFile(m_File, kMark, sizeof(kMark), &written, nullptr);
    }
    ::WriteFile(m_File, line.get(), static_cast<DWORD>(length * sizeof(wchar_t)), &written, nullptr);
}
