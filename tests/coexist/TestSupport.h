// Helpers shared by the coexistence tests: temporary files and the log the code under test writes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace coexist_test
{
// A path in the temporary folder, unique to this test process.
std::wstring TempPath(const std::wstring& name);

// Writes text as UTF-16LE with the FF FE mark (the form that keeps Japanese in profile files).
bool WriteUtf16File(const std::wstring& path, const std::wstring& text);

// Points the process-wide log at a fresh file of this process and switches it on (once).
void EnableTestLog();

// The log messages (time prefix stripped) written after construction.
class LogTail
{
public:
    LogTail();
    std::vector<std::wstring> Messages() const;
    int Count(const std::wstring& message) const;
    int CountPrefix(const std::wstring& prefix) const;

private:
    LONGLONG m_Start = 0;
};
} // namespace coexist_test
