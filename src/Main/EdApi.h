#pragma once
// The error module: the crash report that a failed assertion, a fatal signal
// or a hung thread writes (appended to "Quellbrook.log" in the report folder),
// the crash dialog that offers to mail it, and the crash mail over SMTP.
// EdAssertFail itself is declared in "Base/rtl/AssertApi.h".
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Exe/ExeThreadApi.h"

constexpr size_t ED_REPORT_BYTES = 0x80000;  // report text, 8-bit, CR LF lines
constexpr uint32_t ED_CRASH_TEXT_COUNT = 10;
constexpr uint32_t ED_NOTES_CHARS = 512;        // the player's notes
constexpr size_t ED_NOTES_UTF8_BYTES = 1536;
constexpr size_t ED_ADDRESS_BYTES = 128;
constexpr uint32_t ED_MAIL_TIME_LIMIT_MS = 60000;
constexpr uint32_t ED_FINISH_ACTIONS = 0x22;    // EdReportFinish: end the process

// Installs the fatal-signal handlers and the watchdog's deadlock report.
// Done by a static initialiser; calling it again is harmless.
void EdInstall();

// Gathers what a report needs that cannot be found out while failing (a
// fatal signal may have stopped a thread inside the heap or the C library):
// the log file's path in the report folder, the computer's name, addresses
// and processors, the application flags and the local time zone for the
// coming year. EdInstall gathers all but the path (until then reports go
// beside the program); call it again once the report folder is set.
void EdGatherCrashFacts();

// Writes the deadlock report for the listed named threads: with a hung
// thread, reports (with the dialog), makes that thread fault so that it
// reports itself, and ends the process with exit code 1; without one (the
// shut-down check) only appends the report to the log file.
void EdDeadlockReport(const ExeThreadRec* const* threads, size_t count, const ExeThreadRec* hung);

// Appends a titled section to every later report.
void EdAddCrashText(const char* title, const char* text);
// Replaces one of the crash dialog's ten texts (an index above 9 is ignored).
void EdSetCrashText(uint32_t index, const char* text);
const char* EdGetCrashText(uint32_t index);
// The reply address offered in the crash mail (at most 127 bytes of UTF-8).
void EdSetReplyAddress(const wchar* address);

// When the active window is a top-most pop-up, makes it an ordinary window
// and hides it so that a message box can be seen. The native-window layer
// installs the procedure; without one (headless) nothing happens.
void EdHideTopmostWindow();
void EdSetHideTopmostProc(void (*proc)());

// Crash mail settings: the relay as "host" or "host:port" (port 25 when none
// is given), the fixed sender address, the recipients separated by ';', the
// greeting domain and the send time limit. Null keeps a value; a time limit
// of 0 restores 60,000 ms.
void EdSetMailSettings(const char* relay, const char* sender, const char* recipients,
                       const char* greetingDomain, uint32_t timeLimitMs);

// The crash dialog. Without a display the player's choice comes from the
// installed procedure, else from the environment variable XQ_CRASH_SEND
// ("1" sends), else it is "do not send". Writes the report and the outcome to
// stderr. Always returns 0.
struct EdCrashChoice {
  bool send;
  bool includeReply;                    // the "Include email reply address" box
  char notes[ED_NOTES_UTF8_BYTES + 1];  // UTF-8, CR LF or LF lines
};
using EdCrashChoiceProc = void (*)(const char* kind, const char* reportText, EdCrashChoice* choice);
void EdSetCrashChoiceProc(EdCrashChoiceProc proc);
uint32_t EdCrashDialog(const char* caption, const char* kind, const char* file, unsigned line,
                       size_t reportSize, char* reportText);

// Mails a report. The mail's parameter block is placed in the last bytes of
// the report buffer (reportSize bytes), which ends the mailed text there.
// With `thread` null the mail runs on the calling thread and the result is
// its exit code (0 sent, 1 failed); otherwise the mail thread is started, its
// handle stored and 0 returned (1 when it could not start). The mail ends by
// itself at the time limit.
struct EdMailJob;
uint32_t EdMailReport(const char* programName, const char* kind, const char* file, unsigned line,
                      const char* notes, size_t reportSize, char* reportText, bool includeReply,
                      EdMailJob** thread);
// Waits up to timeoutMs for the mail thread: true with its exit code once it
// ended (the handle is then released).
bool EdMailWait(EdMailJob* job, uint32_t timeoutMs, uint32_t* exitCode);

// Test seam: forgets the crash texts, the extra text and the installed
// dialog procedures.
void EdTestReset();
// Test seam: the titled sections added so far, as reports will carry them.
const char* EdTestExtraText();
