// The log. One lock guards the sink table's changes, the capture list and the
// repeat list; sinks always run outside it.
//
// The capture list holds message records and one position record per open
// capture, in logging order. A capture's position record stands directly in
// front of the next message it will return (or of the one it returned last,
// flagged), so a message is kept exactly as long as some position record
// stands in front of it; everything ahead of the first position record is
// freed at once.
#include "Base/rtl/LogApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/OsLockApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"

#include <atomic>
#include <new>

namespace {

// A message, or a capture's position record (level LOG_LEVEL_NONE, empty
// text), whose `returned` is set while the first message behind it has been
// handed out by that capture. The kind is a field of its own: LogDispatch
// takes any level from its callers.
struct LogRecord {
  ListLink link;
  int32_t level;
  bool position;
  bool returned;
  size_t bytes;  // of the whole allocation, for the capture limit
  // The 16-bit text follows the record.
  wchar* Text() { return reinterpret_cast<wchar*>(this + 1); }
};

struct RepeatRecord {
  ListLink link;
  const char* file;
  unsigned line;
  uint32_t time;
  wchar* Text() { return reinterpret_cast<wchar*>(this + 1); }
};

// A burst of distinct messages within the repeat window could otherwise grow
// the repeat list (and the cost of every check) without bound.
constexpr uint32_t kRepeatRecordsMax = 1024;

struct LogState {
  List<LogRecord> captureList{LIST_LINK_OFFSET(LogRecord, link)};
  List<RepeatRecord> repeatList{LIST_LINK_OFFSET(RepeatRecord, link)};
  uint32_t repeatCount = 0;
  int captureCount = 0;
  size_t keptBytes = 0;
  size_t captureLimit = LOG_CAPTURE_LIMIT;
};

// Constant-initialised, so that static initialisers anywhere may log.
OsCritSec s_logLock = OS_CRITSEC_STATIC_INIT;
std::atomic<LogSinkProc> s_sinks[LOG_SINK_SLOTS];

// Built on first use and never destroyed: code running at process exit may
// still log.
LogState& State() {
  alignas(LogState) static unsigned char storage[sizeof(LogState)];
  static LogState* state = new (storage) LogState;
  return *state;
}

template <typename Rec>
Rec* NewRecord(const wchar* text) {
  size_t chars = StrLenW(text) + 1;
  size_t bytes = sizeof(Rec) + chars * sizeof(wchar);
  Rec* rec = new (MEMALLOC(bytes, 0)) Rec;
  MemCopy(rec->Text(), text, chars * sizeof(wchar));
  return rec;
}

template <typename Rec>
void FreeRecord(Rec* rec) {
  rec->~Rec();
  MemFree(rec);
}

bool IsPosition(const LogRecord* rec) { return rec->position; }

void FreeMessage(LogState& s, LogRecord* rec) {
  s.captureList.Unlink(rec);
  s.keptBytes -= rec->bytes;
  FreeRecord(rec);
}

// Frees the messages ahead of the first position record (all of them when no
// capture is open). Lock held.
void CapturePurge(LogState& s) {
  while (LogRecord* rec = s.captureList.First()) {
    if (IsPosition(rec)) break;
    FreeMessage(s, rec);
  }
}

// Frees the oldest messages until the kept bytes fit the limit again. A
// message that a capture has just returned stays: its text is in use.
void CaptureTrim(LogState& s) {
  bool protect = false;
  for (LogRecord* rec : s.captureList) {
    if (s.keptBytes <= s.captureLimit) break;
    if (IsPosition(rec)) {
      protect = protect || rec->returned;
    } else if (protect) {
      protect = false;
    } else {
      FreeMessage(s, rec);
    }
  }
}

void CaptureSink(int level, const wchar* text) {
  OsLockScope guard(&s_logLock);
  LogState& s = State();
  // A message dispatched while the last capture closed has no reader.
  if (!s.captureCount) return;
  LogRecord* rec = NewRecord<LogRecord>(text);
  rec->level = level;
  rec->position = false;
  rec->returned = false;
  rec->bytes = MemSize(rec);
  s.captureList.AddTail(rec);
  s.keptBytes += rec->bytes;
  if (s.keptBytes > s.captureLimit) CaptureTrim(s);
}

// True when the place logged the same text less than LOG_REPEAT_MS ago;
// otherwise records it. Lock held.
bool CheckRepeat(const char* file, unsigned line, const wchar* text) {
  LogState& s = State();
  uint32_t now = TimeGetMs();
  while (RepeatRecord* old = s.repeatList.First()) {
    // Unsigned age: a clock that went backwards expires the record too.
    if (now - old->time < LOG_REPEAT_MS && s.repeatCount < kRepeatRecordsMax) break;
    s.repeatList.Unlink(old);
    FreeRecord(old);
    --s.repeatCount;
  }
  // Newest first: a repeat is most likely recent. The match keeps its time,
  // so a message repeated without pause still appears once per window.
  for (RepeatRecord* rec = s.repeatList.Last(); rec; rec = s.repeatList.Prev(rec))
    if (rec->file == file && rec->line == line && StrCmpW(rec->Text(), text) == 0) return true;
  RepeatRecord* rec = NewRecord<RepeatRecord>(text);
  rec->file = file;
  rec->line = line;
  rec->time = now;
  s.repeatList.AddTail(rec);
  ++s.repeatCount;
  return false;
}

void CheckLevel(int level) { EDASSERT(level >= 0 && level <= LOG_LEVEL_MAX); }

// The finished text of LogMsgAt and LogMsgAtW: never used as a format again.
void DispatchAt(int level, const char* file, unsigned line, const wchar* text) {
  bool repeat;
  {
    OsLockScope guard(&s_logLock);
    repeat = CheckRepeat(file, line, text);
  }
  if (!repeat) LogDispatch(level, text);
}

// Formats into the 16-bit message buffer; 8-bit text comes from the ANSI code page.
void LogFormat(wchar* out, const char* format, va_list args) {
  char text[LOG_TEXT_CHARS];
  StrVprintfA(text, LOG_TEXT_CHARS, format, args);
  BaseOs().ansiToWide(out, text, int(LOG_TEXT_CHARS));
}

void LogFormat(wchar* out, const wchar* format, va_list args) {
  StrVprintfW(out, LOG_TEXT_CHARS, format, args);
}

// A message with its source place (`at`) goes through the repeat check.
template <typename Ch>
void MsgV(int level, bool at, const char* file, unsigned line, const Ch* format, va_list args) {
  CheckLevel(level);
  EDASSERT(format);
  wchar text[LOG_TEXT_CHARS];
  LogFormat(text, format, args);
  if (at) DispatchAt(level, file, line, text);
  else LogDispatch(level, text);
}

}  // namespace

