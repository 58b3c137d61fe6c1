#include "support/store/StoreKit.h"

#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Evt/EvtRecApi.h"
#include "support/loopback/LoopbackCredentials.h"

#include <cstring>

namespace {

// The kit of the running test: the host frame's procedure reaches it here.
StoreKit* s_storeKit = nullptr;
std::vector<StoreKitRequest> s_storeKitSent;

// Every request finds the connection up, and a new one when it waits for
// its answer: it is sent, then ends as lost.
int32_t StoreKitConnection(uint32_t, uint32_t* connectionId) {
  static uint32_t s_id = 0;
  *connectionId = ++s_id;
  return 0;
}

std::u16string StoreKitNumber(uintptr_t w) {
  std::u16string s;
  for (const char c : std::to_string(uint32_t(w))) s += char16_t(c);
  return s;
}

// Null gets a text of its own, so a test can tell it from an empty string.
std::u16string StoreKitText(uintptr_t w) {
  const auto* p = reinterpret_cast<const char16_t*>(w);
  return p ? std::u16string(p) : std::u16string(u"<null>");
}

// The message's fields after its id and command id: 'n' a number, 't' a
// text, 'b' the enciphered block, 'a' an array of the count before it.
const char* StoreKitLayout(uint32_t message) {
  switch (message) {
    case 29: return "n";
    case 31: return "nnnnntttttttttttttttt";
    case 36: return "tt";
    case 43: return "nana";
    case 51: return "nnnt";
    case 52: return "nn";
    case 54: return "nnnnnbttttttttttttt" "nana";
    default: return "";
  }
}

// Words 0 and 1 are the message and command ids; the layout is matched from word 2 on and stops at
// the shorter of the two. For message 43, the fields 2, {7, 9}, 1, {5} are recorded as "2", "7,9",
// "1", "5". A message without a layout is recorded with its id alone.
void StoreKitTake(const uintptr_t* words, uint32_t count) {
  StoreKitRequest r{uint32_t(words[0]), {}};
  const char* layout = StoreKitLayout(r.message);
  uint32_t last = 0;
  for (uint32_t i = 2; i < count && *layout; ++i, ++layout) {
    switch (*layout) {
      case 'n':
        // An array's length is the number most recently read, so a layout must put the count
        // before its 'a'.
        last = uint32_t(words[i]);
        r.fields.push_back(StoreKitNumber(words[i]));
        break;
      case 't':
        r.fields.push_back(StoreKitText(words[i]));
        break;
      case 'b': {
        std::string text;
        const bool ok = LoopbackDecryptCredentials(reinterpret_cast<const uint8_t*>(words[i]), 256, &text);
        r.fields.push_back(ok ? std::u16string(text.begin(), text.end()) : u"<undecipherable>");
        break;
      }
      case 'a': {
        const auto* values = reinterpret_cast<const uint32_t*>(words[i]);
        std::u16string list;
        for (uint32_t k = 0; k < last; ++k) list += (k ? u"," : u"") + StoreKitNumber(values[k]);
        r.fields.push_back(list);
        break;
      }
      default:
        break;
    }
  }
  s_storeKitSent.push_back(std::move(r));
}

}  // namespace

void StoreKit::SetUp() {
  UiKit::SetUp();
  StoreOfferSwitchSetForTest(1);
  StoreShopCartInit(&cart);
  s_storeKit = this;
  StoreKitServeStart();
  storeHost = FrCreate(host, 0, 90, StoreKitHostProc, 0, u"StoreHost");
  for (uint32_t m = STORE_MSG_FIRST; m <= STORE_MSG_LAST; ++m) FrListen(storeHost, m);
}

void StoreKit::TearDown() {
  // The frame goes first, while the static pointer still leads to this kit; the kit's state is
  // cleared after that.
  FrDestroy(storeHost);
  s_storeKit = nullptr;
  cart = StoreShopCart{};
  StoreFileCacheClear();
  StoreOfferSwitchSetForTest(-1);
  GcAccountTestReset();
  StoreKitServeStop();
  UiKit::TearDown();
}

void StoreKitServeStart() {
  s_storeKitSent.clear();
  // Cluster 0 chosen: with the layer stopped, nothing is looked up.
  GcAuthOpen(0, SockAddr{});
  GcTestSetProtocolState(StoreKitConnection);
  GcTestSetAuthSend(StoreKitTake);
}

void StoreKitServeStop() {
  // Cancelled commands get their run while the test hooks are still in place. The record is
  // cleared last, so nothing added meanwhile reaches the next test.
  GcCommandCancel(GC_CANCEL_ALL);
  GcRunCommands();
  GcTestSetAuthSend(nullptr);
  GcTestSetProtocolState(nullptr);
  GcTestReset();
  s_storeKitSent.clear();
}

