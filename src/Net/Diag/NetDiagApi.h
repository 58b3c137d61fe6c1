#pragma once
// The network diagnostic, started instead of the game by the "-diag" switch:
// a small modal window shows six steps while a worker thread runs the checks
// (adapter settings, connections, external address, server connectivity, path
// trace, graphics report), gathers what they print into one text and writes it
// to "NetworkDiag.log", which the user can then open.
#include "Base/rtl/BaseTypesApi.h"

// "NetworkDiag.log".
const wchar* NetDiagLogName();
// Runs the window modally (the worker starts with it and is stopped when it
// goes); opens the log afterwards when the user asked to view the results.
void NetDiagRun(const wchar* logPath);
// Opens the log in the desktop's viewer; when nothing can open it, a window
// says where the results are saved.
void NetDiagOpenReport(const wchar* logPath);

// The system version class that chooses the trace command, from the
// platform id and version numbers the system reports: platform 1 gives 0, a
// platform other than 1 and 2 gives 3; platform 2 gives 3 from version 6 on,
// 1 below 5, 2 for 5.0 and 3 for 5.1 and later 5.x.
uint32_t NetDiagVersionClass(uint32_t platform, uint32_t major, uint32_t minor);
