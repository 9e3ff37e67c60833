#include "tests/support/TestSupport.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <atomic>

namespace testing_support
{
std::wstring BinDir()
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

TempFolder::TempFolder()
{
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    m_Path = std::wstring(temp) + L"panelhop-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(counter++) + L"\\";
    ::CreateDirectoryW(m_Path.c_str(), nullptr);
}

TempFolder::~TempFolder()
{
    std::wstring from = m_Path.substr(0, m_Path.size() - 1);
    from.push_back(L'\0'); // the shell wants a double-terminated list
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&op);
}

bool TempFolder::AddProgram(const wchar_t* built, const wchar_t* name) const
{
    return ::CopyFileW((BinDir() + built).c_str(), (m_Path + name).c_str(), FALSE) != FALSE;
}

ChildProcess::~ChildProcess()
{
    Kill();
}

bool ChildProcess::Start(const std::wstring& program, const std::wstring& arguments,
                         const std::wstring& directory, int showCommand)
{
    Kill();
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty())
    {
        commandLine += L" " + arguments;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (showCommand != -1)
    {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(showCommand);
    }
    return ::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                            directory.empty() ? nullptr : directory.c_str(), &startup, &m_Info) != FALSE;
}

DWORD ChildProcess::Wait(DWORD timeoutMs)
{
    if (m_Info.hProcess == nullptr)
    {
        return STILL_ACTIVE;
    }
    WaitUntil([this] { return ::WaitForSingleObject(m_Info.hProcess, 0) == WAIT_OBJECT_0; }, timeoutMs);
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(m_Info.hProcess, &code);
    return code;
}

bool ChildProcess::Running() const
{
    return m_Info.hProcess != nullptr && ::WaitForSingleObject(m_Info.hProcess, 0) == WAIT_TIMEOUT;
}

void ChildProcess::Kill()
{
    if (m_Info.hProcess == nullptr)
    {
        return;
    }
    if (Running())
    {
        ::TerminateProcess(m_Info.hProcess, 99);
        ::WaitForSingleObject(m_Info.hProcess, 5000);
    }
    ::CloseHandle(m_Info.hProcess);
    ::CloseHandle(m_Info.hThread);
    m_Info = {};
}

bool ReadyProgram::Start(const wchar_t* program, const std::wstring& arguments,
                         const std::wstring& readyOption)
{
    static std::atomic<unsigned> counter{0};
    const std::wstring event =
        L"PanelhopTestReady" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, event.c_str());
    const bool started = m_Process.Start(BinDir() + program, arguments + readyOption + event);
    const bool signalled = started && ::WaitForSingleObject(ready, 10000) == WAIT_OBJECT_0;
    ::CloseHandle(ready);
    return signalled;
}

DWORD RunCopyOfSelf(const std::wstring& folder, const std::wstring& filter, const std::wstring& currentFolder,
                    const std::wstring& pathFolder)
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring selfPath(self);
    const std::wstring copy = folder + selfPath.substr(selfPath.find_last_of(L'\\') + 1);
    if (!::CopyFileW(self, copy.c_str(), FALSE))
    {
        return STILL_ACTIVE;
    }

    std::wstring oldPath;
    if (!pathFolder.empty())
    {
        const DWORD length = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
        oldPath.resize(length);
        oldPath.resize(::GetEnvironmentVariableW(L"PATH", &oldPath[0], length));
        ::SetEnvironmentVariableW(L"PATH", (pathFolder + L";" + oldPath).c_str());
    }
    ChildProcess child;
    const bool started = child.Start(copy, L"--gtest_filter=" + filter + L" --gtest_brief=1",
                                     currentFolder.empty() ? folder : currentFolder);
    if (!pathFolder.empty())
    {
        ::SetEnvironmentVariableW(L"PATH", oldPath.c_str());
    }
    const DWORD code = started ? child.Wait(120000) : STILL_ACTIVE;
    child.Kill();
    ::DeleteFileW(copy.c_str());
    return code;
}

