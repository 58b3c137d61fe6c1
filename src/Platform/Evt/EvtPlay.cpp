// Reading recordings: records, the header check, parsing into a playback
// queue, and the playback source over a recording file.
#include "Platform/Evt/EvtRecApi.h"

#include "Base/rtl/AppApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/PlatformLogInternal.h"

#include <cstring>
#include <new>

namespace {

// Records whose data the handlers read as a structure must hold it whole: a
// posted event its body and the bytes it announces, a start event its header
// and the start data it announces.
bool ShapeIsValid(uint32_t type, const uint8_t* data, uint32_t length) {
  if (type == EVT_POSTED) {
    return length >= sizeof(EvtPostBody) && ByteGetU32(data + 8) == length - sizeof(EvtPostBody);
  }
  if (type == EVT_START) {
    return length >= sizeof(EvtStartHeader) && ByteGetU32(data + 12) == length - sizeof(EvtStartHeader);
  }
  return true;
}

}  // namespace

const uint8_t* EvtRecordParse(const uint8_t** cursor, const uint8_t* end, uint32_t* type,
                              uint32_t* length, bool* mark) {
  EDASSERT(cursor && type && length && mark);
  if (!*cursor || !end || *cursor >= end) return nullptr;
  ByteReader r{*cursor, end};
  uint32_t head;
  r.U8(&head);  // there: the cursor is before the end
  uint32_t t = head & ~EVT_REC_MARK;
  if (t >= EVT_TYPE_COUNT) {
    LogMsgW(2, u"Event log file invalid");
    return nullptr;
  }
  uint32_t n = static_cast<uint32_t>(EvtTypeSize[t]);
  if (EvtTypeSize[t] < 0 && !r.U16(&n)) return nullptr;
  const uint8_t* data = r.Take(n);
  if (!data) return nullptr;
  if (!ShapeIsValid(t, data, n)) {
    LogMsgW(2, u"Event log file invalid");
    return nullptr;
  }
  *type = t;
  *length = n;
  *mark = (head & EVT_REC_MARK) != 0;
  *cursor = r.pos;
  return data;
}

int EvtRecordCheckHeader(const uint8_t** cursor, const uint8_t* end, uint32_t* build) {
  EDASSERT(cursor && build);
  if (!*cursor || !end || *cursor > end) return 0;
  ByteReader r{*cursor, end};
  const uint8_t* p = r.Take(EVT_REC_HEADER_BYTES);
  if (!p) return 0;
  *cursor = r.pos;
  *build = ByteGetU32(p + 4);
  return ByteGetU32(p) == EVT_REC_MAGIC && *build == AppGetBuildId();
}

int EvtQueueParseRecorded(EvtQueue* queue, const void* data, uint32_t* size) {
  EDASSERT(queue && size && (data || !*size));
  const uint8_t* start = static_cast<const uint8_t*>(data);
  if (!*size) return 1;
  const uint8_t* cursor = start;
  const uint8_t* end = start + *size;
  int result = 1;
  // Each push takes the queue's own lock; only the playback reader fills this queue.
  for (;;) {
    const uint8_t* at = cursor;
    uint32_t type, length;
    bool mark;
    const uint8_t* record = EvtRecordParse(&cursor, end, &type, &length, &mark);
    if (!record) break;
    if (!EvtQueuePushMarked(queue, type, length, record, mark)) {
      cursor = at;
      result = 0;
      break;
    }
  }
  *size = static_cast<uint32_t>(cursor - start);
  return result;
}

// ---- Playback source -----------------------------------------------------------------

namespace {

struct PlaybackFile {
  EvtPlaybackSource base;
  EvtContext* context;
  HFile file;
  const uint8_t* data;  // the locked contents
  const uint8_t* cursor;
  const uint8_t* end;
  bool fed;  // everything that parses went into the queue at the first feed
  wchar name[EVT_FILE_NAME_CHARS];
};

PlaybackFile* Self(EvtPlaybackSource* source) { return reinterpret_cast<PlaybackFile*>(source); }

void Close(PlaybackFile* p) {
  if (p->data) FileUnlockData(p->file, p->data);
  if (p->file) HandleClose(p->file);
  p->data = p->cursor = p->end = nullptr;
  p->file = nullptr;
}

void PlaybackDestroy(EvtPlaybackSource* source) {
  PlaybackFile* p = Self(source);
  Close(p);
  MemFree(p);
}

// A refused file leaves the source without a file: its first feed ends the
// playback, and the context closes.
void PlaybackOpen(EvtPlaybackSource* source, EvtContext* context) {
  PlaybackFile* p = Self(source);
  EDASSERTMSG(context, "EvtPlaybackFile: null context");
  EDASSERTMSG(!p->context && !p->file, "EvtPlaybackFile: opened twice");
  p->context = context;
  uint32_t error = 0;
  p->file = FileOpen(p->name, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error);
  if (!p->file) {
    LogMsgW(3, u"Failed to open playback file '%s'", p->name);
    return;
  }
  // No recording grows past its limit, so a longer file is no recording:
  // refusing it keeps the memory bounded.
  if (FileGetSize(p->file) > EVT_REC_HEADER_BYTES + EVT_REC_FILE_LIMIT) {
    LogMsgW(3, u"Invalid playback file '%s'", p->name);
    Close(p);
    return;
  }
  uint32_t size = 0;
  p->data = static_cast<const uint8_t*>(FileLockData(p->file, &size));
  if (!p->data) {
    LogMsgW(3, u"Failed to open playback file '%s'", p->name);
    Close(p);
    return;
  }
  p->cursor = p->data;
  p->end = p->data + size;
  uint32_t build = 0;
  const uint8_t* cursor = p->cursor;
  if (!EvtRecordCheckHeader(&cursor, p->end, &build)) {
    if (cursor == p->cursor || ByteGetU32(p->data) != EVT_REC_MAGIC) {
      LogMsgW(3, u"Invalid playback file '%s'", p->name);
    } else {
      LogMsgW(3, u"Incorrect build id for playback file '%s': found %u, expected %u", p->name,
              build, AppGetBuildId());
    }
    Close(p);
    return;
  }
  p->cursor = cursor;
  // Recorded ticks are replayed as fast as the context steps.
  context->flags |= EVT_CTX_REPLAY_NO_WAIT;
}

int PlaybackFeed(EvtPlaybackSource* source, uint32_t) {
  PlaybackFile* p = Self(source);
  EDASSERTMSG(p->context, "EvtPlaybackFile: fed before it was opened");
  if (!p->file || p->fed) return 0;
  p->fed = true;
  // A cut or invalid record, or a queue closed by a recorded shutdown, ends
  // the parse; what follows it is never played.
  uint32_t left = static_cast<uint32_t>(p->end - p->cursor);
  uint32_t size = left;
  EvtQueueParseRecorded(&p->context->playback, p->cursor, &size);
  EDASSERTMSG(size <= left, "EvtPlaybackFile: read past the end");
  p->cursor += size;
  return size != 0;
}

const EvtPlaybackSourceOps kOps = {PlaybackDestroy, PlaybackOpen, PlaybackFeed};

}  // namespace

EvtPlaybackSource* EvtPlaybackFileCreate(const wchar* fileName) {
  EDASSERTMSG(fileName, "EvtPlaybackFileCreate: null name");
  auto* p = static_cast<PlaybackFile*>(MEMALLOC(sizeof(PlaybackFile), MEM_FLAG_ZERO));
  p->base.ops = &kOps;
  StrCopyW(p->name, fileName, EVT_FILE_NAME_CHARS);
  return &p->base;
}
