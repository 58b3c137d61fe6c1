// Event recorders and the recording layer's hooks into the event system.
#include "Platform/Evt/EvtRecApi.h"

#include "Base/rtl/AppApi.h"
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/PlatformLogInternal.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// Rounds the capacity up to a multiple of 1,024: a need of 9,000 gives 9,216, while anything up to
// EVT_REC_BLOCK_MIN gives 8,192. The caller links the block into a recorder, whose discard frees
// it.
EvtRecBlock* EvtRecNewBlock(uint32_t need) {
  uint32_t capacity = need > EVT_REC_BLOCK_MIN ? need : EVT_REC_BLOCK_MIN;
  capacity = (capacity + 1023u) & ~1023u;
  auto* block = static_cast<EvtRecBlock*>(MEMALLOC(sizeof(EvtRecBlock) + capacity, 0));
  ListLinkInit(&block->link);
  block->used = 0;
  block->capacity = capacity;
  return block;
}

// Shifting the bytes out one by one fixes the order as little-endian on any host: the magic
// 0x65767472 starts with 0x72, 'r'.
void Header(uint8_t out[EVT_REC_HEADER_BYTES]) {
  uint32_t words[2] = {EVT_REC_MAGIC, AppGetBuildId()};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
}

}  // namespace

EvtRecorder::~EvtRecorder() { EvtRecorderDiscard(this); }

// Applies to later adds only. A limit below the current total drops nothing, but every further
// record is refused.
void EvtRecorderSetLimit(EvtRecorder* recorder, uint32_t bytes) {
  EDASSERT(recorder);
  recorder->limit = bytes;
}

int EvtRecorderAdd(EvtRecorder* recorder, uint32_t type, uint32_t size, const void* data,
                   bool mark) {
  EDASSERT(recorder);
  EDASSERTMSG(type < EVT_TYPE_COUNT, "EvtRecorderAdd: type above 41");
  EDASSERTMSG(!size || data, "EvtRecorderAdd: size without data");
  int32_t fixed = EvtTypeSize[type];
  bool variable = fixed < 0;
  if (variable) {
    EDASSERTMSG(size <= 0xFFFF, "EvtRecorderAdd: data longer than 65,535 bytes");
  } else {
    EDASSERTMSG(size == static_cast<uint32_t>(fixed), "EvtRecorderAdd: size differs from the type's");
  }
  // The whole record: type byte, two length bytes if variable, then data, so 10 variable bytes
  // cost 13. A total that lands exactly on the limit is still accepted.
  uint32_t c = size + (variable ? 3 : 1);
  // Unsigned sums: a total near the top of the range must not wrap past the limit.
  if (static_cast<uint64_t>(recorder->total) + c > recorder->limit) return 0;
  // Only the last block is tried, which keeps the records in order, and a record never spans two
  // blocks. With 8,190 of 8,192 bytes used, a 5-byte record opens a new block and the last 2 bytes
  // stay outside `used`.
  EvtRecBlock* block = recorder->blocks.Last();
  if (!block || block->capacity - block->used < c) {
    block = EvtRecNewBlock(c);
    recorder->blocks.AddTail(block);
  }
  uint8_t* at = block->data + block->used;
  *at++ = static_cast<uint8_t>(type | (mark ? EVT_REC_MARK : 0));
  if (variable) {
    *at++ = static_cast<uint8_t>(size);
    *at++ = static_cast<uint8_t>(size >> 8);
  }
  if (size) std::memcpy(at, data, size);
  block->used += c;
  recorder->total += c;
  return 1;
}

// The flags and the limit survive, so a stream that has sent its header does not send it again
// after being emptied.
void EvtRecorderDiscard(EvtRecorder* recorder) {
  EDASSERT(recorder);
  while (EvtRecBlock* block = recorder->blocks.First()) {
    recorder->blocks.Unlink(block);
    MemFree(block);
  }
  recorder->total = 0;
}

bool EvtRecorderWriteFile(EvtRecorder* recorder, const wchar* fileName) {
  EDASSERT(recorder && fileName);
  char posix[4 * OS_MAX_PATH];
  if (!OsPathToPosix(fileName, posix, sizeof posix)) {
    PLATFORM_LOG(2, "EvtRecorderWriteFile: bad file name");
    return false;
  }
  // Written whole beside the old recording and moved over it: a failed write
  // leaves the earlier recording as it was, never a cut one. Private: a
  // recording holds what the user typed.
  uint8_t header[EVT_REC_HEADER_BYTES];
  Header(header);
  // The pieces point at the local header and into the blocks, so both must stay unchanged until
  // the write returns. The recorder keeps its records afterwards.
  Array<HostShellPiece> pieces;
  pieces.Add({header, sizeof header});
  for (EvtRecBlock* block : recorder->blocks) {
    if (block->used) pieces.Add({block->data, block->used});
  }
  if (HostShellWriteFilePieces(posix, pieces.Data(), pieces.Count(), 0600)) return true;
  PLATFORM_LOG(2, "EvtRecorderWriteFile (%s): write failed", posix);
  return false;
}

