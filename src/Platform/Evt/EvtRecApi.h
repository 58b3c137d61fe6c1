#pragma once
// Event recordings: a context can record every event it dispatches and write
// the recording to a file when it ends; a later run plays such a file back in
// place of live input.
//
// File layout (little-endian, fields back to back):
//   u32 magic "rtve" (0x65767472), u32 build number (AppGetBuildId), then
//   records to the end of the file, with no count and no end marker:
//   u8 type (bits 0-6, 0 to 41) | mark (bit 7); u16 length, only for the
//   types whose EvtTypeSize is -1; the data (the type's fixed size or length).
//
// A playback file is outside input: reading it never trusts a byte of it.
// The recording layer plugs itself into the event system's hooks at static
// initialisation.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/ListApi.h"
#include "Platform/Evt/EvtApi.h"

constexpr uint32_t EVT_REC_MAGIC = 0x65767472;  // "rtve"
constexpr uint32_t EVT_REC_HEADER_BYTES = 8;
constexpr uint32_t EVT_REC_MARK = 0x80;              // in a record's type byte
constexpr uint32_t EVT_REC_FILE_LIMIT = 5242880;     // a recording file's records, in bytes
constexpr uint32_t EVT_REC_UNLIMITED = 0xFFFFFFFF;
constexpr uint32_t EVT_REC_BLOCK_MIN = 8192;
constexpr uint32_t EVT_REC_FLAG_HEADER_SENT = 1;     // the stream has had its header

// ---- Recorders ----------------------------------------------------------------------

struct EvtRecBlock {
  ListLink link;
  uint32_t used;
  uint32_t capacity;
  alignas(8) uint8_t data[];
};

// Records in blocks; owned by one context and used by its stepping thread.
struct EvtRecorder {
  uint32_t flags = 0;
  uint32_t total = 0;                   // bytes of records taken
  uint32_t limit = EVT_REC_UNLIMITED;   // the most `total` may reach
  List<EvtRecBlock> blocks{LIST_LINK_OFFSET(EvtRecBlock, link)};
  EvtRecorder() = default;
  ~EvtRecorder();
  EvtRecorder(const EvtRecorder&) = delete;
  EvtRecorder& operator=(const EvtRecorder&) = delete;
};

// 1 recorded, 0 refused because the limit would be passed. A type above 41,
// a size other than the type's fixed size, or a variable size above 65,535
// is a programming error.
int EvtRecorderAdd(EvtRecorder* recorder, uint32_t type, uint32_t size, const void* data,
                   bool mark);
// Writes the header and every record to the file whole (HostShellWriteFile:
// a new file beside it, moved over it; private to the user). False, and a log
// line, when it cannot be written; an earlier file is then kept as it was.
bool EvtRecorderWriteFile(EvtRecorder* recorder, const wchar* fileName);
// Hands the header (once per recorder) and then the recorded bytes to the
// sink and empties the recorder, keeping one block for reuse.
void EvtRecorderStream(EvtRecorder* recorder, EvtSink* sink);
// Frees every block; the recorder records anew from 0 bytes.
void EvtRecorderDiscard(EvtRecorder* recorder);
void EvtRecorderSetLimit(EvtRecorder* recorder, uint32_t bytes);
inline void EvtRecSetProc(EvtRecorder* recorder, uint32_t bytes) { EvtRecorderSetLimit(recorder, bytes); }

// The input mask: while it is on (counted: each on needs its off), the key
// and character records written to a recording file or stream carry zeroed
// data, so that a recording never holds what was typed into a field that
// must stay private (payment data). Off more often than on is a programming
// error.
void EvtRecHideInput(bool on);
uint32_t EvtRecInputHidden();  // how many ons are open

// ---- Reading recordings -------------------------------------------------------------

// The data of the record at *cursor, with the cursor moved past it; null with
// the cursor unchanged when no byte remains or the record is cut off or
// invalid. A type of 42 or more is logged ("Event log file invalid").
const uint8_t* EvtRecordParse(const uint8_t** cursor, const uint8_t* end, uint32_t* type,
                              uint32_t* length, bool* mark);
// 1 when the next 8 bytes hold the magic and this program's build number.
// When 8 bytes are there the cursor moves past them and *build receives the
// build found, whether or not the check passes.
int EvtRecordCheckHeader(const uint8_t** cursor, const uint8_t* end, uint32_t* build);
// Pushes the records of data[0..*size) into the queue, under its lock, up to
// the first that does not parse; *size becomes the bytes taken. 0 when the
// queue refused a record (it was closed), else 1.
int EvtQueueParseRecorded(EvtQueue* queue, const void* data, uint32_t* size);

// ---- Playback source -----------------------------------------------------------------

// A playback source over a recording file, for EvtPlaybackStart (which takes
// it over). Opening a file that is missing, malformed or of another build is
// logged, and the source then delivers nothing, so the playback context just
// ends.
EvtPlaybackSource* EvtPlaybackFileCreate(const wchar* fileName);

// The recording layer's hooks for the event system; installed at static
// initialisation, and again by this call (tests that swapped them).
void EvtRecInstallHooks();
