#pragma once
// The log: diagnostic messages from any module and thread, formatted into a
// 1,024-character buffer and handed to up to four sinks. Messages logged with
// their source place are dropped when the same place logged the same text
// within the last 10 seconds. Captures keep messages in memory for as long as
// one of them still has to read them (the start-up capture feeds the crash
// report). The log writes no file of its own.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/MemApi.h"  // XQ_SOURCE_NAME

#include <cstdarg>

constexpr int LOG_LEVEL_MAX = 3;          // levels are 0 to 3
constexpr int LOG_LEVEL_NONE = 4;         // LogCaptureNext: no further message
constexpr size_t LOG_TEXT_CHARS = 1024;   // longer messages are cut to 1,023 characters
constexpr uint32_t LOG_REPEAT_MS = 10000;
constexpr int LOG_SINK_SLOTS = 4;
constexpr uint32_t LOG_CAPTURE_FROM_OLDEST = 1;  // LogCaptureBegin: start at the oldest kept message
// The capture list keeps at most this many bytes of messages; the oldest go first.
constexpr size_t LOG_CAPTURE_LIMIT = 1u << 20;

// Formats and hands the text to the sinks. An 8-bit text is converted from
// the ANSI code page. A level outside 0 to 3 or a null format is a fatal assertion.
void LogMsg(int level, const char* format, ...);
void LogMsgV(int level, const char* format, va_list args);
void LogMsgW(int level, const wchar* format, ...);
void LogMsgVW(int level, const wchar* format, va_list args);

// As LogMsg, but drops the text when the same source place (file name
// compared by address, and line) logged the same text less than 10,000 ms
// ago.
void LogMsgAt(int level, const char* file, unsigned line, const char* format, ...);
void LogMsgAtW(int level, const char* file, unsigned line, const wchar* format, ...);
#define LOG_AT(level, ...) LogMsgAt((level), XQ_SOURCE_NAME, __LINE__, __VA_ARGS__)
#define LOG_AT_W(level, ...) LogMsgAtW((level), XQ_SOURCE_NAME, __LINE__, __VA_ARGS__)

// Sinks: called outside the log lock, from whatever thread logs.
using LogSinkProc = void (*)(int level, const wchar* text);
void LogDispatch(int level, const wchar* text);  // every sink, slot order 0 to 3
void LogAddSink(LogSinkProc sink);     // into the first free slot; none free: not registered
void LogRemoveSink(LogSinkProc sink);  // one not registered is ignored

// Captures. A capture returns the messages logged after it began (or, with
// LOG_CAPTURE_FROM_OLDEST, every message still kept, oldest first). The text
// returned stays valid until the capture's next call or its end.
struct LogCapture;
LogCapture* LogCaptureBegin(uint32_t flags);
const wchar* LogCaptureNext(LogCapture* capture, int* level);  // null and LOG_LEVEL_NONE at the end
void LogCaptureEnd(LogCapture* capture);
// For a crash report, which may run in a signal handler: visits every message
// still kept, oldest first, without allocating and without waiting. False,
// with nothing visited, when another thread holds the log.
using LogKeptProc = void (*)(void* user, int level, const wchar* text);
bool LogVisitKept(LogKeptProc visit, void* user);

// Test seam: the capture list's byte limit; returns the previous limit.
size_t LogTestSetCaptureLimit(size_t bytes);
// Test seam: forgets what each place logged, so that a test's LogMsgAt lines
// appear whatever ran before it.
void LogTestForgetRepeats();
