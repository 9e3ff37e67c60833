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
    // After a failed open the invalid value stays, so nothing tries to open the file again.
    if (m_File != nullptr && m_File != INVALID_HANDLE_VALUE)
    {
        ::CloseHandle(m_File);
        m_File = nullptr;
    }
}

void CDebugLog::Write(const wchar_t* format, ...)
{
    if (m_FileOutput == 0 || format == nullptr)
    {
        return;
    }
    const int capacity = m_LineCapacity;
    std::unique_ptr<wchar_t[]> line(new (std::nothrow) wchar_t[capacity]());
    if (!line)
    {
        return;
    }

    SYSTEMTIME now;
    ::GetLocalTime(&now);
    ::StringCchPrintfW(line.get(), capacity, L"[%04d/%02d/%02d %02d:%02d:%02d]", now.wYear, now.wMonth,
                       now.wDay, now.wHour, now.wMinute, now.wSecond);
    size_t prefix = 0;
    ::StringCchLengthW(line.get(), capacity, &prefix);

    // The message is formatted behind the prefix rather than joined to it as one format, so a long
    // format is never cut inside a conversion.  Two characters stay free for the CR LF, so a cut
    // line still ends properly.
    va_list args;
    va_start(args, format);
    const HRESULT formatted =
        ::StringCchVPrintfW(line.get() + prefix, static_cast<size_t>(capacity) - 2 - prefix, format, args);
    va_end(args);

    size_t length = 0;
    ::StringCchLengthW(line.get(), capacity, &length);
    if (formatted == STRSAFE_E_INSUFFICIENT_BUFFER)
    {
        // A cut may leave half of the message's own line end behind.
        while (length > prefix && (line[length - 1] == L'\n' || line[length - 1] == L'\r'))
        {
            --length;
        }
    }
    if (length > 0 && line[length - 1] != L'\n' && line[length - 1] != L'\r')
    {
        line[length++] = L'\r';
        line[length++] = L'\n';
    }
    line[length] = L'\0';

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
