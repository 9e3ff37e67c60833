#include "switch/coexist/WirelessAppCloser.h"

#include "switch/common/DebugLog.h"
#include "switch/common/UniqueHandle.h"

#include <tlhelp32.h>
#include <strsafe.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <new>

namespace
{
constexpr wchar_t kAppExeName[] = L"WiDiApp.exe";
constexpr DWORD kCloseRequestPauseMs = 100;

// A ToolHelp snapshot reports failure with INVALID_HANDLE_VALUE, like a file.
using UniqueSnapshot = UniqueHandle<FileHandleTraits>;

CWirelessAppCloser* g_AppCloser = nullptr;

// The log shows addresses in 32-bit hexadecimal; pass them as the unsigned int that %x reads.
unsigned int LowAddress(const void* p)
{
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(p));
}

// Grows an owned array by kGrowth cleared slots, keeping its contents. On failure the array and
// its capacity stay as they were. Both arrays log the process-id text, as the trace always has.
template <typename T> bool GrowArray(std::unique_ptr<T[]>& array, DWORD& capacity, CDebugLog* log)
{
    const DWORD grown = capacity + CWirelessAppCloser::kGrowth;
    log->Write(L"プロセスID情報の格納領域を拡張:%d", grown);
    std::unique_ptr<T[]> larger(new (std::nothrow) T[grown]());
    if (!larger)
    {
        log->Write(L"格納領域の拡張に失敗");
        return false;
    }
    log->Write(L"格納領域の拡張に成功new addr:%x\told sddr:%x", LowAddress(larger.get()),
               LowAddress(array.get()));
    std::copy(array.get(), array.get() + capacity, larger.get());
    array = std::move(larger);
    capacity = grown;
    return true;
}
} // namespace

CWirelessAppCloser::CWirelessAppCloser()
{
    g_AppCloser = this;
}

CWirelessAppCloser::~CWirelessAppCloser()
{
    if (g_AppCloser == this)
    {
        g_AppCloser = nullptr;
    }
}

int CWirelessAppCloser::Init()
{
    m_Log = CDebugLog::GetInstance();
    m_WindowEntries.reset(new (std::nothrow) AppWindowEntry[m_WindowCapacity]());
    if (!m_WindowEntries)
    {
        m_Log->Write(L"ウィンドウ情報の格納配列の初期化に失敗しました。");
        return 0;
    }
    m_ProcessIds.reset(new (std::nothrow) DWORD[m_ProcessCapacity]());
    if (!m_ProcessIds)
    {
        m_Log->Write(L"プロセス情報の格納配列の初期化に失敗しました。");
        return 0;
    }
    m_WindowInfo.reset(new (std::nothrow) WINDOWINFO());
    if (!m_WindowInfo)
    {
        m_Log->Write(L"ウィンドウスタイル情報格納領域の初期化に失敗しました。");
        return 0;
    }
    return 1;
}

AppWindowEntry CWirelessAppCloser::GetWindowEntry(DWORD i) const
{
    if (!m_WindowEntries || i >= m_WindowCapacity)
    {
        return AppWindowEntry{nullptr, APPWND_EMPTY};
    }
    return m_WindowEntries[i];
}

bool CWirelessAppCloser::QueryWindowInfo(HWND window)
{
    *m_WindowInfo = WINDOWINFO{};
    m_WindowInfo->cbSize = sizeof(WINDOWINFO);
    return ::GetWindowInfo(window, m_WindowInfo.get()) != FALSE;
}

int CWirelessAppCloser::FindAppProcesses()
{
    if (!HasBuffers())
    {
        return 0;
    }
    wchar_t appName[MAX_PATH] = {};
    ::StringCchCopyW(appName, MAX_PATH, kAppExeName);
    ::CharLowerBuffW(appName, static_cast<DWORD>(std::wcslen(appName)));

    UniqueSnapshot snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
    {
        return 0;
    }
    DWORD found = 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry))
    {
        wchar_t exeName[MAX_PATH] = {};
        ::StringCchCopyW(exeName, MAX_PATH, entry.szExeFile);
        ::CharLowerBuffW(exeName, static_cast<DWORD>(std::wcslen(exeName)));
        if (std::wcsncmp(exeName, appName, MAX_PATH) != 0)
        {
            continue;
        }
        m_ProcessIds[found] = entry.th32ProcessID;
        ++found;
        if (found == kMaxProcesses)
        {
            m_Log->Write(L"プロセスID情報の格納領域がFULL:%d", m_ProcessCapacity);
            break;
        }
        if (found == m_ProcessCapacity && !GrowArray(m_ProcessIds, m_ProcessCapacity, m_Log))
        {
            break;
        }
    }
    return found != 0 ? 1 : 0;
}

