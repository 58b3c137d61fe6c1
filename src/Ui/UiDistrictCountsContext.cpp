// The district counts context: one list of records by (map, territory),
// filled from the authentication server's replies.
#include "Ui/UiDistrictCountsApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcPortalApi.h"
#include "Platform/Evt/EvtApi.h"

#include <cstring>
#include <vector>

namespace {

// Keeps the instance counts the server answers, one record for each pair of map and territory. A
// request adds the record, sends a query and marks it pending; the reply comes back as a posted
// event, which finds the record by its pair, fills it and broadcasts the pair. Reading a state or
// a count sends nothing. The context must exist before a request, a state or a count is asked for,
// while clearing, expiry and events do nothing without it.
constexpr uint32_t kUiDcNeverAnswered = 0xFFFFFFFFu;

struct UiDcContext {
  std::vector<UiDistrictCountsRecord> records;  // new records at the end
};
UiDcContext* s_uiDc = nullptr;

uint32_t UiDcAuthUsable() { return GcAuthUsable(); }
void UiDcLoginPortal() { GcLoginPortal(nullptr, nullptr, nullptr, nullptr); }
void UiDcQuery(uint32_t kind, uint32_t map, int32_t territory) {
  GcQueryInstanceCounts(kind, map, uint32_t(territory));
}
constexpr UiDistrictCountsServer kUiDcServer = {UiDcAuthUsable, UiDcLoginPortal, UiDcQuery};
// A copy of the table, so a test's own table need not outlive the call that sets it.
UiDistrictCountsServer s_uiDcServer = kUiDcServer;

UiDcContext& UiDcGet(const char* operation) {
  EDASSERTMSG(s_uiDc, operation);
  return *s_uiDc;
}

// The pointer goes into the vector: adding or erasing a record can leave it dangling, so it must
// not be kept across either.
UiDistrictCountsRecord* UiDcFind(uint32_t map, int32_t territory) {
  if (!s_uiDc) return nullptr;
  for (UiDistrictCountsRecord& r : s_uiDc->records)
    if (r.map == map && r.territory == territory) return &r;
  return nullptr;
}

// Needs the context. Stopping at the first match is enough because a request adds a pair only when
// it is not found.
void UiDcErase(uint32_t map, int32_t territory) {
  std::vector<UiDistrictCountsRecord>& v = s_uiDc->records;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->map == map && it->territory == territory) {
      v.erase(it);
      return;
    }
}

void UiDcBroadcast(uint32_t map, int32_t territory) {
  GameEvtUiDistrictCountsRec rec = {map, territory};
  GameEvtSend<GameEvtUiDistrictCounts>(&rec);
}

}  // namespace

void UiDistrictCountsCreate() {
  EDASSERTMSG(!s_uiDc, "UiDistrictCountsContext.cpp: the district counts context exists");
  s_uiDc = new UiDcContext;
  EvtRegister(EVT_POSTED, UiDistrictCountsOnEvent, 0);
}

void UiDistrictCountsDestroy() {
  if (!s_uiDc) return;
  // Unregistered before the delete, so that no event is delivered to a context that is gone.
  EvtUnregister(EVT_POSTED, UiDistrictCountsOnEvent);
  delete s_uiDc;
  s_uiDc = nullptr;
}

void UiDistrictCountsRequest(uint32_t map, int32_t territory) {
  UiDcContext& c = UiDcGet("UiDistrictCountsRequest: no district counts context");
  UiDistrictCountsRecord* r = UiDcFind(map, territory);
  if (!r) {
    UiDistrictCountsRecord fresh = {};
    fresh.map = map;
    fresh.territory = territory;
    fresh.answerMs = kUiDcNeverAnswered;
    c.records.push_back(fresh);
    // The record in the list is the one to mark pending below, not the local it was copied from.
    r = &c.records.back();
  }
  if (r->pending) return;
  // Unsigned subtraction gives the right age across a clock wrap: answered at 0xFFFFFFF0 and asked
  // at 0x10 is 32 ms.
  if (r->answered && TimeGetMs() - r->answerMs <= UI_DISTRICT_FRESH_MS) return;
  if (!s_uiDcServer.authUsable()) s_uiDcServer.loginPortal();
  s_uiDcServer.query(MsCliInstanceKindFor(map, 0), map, territory);
  r->pending = 1;
}