GcCatalogueRecord StoreKitData(uint32_t currency, uint32_t offerMode) {
  GcCatalogueRecord r{};
  r.size[0] = currency, r.size[1] = offerMode;
  return r;
}

// Hands the record over and leaves it empty: a second call returns just what was sent in between.
std::vector<StoreKitRequest> StoreKit::Requests() { return std::exchange(s_storeKitSent, {}); }

// This empties the record too, so the fields of these requests can't be read afterwards.
std::vector<uint32_t> StoreKit::RequestIds() {
  std::vector<uint32_t> ids;
  for (const StoreKitRequest& r : Requests()) ids.push_back(r.message);
  return ids;
}

// Masks and upgrades are passed as raw bytes in the machine's own order. Each upgrade takes 4
// bytes, id before count, so two upgrades give a length of 8.
void StoreKit::Account(uint64_t content, uint64_t feature,
                       const std::vector<std::pair<uint16_t, uint16_t>>& upgrades) {
  uint8_t c[8], f[8];
  std::memcpy(c, &content, 8);
  std::memcpy(f, &feature, 8);
  std::vector<uint8_t> bytes;
  for (auto [id, count] : upgrades) {
    const uint16_t words[2] = {id, count};
    const auto* p = reinterpret_cast<const uint8_t*>(words);
    bytes.insert(bytes.end(), p, p + 4);
  }
  GcAccountSetMasks(c, f, uint32_t(bytes.size()), bytes.data());
}

uint32_t StoreKit::StoreKitHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t m = msg->message;
  StoreKit* kit = s_storeKit;
  if (m < STORE_MSG_FIRST || m > STORE_MSG_LAST || !kit) return FrCallNextProc(msg, p1, p2);
  // The two queries are answered through the pointer in p1 and not noted in `heard`. The cart is
  // handed out by address, so changes made through it show in the kit.
  if (m == STORE_MSG_GET_CART) {
    if (p1) *reinterpret_cast<StoreShopCart**>(p1) = &kit->cart;
    return 0;
  }
  if (m == STORE_MSG_GET_SHOP) {
    if (p1) *reinterpret_cast<uint32_t*>(p1) = kit->shop;
    return 0;
  }
  StoreKitHeard h{m, p1, p2};
  // Here p1 points to two numbers. They are copied out now, so `heard` holds their values instead
  // of an address.
  if ((m == STORE_MSG_CART_CHANGED || m == STORE_MSG_CART_REPLACED) && p1) {
    const auto* words = reinterpret_cast<const uint32_t*>(p1);
    h = {m, words[0], words[1]};
  }
  kit->heard.push_back(h);
  return 0;
}

// ---- Recording ----

struct StoreKitRecording::Sink {
  // Must stay the first member: Write gets a pointer to it and casts that to the whole Sink.
  EvtSink base;
  std::vector<uint8_t> bytes;
  EvtContext* context;
  static void Write(EvtSink* sink, uint32_t size, const void* data) {
    auto* s = reinterpret_cast<Sink*>(sink);
    const auto* p = static_cast<const uint8_t*>(data);
    s->bytes.insert(s->bytes.end(), p, p + size);
  }
};

namespace {
const EvtSinkOps kStoreKitRecordingOps = {nullptr, StoreKitRecording::Sink::Write};
}  // namespace

StoreKitRecording::StoreKitRecording() : sink_(new Sink{{&kStoreKitRecordingOps}, {}, EvtGetContext()}) {
  EXPECT_EQ(sink_->context->sink, nullptr) << "one recording at a time";
  sink_->context->sink = &sink_->base;
}

StoreKitRecording::~StoreKitRecording() {
  Stop();
  delete sink_;
}

// Detaches only while its own sink is still installed, so it can be called again, as the
// destructor does. A later call decodes the same bytes and gives the same result.
StoreKitRecording::Typed StoreKitRecording::Stop() {
  if (sink_->context && sink_->context->sink == &sink_->base) {
    // Ends the open step while the sink is still attached, so that what this writes is kept as
    // well.
    EvtTestRecordStepEnd(sink_->context);
    sink_->context->sink = nullptr;
  }
  Typed typed;
  const std::vector<uint8_t>& bytes = sink_->bytes;
  if (bytes.size() < EVT_REC_HEADER_BYTES) return typed;
  const uint8_t* cursor = bytes.data() + EVT_REC_HEADER_BYTES;
  const uint8_t* end = bytes.data() + bytes.size();
  uint32_t type = 0, length = 0;
  bool mark = false;
  while (const uint8_t* data = EvtRecordParse(&cursor, end, &type, &length, &mark)) {
    uint32_t code = 0;
    if (length >= 4) std::memcpy(&code, data, 4);
    if (type == EVT_CHAR) typed.chars += char16_t(code);
    // Key down and key up both add the code, so one press and release of a key gives it twice.
    if (type == EVT_KEY_DOWN || type == EVT_KEY_UP) typed.keys.push_back(code);
  }
  return typed;
}