void EvtRecorderStream(EvtRecorder* recorder, EvtSink* sink) {
  EDASSERT(recorder && sink && sink->ops && sink->ops->write);
  if (!(recorder->flags & EVT_REC_FLAG_HEADER_SENT)) {
    uint8_t header[EVT_REC_HEADER_BYTES];
    Header(header);
    sink->ops->write(sink, sizeof header, header);
    recorder->flags |= EVT_REC_FLAG_HEADER_SENT;
  }
  for (EvtRecBlock* block : recorder->blocks) {
    if (block->used) sink->ops->write(sink, block->used, block->data);
  }
  // Keep the first block for the next step's records.
  EvtRecBlock* keep = recorder->blocks.First();
  // Unlinked first, because the discard frees every block still in the list.
  if (keep) recorder->blocks.Unlink(keep);
  EvtRecorderDiscard(recorder);
  if (keep) {
    keep->used = 0;
    recorder->blocks.AddTail(keep);
  }
}

// ---- Hooks ---------------------------------------------------------------------------

namespace {

// A context's recording state: the file recorder and the stream recorder.
struct RecState {
  // Kept apart because their lives differ: the file recorder gathers records until the context
  // ends, under a limit, while the stream recorder is emptied at each step's end.
  EvtRecorder file;
  EvtRecorder stream;
  bool fileLimitSet = false;
};

// Creates the state on first use. It is built by placement new in MEMALLOC memory, so HookRelease
// must run the destructor and MemFree itself.
RecState* StateOf(EvtContext* c) {
  if (!c->recorder) c->recorder = new (MEMALLOC(sizeof(RecState), 0)) RecState();
  return static_cast<RecState*>(c->recorder);
}

std::atomic<uint32_t> s_evtRecHidden{0};

int HookRecord(EvtContext* c, uint32_t type, uint32_t size, const void* data, bool mark) {
  RecState* state = StateOf(c);
  // Typed input is recorded as zeros while the mask is on.
  static constexpr uint8_t kEvtRecZeros[16] = {};
  const bool typed = type == EVT_CHAR || type == EVT_KEY_DOWN || type == EVT_KEY_UP;
  // Only the pointer is swapped: type, size and mark stay, so the record still parses. The
  // caller's data is untouched, and the file and the stream both get the zeros.
  if (typed && s_evtRecHidden.load(std::memory_order_relaxed) && size <= sizeof kEvtRecZeros) data = kEvtRecZeros;
  int result = 1;
  if (c->recordFile[0]) {
    if (!state->fileLimitSet) {
      EvtRecorderSetLimit(&state->file, EVT_REC_FILE_LIMIT);
      state->fileLimitSet = true;
    }
    if (!EvtRecorderAdd(&state->file, type, size, data, mark)) {
      // Abandoned: the context clears its file name, so no file is written.
      EvtRecorderDiscard(&state->file);
      result = 0;
    }
  }
  // The stream takes the record even when the file recorder has just refused it; the result speaks
  // for the file alone.
  if (c->sink) EvtRecorderAdd(&state->stream, type, size, data, mark);
  return result;
}

// A first step without events still sends the header, since StateOf creates the state if need be.
void HookStepEnd(EvtContext* c, EvtSink* sink) {
  EvtRecorderStream(&StateOf(c)->stream, sink);
}

void HookEnd(EvtContext* c, const wchar* fileName) {
  EvtRecorderWriteFile(&StateOf(c)->file, fileName);
}

// Reads the pointer directly, as StateOf would allocate a state just to free it. Clearing it makes
// a second release do nothing.
void HookRelease(EvtContext* c) {
  auto* state = static_cast<RecState*>(c->recorder);
  if (!state) return;
  state->~RecState();
  MemFree(state);
  c->recorder = nullptr;
}

const EvtRecordHooks kHooks = {HookRecord, HookStepEnd, HookEnd, HookRelease, EvtQueueParseRecorded};

// The initialiser exists for its call; kHooks stands above it, so the table is ready by then.
const bool s_installed = [] {
  EvtSetRecordHooks(&kHooks);
  return true;
}();

}  // namespace

void EvtRecInstallHooks() { EvtSetRecordHooks(&kHooks); }

// Counted so that uses can nest: after two ons and one off the count is 1 and input is still
// masked.
void EvtRecHideInput(bool on) {
  if (on) {
    s_evtRecHidden.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const uint32_t before = s_evtRecHidden.load(std::memory_order_relaxed);
  EDASSERTMSG(before, "EvtRecHideInput: off without an on");
  // At 0 the subtraction would wrap to 0xFFFFFFFF and leave the mask on.
  if (before) s_evtRecHidden.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t EvtRecInputHidden() { return s_evtRecHidden.load(std::memory_order_relaxed); }
