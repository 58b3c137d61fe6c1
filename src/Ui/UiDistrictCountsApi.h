#pragma once
// District counts: for a map and a territory, how many instances each
// district language (0 to 10) has, as the authentication server tells. The
// context asks, keeps the answers for a while and broadcasts
// GameEvtUiDistrictCounts (map, territory) when new numbers arrive, or when a
// query failed (the pair is then forgotten, so the next request asks again).
#include <cstdint>

constexpr uint32_t UI_DISTRICT_LANGUAGES = 11;
constexpr uint32_t UI_DISTRICT_FRESH_MS = 30000;    // an answer this old is still fresh
constexpr uint32_t UI_DISTRICT_EXPIRE_MS = 300000;  // an answer older is freed by the expiry

struct UiDistrictCountsRecord {
  uint32_t map;
  int32_t territory;
  uint32_t counts[UI_DISTRICT_LANGUAGES];
  uint32_t answered;
  uint32_t pending;
  uint32_t answerMs;  // TimeGetMs at the answer; 0xFFFFFFFF until answered
};

// A second creation is a fatal assertion; destroying none does nothing.
void UiDistrictCountsCreate();
void UiDistrictCountsDestroy();
// Asks the server unless a query is pending or a fresh answer exists.
void UiDistrictCountsRequest(uint32_t map, int32_t territory);
// 0 no record, 1 fresh or pending, 2 answered more than 30 seconds ago.
uint32_t UiDistrictCountsState(uint32_t map, int32_t territory);
// The count of a district language (above 10 is fatal); 0 without a record.
uint32_t UiDistrictCountsGet(uint32_t map, int32_t territory, uint32_t language);
void UiDistrictCountsClear();
// Frees the records answered more than 300 seconds ago (never answered ones
// count as answered at time 0xFFFFFFFF, so they go once the clock passes
// 300 seconds).
void UiDistrictCountsExpire();
// The connection layer's event (35): replies of kind 27.
struct EvtDispatchInfo;
void UiDistrictCountsOnEvent(const EvtDispatchInfo* info, const void* data);
// The record of a pair, or null.
const UiDistrictCountsRecord* UiDistrictCountsFind(uint32_t map, int32_t territory);

// Test seam: the connection layer's calls the context makes (null puts the
// layer's own back).
struct UiDistrictCountsServer {
  uint32_t (*authUsable)();
  void (*loginPortal)();  // sign in again through the portal, no account data
  void (*query)(uint32_t instanceKind, uint32_t map, int32_t territory);
};
void UiDistrictCountsTestSetServer(const UiDistrictCountsServer* server);
