// The playback reader over outside bytes: the header check, then the records
// parsed into a playback queue. Nothing may be read outside the input; every
// record taken must be read back from the queue as it was, and recording the
// records again must give back exactly the bytes consumed.
#include "Platform/Evt/EvtRecApi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

namespace {
struct Collect {
  EvtSink base;
  std::vector<uint8_t> bytes;
};
void Write(EvtSink* sink, uint32_t size, const void* data) {
  auto* c = reinterpret_cast<Collect*>(sink);
  auto* p = static_cast<const uint8_t*>(data);
  c->bytes.insert(c->bytes.end(), p, p + size);
}
void Destroy(EvtSink*) {}
const EvtSinkOps kOps = {Destroy, Write};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // A copy of exactly the input's size, so that a read past it is caught.
  std::vector<uint8_t> input(data, data + size);
  const uint8_t* begin = input.data();
  const uint8_t* end = begin + size;
  const uint8_t* cursor = begin;
  uint32_t build = 0;
  EvtRecordCheckHeader(&cursor, end, &build);
  Check(cursor == begin || cursor == begin + EVT_REC_HEADER_BYTES);
  uint32_t consumed = static_cast<uint32_t>(end - cursor);
  const uint8_t* records = cursor;

  EvtQueue queue;
  EvtQueueParseRecorded(&queue, records, &consumed);
  Check(consumed <= static_cast<uint32_t>(end - records));

  EvtRecorder again;
  EvtQueueReader reader;
  EvtQueueReadBegin(&reader, &queue);
  uint32_t type, length;
  bool marked;
  while (const void* record = EvtQueueReadNext(&reader, &type, &length, &marked)) {
    Check(type < EVT_TYPE_COUNT);
    EvtRecorderAdd(&again, type, length, record, marked);
  }
  EvtQueueReadEnd(&reader);
  Collect sink;
  sink.base.ops = &kOps;
  EvtRecorderStream(&again, &sink.base);
  Check(sink.bytes.size() == EVT_REC_HEADER_BYTES + consumed);
  Check(consumed == 0 || std::memcmp(sink.bytes.data() + EVT_REC_HEADER_BYTES, records, consumed) == 0);
  return 0;
}