uint32_t UiDistrictCountsState(uint32_t map, int32_t territory) {
  UiDcGet("UiDistrictCountsState: no district counts context");
  const UiDistrictCountsRecord* r = UiDcFind(map, territory);
  if (!r) return 0;
  // An answer 30000 ms old still gives 1, at 30001 ms it gives 2; a record without an answer gives
  // 1.
  if (r->answered && TimeGetMs() - r->answerMs > UI_DISTRICT_FRESH_MS) return 2;
  return 1;
}

uint32_t UiDistrictCountsGet(uint32_t map, int32_t territory, uint32_t language) {
  EDASSERTMSG(language < UI_DISTRICT_LANGUAGES, "UiDistrictCountsGet: district language above 10");
  UiDcGet("UiDistrictCountsGet: no district counts context");
  const UiDistrictCountsRecord* r = UiDcFind(map, territory);
  if (!r) {
    // The pair may come from the server (a travel offer): no counts known.
    LogMsg(2, "UiDistrictCountsGet (%u, %d): no counts", map, territory);
    return 0;
  }
  return r->counts[language];
}

void UiDistrictCountsClear() {
  if (s_uiDc) s_uiDc->records.clear();
}

void UiDistrictCountsExpire() {
  if (!s_uiDc) return;
  const uint32_t now = TimeGetMs();
  std::vector<UiDistrictCountsRecord>& v = s_uiDc->records;
  // For a record never answered the difference wraps to now + 1, so at 300000 ms it is 300001 and
  // the record goes.
  std::erase_if(v, [now](const UiDistrictCountsRecord& r) { return now - r.answerMs > UI_DISTRICT_EXPIRE_MS; });
}

void UiDistrictCountsOnEvent(const EvtDispatchInfo* info, const void* data) {
  EvtPostBody body;
  if (!s_uiDc || info->size < sizeof body) return;
  std::memcpy(&body, data, sizeof body);
  if (body.code != GC_EVENT_DISTRICT_COUNTS) return;
  GcDistrictCountsRecord reply;
  // Both the length the header claims and the bytes really delivered must hold a reply. The size
  // test above keeps the subtraction from wrapping.
  if (body.bytes < sizeof reply || info->size - sizeof body < sizeof reply) {
    LogMsg(2, "UiDistrictCountsOnEvent: a reply of %u bytes", body.bytes);
    return;
  }
  std::memcpy(&reply, static_cast<const uint8_t*>(data) + sizeof body, sizeof reply);
  const uint32_t map = reply.selectors[1];
  const int32_t territory = int32_t(reply.selectors[2]);
  UiDistrictCountsRecord* r = UiDcFind(map, territory);
  if (!r) return;  // never asked, or forgotten since
  if (reply.result != 0) {
    // Forget the pair so that the next request asks again, and let whoever
    // waits for the numbers stop waiting.
    LogMsg(2, "UiDistrictCountsOnEvent (%u, %d): the query failed with %u", map, territory, reply.result);
    // Erased before the broadcast, so a listener that requests the pair again starts a new query.
    // From here r is dangling; the locals carry the pair.
    UiDcErase(map, territory);
    UiDcBroadcast(map, territory);
    return;
  }
  std::memcpy(r->counts, reply.counts, sizeof r->counts);
  r->answered = 1;
  r->pending = 0;
  r->answerMs = TimeGetMs();
  // Sent last, when the record is complete, and r is not used afterwards, since a listener may
  // change the list.
  UiDcBroadcast(map, territory);
}

const UiDistrictCountsRecord* UiDistrictCountsFind(uint32_t map, int32_t territory) {
  return UiDcFind(map, territory);
}

void UiDistrictCountsTestSetServer(const UiDistrictCountsServer* server) {
  s_uiDcServer = server ? *server : kUiDcServer;
}
