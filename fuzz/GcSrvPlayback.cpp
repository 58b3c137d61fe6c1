// The server connection handler over the posted events of a recording: during
// playback every connection event comes from the file, so its codes, keys,
// sizes and records are outside bytes. The input is a series of events (code,
// key, a 16-bit size and the bytes; the size's top bit cuts the record short);
// each is dispatched as a played-back posted event, then the events the
// handler posted itself (the closes of lost connections). No input may fail
// an assertion, crash or read out of bounds; a recorded socket or record is
// never touched; every server record is freed once the layer closes them all.
#include "Base/rtl/PropApi.h"
#include "Net/Connection/GcInternal.h"
#include "Platform/Evt/EvtInternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A playback context of the handler's own, made current for each input (and
// no longer once it is done: the process ends with no context current).
EvtContext* Context() {
  static EvtContext* context = [] {
    auto* c = new EvtContext();
    c->kind = c->flags = EVT_CTX_INTERACTIVE | EVT_CTX_PLAYBACK;
    c->block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
    ExeSetContext(c->block);
    PropSetSlot(PROP_SLOT_EVENT_CONTEXT, c);
    ExeSetContext(nullptr);
    return c;
  }();
  ExeSetContext(context->block);
  return context;
}

// A cut record is shorter than its body says: its last `cut` bytes are missing.
void Dispatch(uint32_t code, uint32_t key, const uint8_t* bytes, uint32_t size, uint32_t cut = 0) {
  const EvtPostBody body{code, key, size};
  std::vector<uint8_t> whole(sizeof body + size);
  memcpy(whole.data(), &body, sizeof body);
  if (size) memcpy(whole.data() + sizeof body, bytes, size);
  // A copy of exactly the record's size, so that a read past it is caught.
  std::vector<uint8_t> event(whole.begin(), whole.end() - std::min<size_t>(cut, whole.size()));
  uint32_t stop = 0;
  EvtDispatchInfo info{EVT_DISPATCH_PLAYBACK, EVT_POSTED, uint32_t(event.size()), &stop, nullptr};
  GcSrvOnEvent(&info, event.empty() ? whole.data() : event.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  EvtContext* context = Context();
  size_t at = 0;
  while (size - at >= 10) {
    uint32_t code, key;
    uint16_t length;
    memcpy(&code, data + at, 4);
    memcpy(&key, data + at + 4, 4);
    memcpy(&length, data + at + 8, 2);
    at += 10;
    // The length's top bit cuts the record by the low byte of the key.
    const uint32_t cut = (length & 0x8000) ? (key & 0xFF) : 0;
    length &= 0x7FFF;
    if (length > size - at) length = uint16_t(size - at);
    Dispatch(code, key, data + at, length, cut);
    at += length;
  }
  // What the handler posted: the second step of each close.
  EvtQueueReader reader;
  EvtQueueReadBegin(&reader, &context->posted);
  std::vector<std::vector<uint8_t>> posted;
  uint32_t type, length;
  bool marked;
  while (const void* record = EvtQueueReadNext(&reader, &type, &length, &marked)) {
    if (type == EVT_POSTED) posted.emplace_back(static_cast<const uint8_t*>(record),
                                                static_cast<const uint8_t*>(record) + length);
  }
  EvtQueueReadEnd(&reader);
  for (const std::vector<uint8_t>& event : posted) {
    EvtPostBody body;
    memcpy(&body, event.data(), sizeof body);
    if (body.code != GC_EVENT_CLOSED || body.bytes != 0) __builtin_trap();
    Dispatch(body.code, body.source, nullptr, 0);
  }
  GcSrvCloseAll();
  if (GcTestServerRecordCount() != 0) __builtin_trap();
  ExeSetContext(nullptr);
  return 0;
}