struct LogCapture : LogRecord {};

void LogDispatch(int level, const wchar* text) {
  for (auto& slot : s_sinks)
    if (LogSinkProc sink = slot.load(std::memory_order_acquire)) sink(level, text);
}

void LogAddSink(LogSinkProc sink) {
  EDASSERT(sink);
  OsLockScope guard(&s_logLock);
  for (auto& slot : s_sinks) {
    if (!slot.load(std::memory_order_relaxed)) {
      slot.store(sink, std::memory_order_release);
      return;
    }
  }
}

void LogRemoveSink(LogSinkProc sink) {
  OsLockScope guard(&s_logLock);
  for (auto& slot : s_sinks) {
    if (slot.load(std::memory_order_relaxed) == sink) {
      slot.store(nullptr, std::memory_order_release);
      return;
    }
  }
}

void LogMsgV(int level, const char* format, va_list args) {
  MsgV(level, false, nullptr, 0, format, args);
}

void LogMsgVW(int level, const wchar* format, va_list args) {
  MsgV(level, false, nullptr, 0, format, args);
}

void LogMsg(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  MsgV(level, false, nullptr, 0, format, args);
  va_end(args);
}

void LogMsgW(int level, const wchar* format, ...) {
  va_list args;
  va_start(args, format);
  MsgV(level, false, nullptr, 0, format, args);
  va_end(args);
}

void LogMsgAt(int level, const char* file, unsigned line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  MsgV(level, true, file, line, format, args);
  va_end(args);
}

void LogMsgAtW(int level, const char* file, unsigned line, const wchar* format, ...) {
  va_list args;
  va_start(args, format);
  MsgV(level, true, file, line, format, args);
  va_end(args);
}

void LogTestForgetRepeats() {
  OsLockScope guard(&s_logLock);
  LogState& s = State();
  while (RepeatRecord* old = s.repeatList.First()) {
    s.repeatList.Unlink(old);
    FreeRecord(old);
  }
  s.repeatCount = 0;
}

LogCapture* LogCaptureBegin(uint32_t flags) {
  auto* capture = new (MEMALLOC(sizeof(LogCapture), 0)) LogCapture;
  capture->level = LOG_LEVEL_NONE;
  capture->position = true;
  capture->returned = false;
  capture->bytes = 0;
  OsLockScope guard(&s_logLock);
  LogState& s = State();
  if (flags & LOG_CAPTURE_FROM_OLDEST) s.captureList.AddHead(capture);
  else s.captureList.AddTail(capture);
  if (++s.captureCount == 1) LogAddSink(CaptureSink);
  return capture;
}

const wchar* LogCaptureNext(LogCapture* capture, int* level) {
  EDASSERT(capture);
  EDASSERT(level);
  OsLockScope guard(&s_logLock);
  LogState& s = State();
  // Pass other captures' position records and, when flagged, the message
  // this capture returned last.
  bool skip = capture->returned;
  LogRecord* msg = nullptr;
  for (LogRecord* rec = s.captureList.Next(capture); rec; rec = s.captureList.Next(rec)) {
    if (IsPosition(rec)) continue;
    if (skip) {
      skip = false;
      continue;
    }
    msg = rec;
    break;
  }
  s.captureList.Unlink(capture);
  if (msg) s.captureList.InsertBefore(capture, msg);
  else s.captureList.AddTail(capture);
  CapturePurge(s);
  capture->returned = msg != nullptr;
  *level = msg ? msg->level : LOG_LEVEL_NONE;
  return msg ? msg->Text() : nullptr;
}

void LogCaptureEnd(LogCapture* capture) {
  EDASSERT(capture);
  {
    OsLockScope guard(&s_logLock);
    LogState& s = State();
    s.captureList.Unlink(capture);
    CapturePurge(s);
    if (--s.captureCount == 0) LogRemoveSink(CaptureSink);
  }
  FreeRecord<LogRecord>(capture);
}

bool LogVisitKept(LogKeptProc visit, void* user) {
  EDASSERT(visit);
  if (pthread_mutex_trylock(&s_logLock.mutex) != 0) return false;
  LogState& s = State();
  for (LogRecord* rec = s.captureList.First(); rec; rec = s.captureList.Next(rec)) {
    if (!IsPosition(rec)) visit(user, rec->level, rec->Text());
  }
  OsUnlock(&s_logLock);
  return true;
}

size_t LogTestSetCaptureLimit(size_t bytes) {
  OsLockScope guard(&s_logLock);
  LogState& s = State();
  size_t old = s.captureLimit;
  s.captureLimit = bytes;
  CaptureTrim(s);
  return old;
}