int CWirelessAppCloser::CollectAppWindows()
{
    if (!HasBuffers())
    {
        return 0;
    }
    std::fill(m_ProcessIds.get(), m_ProcessIds.get() + m_ProcessCapacity, 0u);
    std::fill(m_WindowEntries.get(), m_WindowEntries.get() + m_WindowCapacity,
              AppWindowEntry{nullptr, APPWND_EMPTY});
    m_WindowCount = 0;

    const int running = FindAppProcesses();
    m_Log->Write(L"WiDiApp.exeのプロセス情報取得結果:%d", running);
    if (running != 1)
    {
        return 0;
    }
    int found = 0;
    ::EnumWindows(EnumAppWindowsProc, reinterpret_cast<LPARAM>(&found));
    m_Log->Write(L"終了対象ウィンドウ検索結果:%d", found);
    return found;
}

BOOL CALLBACK EnumAppWindowsProc(HWND window, LPARAM lParam)
{
    if (g_AppCloser == nullptr)
    {
        return FALSE;
    }
    return g_AppCloser->CollectWindow(window, reinterpret_cast<int*>(lParam));
}

BOOL CWirelessAppCloser::CollectWindow(HWND window, int* found)
{
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    // Unfilled slots hold 0, which is also what a window that vanished meanwhile reports.
    if (processId == 0 || std::find(m_ProcessIds.get(), m_ProcessIds.get() + m_ProcessCapacity, processId) ==
                              m_ProcessIds.get() + m_ProcessCapacity)
    {
        return TRUE;
    }
    if (!QueryWindowInfo(window))
    {
        m_Log->Write(L"Failed GetWindowInfo\tHandle:%d\tProcces ID:%d", HandleToLong(window), processId);
        return TRUE;
    }
    const DWORD style = m_WindowInfo->dwStyle;
    const DWORD exStyle = m_WindowInfo->dwExStyle;
    if ((style & WS_VISIBLE) == 0 || (exStyle & WS_EX_APPWINDOW) == 0)
    {
        return TRUE;
    }
    m_Log->Write(L"Visible and Application Window\tSytle:%x\tExStyle:%x", style, exStyle);
    m_WindowEntries[m_WindowCount] = AppWindowEntry{window, APPWND_FOUND};
    ++m_WindowCount;
    *found = 1;
    if (m_WindowCount == kMaxWindows)
    {
        m_Log->Write(L"ウィンドウ情報を最大まで格納:%d", m_WindowCount);
        return FALSE;
    }
    if (m_WindowCount == m_WindowCapacity && !GrowArray(m_WindowEntries, m_WindowCapacity, m_Log))
    {
        return FALSE;
    }
    return TRUE;
}

int CWirelessAppCloser::CloseAppWindows()
{
    if (!HasBuffers())
    {
        return CLOSE_DONE;
    }
    bool disabled = false;
    bool unreadable = false;
    for (DWORD i = 0; i < m_WindowCapacity; ++i)
    {
        AppWindowEntry& entry = m_WindowEntries[i];
        m_Log->Write(L"%d番目のウィンドウ状態%d", i, entry.state);
        if (entry.state != APPWND_FOUND && entry.state != APPWND_DISABLED)
        {
            continue;
        }
        if (!::IsWindow(entry.hWnd))
        {
            entry.state = APPWND_GONE;
            m_Log->Write(L"%d番目のウィンドウが存在しません。", i);
        }
        else if (!QueryWindowInfo(entry.hWnd))
        {
            unreadable = true;
            m_Log->Write(L"%d番目のウィンドウ情報の取得に失敗しました。", i);
        }
        else if ((m_WindowInfo->dwStyle & WS_DISABLED) != 0)
        {
            entry.state = APPWND_DISABLED;
            disabled = true;
            m_Log->Write(L"%d番目のウィンドウは操作不可能です。", i);
        }
        else
        {
            m_Log->Write(L"%d番目のウィンドウにWM_CLOSEを送信します。", i);
            ::PostMessageW(entry.hWnd, WM_CLOSE, 0, 0);
            ::Sleep(kCloseRequestPauseMs);
            entry.state = APPWND_CLOSE_REQUESTED;
        }
    }
    if (disabled)
    {
        return CLOSE_DISABLED;
    }
    return unreadable ? CLOSE_UNREADABLE : CLOSE_DONE;
}
