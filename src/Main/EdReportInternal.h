#pragma once
// The report under construction, shared by the report writer and the dialog.
#include "Main/EdApi.h"
#include "Platform/Os/OsPathApi.h"

#include <cstdarg>

struct EdReport {
  uint32_t used;
  char logPath[4 * OS_MAX_PATH];  // POSIX path of "Quellbrook.log" in the report folder
  char text[ED_REPORT_BYTES + 1];
};

// The crash reporter's own source file: stands in for a missing file name.
extern const char* const g_edSourceName;

EdReport* EdReportCreate();
void EdReportFree(EdReport* report);
void EdReportPrintf(EdReport* report, const char* format, ...) __attribute__((format(printf, 2, 3)));
void EdReportAppendToLog(const EdReport* report);
// Appends to the log, shows the dialog; returns ED_FINISH_ACTIONS. The report
// must then be left alone when the dialog left a mail thread running, which
// this reports through *keep.
uint32_t EdReportFinish(EdReport* report, const char* kind, const char* file, unsigned line,
                        bool* keep);

// Local time without the C library's time-zone code, which a signal handler
// must not call: the offsets from UTC that hold from a given moment on, found
// for the next ED_ZONE_DAYS days (changes less than a day apart are missed).
// Before the first span its offset holds; after the last, the last one.
constexpr uint32_t ED_ZONE_SPANS = 8;
constexpr int64_t ED_ZONE_DAYS = 400;
struct EdZoneSpan {
  int64_t from;    // seconds since 1970 (UTC)
  int32_t offset;  // seconds east of UTC
};
struct EdZoneTable {
  uint32_t count;
  EdZoneSpan spans[ED_ZONE_SPANS];
};
struct EdCivilTime {
  int year, month, day, hour, minute, second;
};
void EdZoneTableFill(EdZoneTable* table, int64_t now);
EdCivilTime EdZoneTableLocal(const EdZoneTable& table, int64_t utc);

// The dialog reports whether a mail thread it started still runs.
bool EdCrashDialogLeftThread();
uint32_t EdMailTimeLimitMs();
void EdTestResetDialog();
