#pragma once
// The capture back end: stands in for back-end kind 1. It keeps every buffer
// the renderer hands it, decodes the records through field lists of its own
// (so a wrong offset on either side fails a test), checks the stream's rules,
// answers each record with a scripted result and pulls renderer data through
// the callback table as a real back end does.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct DdiCallbacks;

struct GrCapturedBuffer {
  uint32_t device = 0;
  std::vector<uint8_t> bytes;
};

// One record as typed values: the fixed fields in order (addresses widened to
// 64 bits), and for 1 and 33 the trailing 32-bit words.
struct GrTypedRecord {
  uint32_t type = 0;
  std::vector<uint64_t> fields;
  std::vector<uint32_t> tail;
  bool operator==(const GrTypedRecord&) const = default;
};

// The field list of a record type: name, offset and width of every field.
struct GrFieldSpec {
  const char* name;
  uint32_t offset;
  uint32_t width;  // 4, or 8 for an address
};
struct GrRecordSpec {
  uint32_t size;           // fixed part
  uint32_t tailEach;       // bytes per trailing element (0: none)
  uint32_t tailCountField; // index of the field that counts them
  std::vector<GrFieldSpec> fields;
};
// Null for a type without a record (19, 31, above 34).
const GrRecordSpec* GrCaptureSpec(uint32_t type);

// Bytes of one record from typed values (its size from the capture's own field lists).
std::vector<uint8_t> GrEncode(const GrTypedRecord& record);
std::vector<uint8_t> GrEncode(const std::vector<GrTypedRecord>& records);
// The typed record at `at`; false (and `error` set) when its size or type
// does not match the field lists.
bool GrDecode(const uint8_t* data, size_t bytes, size_t at, GrTypedRecord* out, std::string* error);
// Every record of a buffer, sub-records of batches included, in order.
std::vector<GrTypedRecord> GrDecodeAll(const std::vector<uint8_t>& bytes);

// The capture's answer to a completion routine of record 16.
using GrCaptureDoneFn = void (*)(void* dstPixels, uint32_t dstFormat, uint32_t* dstSize, const void* srcPixels,
                                 uint32_t srcFormat, uint32_t* srcSize, uint32_t srcPitch);

class GrCapture {
 public:
  // Installs itself as the entry of kind 1; the destructor puts back the previous one.
  GrCapture();
  ~GrCapture();
  GrCapture(const GrCapture&) = delete;
  GrCapture& operator=(const GrCapture&) = delete;

  // Answer to every record of a type (0 unless scripted).
  void ScriptAnswer(uint32_t type, uint32_t answer) { m_answers[type] = answer; }
  struct Adapter {
    std::u16string name;
    uint32_t features = 0;
    uint64_t videoMemory = 0;
    struct Mode {
      uint32_t width, height, bits, refresh;
    };
    std::vector<Mode> modes;
  };
  // Answers of 26 and 27.
  std::vector<Adapter> adapters;
  // Written through the address of record 8.
  uintptr_t windowValue = 0x5157;
  // Source of record 16's completion routine; none when empty.
  std::vector<uint8_t> capturePixels;
  uint32_t captureFormat = 21, captureWidth = 0, captureHeight = 0, capturePitch = 0;

  // Runs once per record while a buffer is being answered (to record from a
  // callback during a flush, as a real back end's callbacks may).
  std::function<void(uint32_t device, uint32_t type)> onRecord;

  const std::vector<GrCapturedBuffer>& Buffers() const { return m_buffers; }
  // The record types of one buffer, in order, stepping over batches whole.
  static std::vector<uint32_t> Types(const GrCapturedBuffer& buffer);
  // Every record of every buffer kept, in order.
  std::vector<GrTypedRecord> Records() const;
  void Clear() { m_buffers.clear(); }

  // The stream's rules. `ready` holds, per device, whether a type-17 record was
  // answered 0 (the Direct3D device exists); it is updated by `answers`, one per
  // record in order when given. Each problem names the record's position.
  static std::vector<std::string> Check(uint32_t device, const std::vector<uint8_t>& bytes,
                                        std::map<uint32_t, bool>* ready, const std::vector<uint32_t>* answers);

  // What the capture pulled through the callback table, one line per call;
  // the level-0 texels of each texture (each cube face) pulled for a cursor
  // record (4) or a prepare record (33), in the texture's upload format, and
  // for an update record (34) a whole level 0 holding the updated rectangle
  // (zero elsewhere).
  std::vector<std::string> pulls;
  std::vector<std::vector<uint8_t>> pulledPixels;
  // Off: texture pulls still go through the callbacks, into one buffer the
  // capture reuses, and are not kept (a run of many frames would otherwise
  // keep, and fill, a whole level for every texture update it makes).
  bool keepPulledPixels = true;
  // On: the vertices of every dynamic geometry pulled for a draw record (23),
  // as the back end received them, the last pull of each geometry id kept.
  struct Geometry {
    uint32_t format = 0, vertexCount = 0;
    std::vector<uint8_t> bytes;  // as written by the renderer; the format sets the stride
  };
  bool keepPulledGeometry = false;
  std::map<uint32_t, Geometry> pulledGeometry;

 private:
  static uint32_t Entry(uint32_t device, uint32_t bytes, const void* data);
  uint32_t Process(uint32_t device, uint32_t bytes, const uint8_t* data);
  // `rec` is the capture's copy, `live` the record in the renderer's buffer
  // (where record 16's sizes are handed to the completion routine).
  uint32_t Answer(uint8_t* rec, uint8_t* live, uint32_t type);
  void Pull(const uint8_t* rec, uint32_t type);
  void PullTexture(uint32_t id);
  void PullRect(const uint8_t* rec);
  // Where a pull of `bytes` goes: `kept`, zeroed, or a reused buffer.
  uint8_t* PullBuffer(size_t bytes, std::vector<uint8_t>* kept);
  std::map<size_t, std::vector<uint8_t>> m_pullScratch;
  bool Slot(const void* slot, int number);

  std::vector<GrCapturedBuffer> m_buffers;
  std::map<uint32_t, uint32_t> m_answers;
  std::map<uint32_t, bool> m_ready;
  const DdiCallbacks* m_callbacks = nullptr;
  using Proc = uint32_t (*)(uint32_t, uint32_t, const void*);
  Proc m_previous = nullptr;
};
