// Starting the installed programs from an elevated installer with the logged-on user's own rights.
// A program started by the installer itself would run elevated (or as the system account in a
// silent deployment) until the next logon; the desktop shell runs with the user's normal rights
// and starts what it is asked to with them.
#pragma once

#include <windows.h>

// Results of StartAsShellUser, and the exit codes of UserStart.exe that the installer reads.
constexpr int START_DONE = 0;
constexpr int START_NONE_AS_SYSTEM = 1;     // the system account has no user to start them for
constexpr int START_NONE_WITHOUT_SHELL = 2; // no desktop shell of a logged-on user
constexpr int START_FAILED = 3;             // a program is missing or the shell refused one
constexpr int START_NO_ANSWER = 4;          // the desktop shell did not answer in time

// How long the desktop shell has to take all the requests, in ms: a hung Explorer must not hang
// the setup, and the programs start at the next logon anyway.
constexpr DWORD kShellAnswerWait = 5000;

// Asks the desktop shell to start each program from its own folder; account is the user the
// caller runs as. Nothing is started when any program is missing, and nothing more once the wait
// for the shell has ended (its calls run on a thread of their own, left to end by itself).
int StartAsShellUser(PSID account, const wchar_t* const* programs, int count);
