// Small helpers for tests that start real programs and wait for real windows under Wine.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support
{
// Folder of the running test program, ending in a backslash (the build's bin folder).
std::wstring BinDir();

// A fresh folder below %TEMP%, removed with everything in it at the end of the scope.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder path, ending in a backslash.
    const std::wstring& Path() const { return m_Path; }
    // Copies a program of the bin folder into this folder under the given name.
    bool AddProgram(const wchar_t* built, const wchar_t* name) const;

private:
    std::wstring m_Path;
};

// A started program; ended at the end of the scope if it still runs.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // showCommand, when not -1, goes in the start-up information (STARTF_USESHOWWINDOW), as a
    // shell gives it.
    bool Start(const std::wstring& program, const std::wstring& arguments = L"",
               const std::wstring& directory = L"", int showCommand = -1);
    // The exit code, or STILL_ACTIVE when it has not ended within the time.
    DWORD Wait(DWORD timeoutMs);
    void Kill();
    bool Running() const;
    DWORD Id() const { return m_Info.dwProcessId; }
    HANDLE Handle() const { return m_Info.hProcess; }

private:
    PROCESS_INFORMATION m_Info = {};
};

// A program of the bin folder that sets a named event once it is ready: the event's name follows
// the arguments after readyOption. Ended at the end of the scope.
class ReadyProgram
{
public:
    // True once the program has said it is ready (within 10 s).
    bool Start(const wchar_t* program, const std::wstring& arguments,
               const std::wstring& readyOption = L" --ready=");
    ChildProcess& Process() { return m_Process; }

private:
    ChildProcess m_Process;
};

// Runs a copy of this test program, placed in `folder`, with one GoogleTest filter, to show what a
// program finds beside itself, in its current folder or on PATH. `currentFolder` becomes the copy's
// current folder (its own folder when empty) and `pathFolder` is put first on its PATH (nothing when
// empty). The copy's exit code, or STILL_ACTIVE when it could not start or did not end in time.
DWORD RunCopyOfSelf(const std::wstring& folder, const std::wstring& filter,
                    const std::wstring& currentFolder = L"", const std::wstring& pathFolder = L"");

// A file copied into place (the system folder, say) for the scope, and removed again.
class PlacedFile
{
public:
    PlacedFile(const std::wstring& from, const std::wstring& to);
    ~PlacedFile();
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;
    bool Placed() const { return m_Placed; }

private:
    std::wstring m_Path;
    bool m_Placed = false;
};

// The system folder (System32), ending in a backslash.
std::wstring SystemDir();

// Runs the thread's messages while waiting; true once the condition holds.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);
void PumpFor(DWORD ms);

HWND WaitForWindow(const wchar_t* windowClass, const wchar_t* title, DWORD timeoutMs);
// The first top-level window of a process with this class, whatever its title; null when none.
HWND FindWindowOfProcess(DWORD processId, const wchar_t* windowClass);
// The texts of a window's child windows (a dialog's controls), one after the other.
std::wstring ChildTexts(HWND window);
// A dialog or message box of the process once one of its controls shows the text; null when none
// does within the time.
HWND WaitForDialogWith(DWORD processId, const std::wstring& text, DWORD timeoutMs);

struct ProcessEntry
{
    DWORD id;
    DWORD parentId;
};
// The running processes started from a program file of this name (no folder, any case).
std::vector<ProcessEntry> FindProcesses(const wchar_t* fileName);

// The two-letter name of this process's UI language ("ja", "en", "de").
std::wstring UiLanguageName();
// True when this process has the UI language of the locale CTest runs it under (LC_ALL, which Wine
// turns into the UI language; C means English), or when it names none: so a run meant for one
// language cannot pass in another.
bool HasTheLocalesUiLanguage();

bool FileExists(const std::wstring& path);
std::string ReadFileBytes(const std::wstring& path);
std::wstring ReadUtf8File(const std::wstring& path);
// Writes UTF-16LE text with its FF FE mark (how settings with Japanese text must be stored).
bool WriteUtf16File(const std::wstring& path, const std::wstring& text);
// The text of a UTF-16LE file without its FF FE mark; empty when the file is missing.
std::wstring ReadUtf16File(const std::wstring& path);
std::vector<std::wstring> SplitLines(const std::wstring& text);
// UTF-8 for messages of failed checks.
std::string Utf8(const std::wstring& text);
// The lines of a Switch.log (UTF-16LE with its mark) without their "[yyyy/mm/dd hh:mm:ss]" prefix.
std::vector<std::wstring> ReadLogLines(const std::wstring& path);
} // namespace testing_support
