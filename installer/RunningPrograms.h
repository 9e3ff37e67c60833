// The programs of an installation that run now, found by the file they run from (a program that
// shows a box may have no other window: Switch's sound hint comes after its overlay is gone, and
// Panelhop Key's box about a key it cannot use comes before its key is registered), and asked to
// end as their user would end them.
#pragma once

#include <windows.h>

// The program files of an installation; a running program keeps its file from being written.
constexpr const wchar_t* kProgramFiles[] = {L"Switch.exe", L"Pivra.exe", L"PanelhopKey.exe"};

// How long the setup and the uninstaller wait for the programs to end once asked, in ms.
constexpr DWORD kEndWait = 5000;

// Exit codes of CloseRunning.exe, which the setup reads.
constexpr int CLOSE_ALL_FREE = 0;
constexpr int CLOSE_IN_USE = 1;

// Asks every program that runs from `folder` in this session to end: a dialog or message box of
// it is answered with OK (the sound hint then keeps ShowDlg as its check box says), its own
// window gets WM_CLOSE. Asks again while they run, since a program may just be starting, and
// waits up to waitMs for every program file of the folder to be free. 1 when they are (or do not
// exist), 0 when one is still in use: by a program of another session (fast user switching, or
// the user's own session seen from a deployment tool's system account, whose windows this
// session cannot reach), by one that did not end, or by whatever else holds the file open.
int EndRunningPrograms(const wchar_t* folder, DWORD waitMs);