PlacedFile::PlacedFile(const std::wstring& from, const std::wstring& to) : m_Path(to)
{
    m_Placed = ::CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

PlacedFile::~PlacedFile()
{
    ::DeleteFileW(m_Path.c_str());
}

std::wstring SystemDir()
{
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\";
}

void PumpFor(DWORD ms)
{
    WaitUntil([] { return false; }, ms);
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;)
    {
        if (condition())
        {
            return true;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline)
        {
            return false;
        }
        const DWORD slice = static_cast<DWORD>(deadline - now < 10 ? deadline - now : 10);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

HWND WaitForWindow(const wchar_t* windowClass, const wchar_t* title, DWORD timeoutMs)
{
    HWND found = nullptr;
    WaitUntil([&] { return (found = ::FindWindowW(windowClass, title)) != nullptr; }, timeoutMs);
    return found;
}

HWND FindWindowOfProcess(DWORD processId, const wchar_t* windowClass)
{
    struct Search
    {
        DWORD processId;
        const wchar_t* windowClass;
        HWND found;
    } search = {processId, windowClass, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL
        {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            wchar_t name[256] = {};
            ::GetClassNameW(window, name, 256);
            if (owner == s->processId && _wcsicmp(name, s->windowClass) == 0)
            {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring ChildTexts(HWND window)
{
    std::wstring texts;
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM param) -> BOOL
        {
            wchar_t text[1024] = {};
            ::GetWindowTextW(child, text, 1024);
            *reinterpret_cast<std::wstring*>(param) += text;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

HWND WaitForDialogWith(DWORD processId, const std::wstring& text, DWORD timeoutMs)
{
    HWND dialog = nullptr;
    WaitUntil(
        [&]
        {
            dialog = FindWindowOfProcess(processId, L"#32770");
            return dialog != nullptr && ChildTexts(dialog).find(text) != std::wstring::npos;
        },
        timeoutMs);
    return dialog != nullptr && ChildTexts(dialog).find(text) != std::wstring::npos ? dialog : nullptr;
}

std::vector<ProcessEntry> FindProcesses(const wchar_t* fileName)
{
    std::vector<ProcessEntry> found;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
    {
        return found;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
    {
        if (_wcsicmp(entry.szExeFile, fileName) == 0)
        {
            found.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
        }
    }
    ::CloseHandle(snapshot);
    return found;
}

std::wstring UiLanguageName()
{
    wchar_t language[16] = {};
    ::GetLocaleInfoW(MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT), LOCALE_SISO639LANGNAME, language,
                     16);
    return language;
}

bool HasTheLocalesUiLanguage()
{
    wchar_t locale[64] = {};
    if (::GetEnvironmentVariableW(L"LC_ALL", locale, 64) == 0)
    {
        return true;
    }
    std::wstring language(locale);
    language = language.substr(0, language.find_first_of(L"_.@"));
    if (language == L"C" || language == L"POSIX")
    {
        language = L"en";
    }
    return _wcsicmp(language.c_str(), UiLanguageName().c_str()) == 0;
}

bool FileExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFileBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return bytes;
    }
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
    {
        bytes.append(buffer, read);
    }
    ::CloseHandle(file);
    return bytes;
}

std::wstring ReadUtf8File(const std::wstring& path)
{
    const std::string bytes = ReadFileBytes(path);
    if (bytes.empty())
    {
        return {};
    }
    std::wstring text(bytes.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0],
                                        static_cast<int>(text.size()));
    text.resize(n > 0 ? n : 0);
    return text;
}

bool WriteUtf16File(const std::wstring& path, const std::wstring& text)
{
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    const wchar_t mark = 0xFEFF;
    DWORD written = 0;
    BOOL ok = ::WriteFile(file, &mark, sizeof(mark), &written, nullptr);
    ok = ok &&
         ::WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(file);
    return ok != FALSE;
}

std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
        {
            end = text.size();
        }
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
        {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string Utf8(const std::wstring& text)
{
    std::string bytes(text.size() * 3 + 1, '\0');
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                             &bytes[0], static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(length > 0 ? length : 0);
    return bytes;
}

std::wstring ReadUtf16File(const std::wstring& path)
{
    const std::string bytes = ReadFileBytes(path);
    std::wstring text(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < text.size(); ++i)
    {
        text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    if (!text.empty() && text[0] == 0xFEFF)
    {
        text.erase(0, 1);
    }
    return text;
}

std::vector<std::wstring> ReadLogLines(const std::wstring& path)
{
    std::vector<std::wstring> lines;
    const std::wstring text = ReadUtf16File(path);
    constexpr size_t kTimePrefix = 21; // "[yyyy/mm/dd hh:mm:ss]"
    size_t start = 0;
    for (size_t end = text.find(L"\r\n"); end != std::wstring::npos; end = text.find(L"\r\n", start))
    {
        const std::wstring line = text.substr(start, end - start);
        lines.push_back(line.size() >= kTimePrefix ? line.substr(kTimePrefix) : line);
        start = end + 2;
    }
    return lines;
}
} // namespace testing_support
