// The item client's entry points: the factory of slot 16's client, the real
// text system behind the composer, and the item messages this module answers
// itself.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Client/Item/ItCliInternal.h"
#include "Client/Item/ItCliTextInternal.h"
#include "Net/Proto/ItemNameApi.h"

// Installs the item client and the text functions during static initialization, looks items up by
// id, and screens some server messages before passing them on. The context's methods check the
// fields they can judge alone, then call the free functions of the same names, which do the work.
// Lookups come in two strengths: one asserts, the other logs and yields null. The assertion below
// guards the pointer casts that follow, since parameter arrays cross to the bridge without being
// copied.
static_assert(sizeof(TextParam) == sizeof(ItCliTextParam) && offsetof(TextParam, tag) == offsetof(ItCliTextParam, tag) &&
                  offsetof(TextParam, number) == offsetof(ItCliTextParam, number) &&
                  offsetof(TextParam, text) == offsetof(ItCliTextParam, text),
              "the composer's parameter record and the bridge's have one layout");

namespace {

const ItCliTextParam* P(const TextParam* p) { return reinterpret_cast<const ItCliTextParam*>(p); }
HText H(const wchar* t) { return reinterpret_cast<HText>(const_cast<wchar*>(t)); }
const wchar* W(HText t) { return reinterpret_cast<const wchar*>(t); }
// The array's own pointer is passed on, so the bridge can replace the caller's text in place.
const wchar** WA(HText* t) { return reinterpret_cast<const wchar**>(reinterpret_cast<void*>(t)); }

HText FromId(uint32_t id) { return H(ItCliText::FromId(id)); }
HText FormatId(uint32_t id, const TextParam* p, uint32_t n) { return H(ItCliText::FormatId(id, P(p), n)); }
HText Concat(HText a, HText b) { return H(ItCliText::Concat(W(a), W(b))); }
void SetId(HText* a, uint32_t id) { ItCliText::ArraySetId(WA(a), id); }
void SetIdFormat(HText* a, uint32_t id, const TextParam* p, uint32_t n) { ItCliText::ArraySetIdFormat(WA(a), id, P(p), n); }
void AppendId(HText* a, uint32_t id) { ItCliText::ArrayAppendId(WA(a), id); }
void AppendIdFormat(HText* a, uint32_t id, const TextParam* p, uint32_t n) {
  ItCliText::ArrayAppendIdFormat(WA(a), id, P(p), n);
}
void Append(HText* a, HText t) { ItCliText::ArrayAppend(WA(a), W(t)); }

const ItemTextProcs kTextProcs = {FromId, FormatId, Concat, SetId, SetIdFormat, AppendId, AppendIdFormat, Append};

ItClient* Create() { return new ItCliContext(); }
// The cast is unchecked, so the client must be one that Create made.
void Destroy(ItClient* client) { delete static_cast<ItCliContext*>(client); }
const ItClientFactory kFactory = {Create, Destroy};

// Before main: every context made from now on gets the item client, and the
// composer builds real texts.
struct Install {
  // Both tables hold only function addresses and live for the whole program, so the pointers
  // handed over here stay valid.
  Install() {
    ItClientSetFactory(&kFactory);
    ItemNameSetTextProcs(&kTextProcs);
  }
};
const Install s_install;

}  // namespace

ItCliContext* ItCliCtx() {
  ItClient* c = ItClientGet();
  EDASSERTMSG(c, "no item client in this context");
  return static_cast<ItCliContext*>(c);
}

// Ids index the vector directly. With 10 entries, id 10 gives null without a read, and an unused
// place within the vector gives null too.
ItemClient::CItem* ItCliItemFind(uint32_t id) {
  ItCliContext* ctx = ItCliCtx();
  return id < ctx->items.size() ? ctx->items[id] : nullptr;
}

// For ids that must exist: a wrong one is a fatal assertion, so ids straight from a server message
// belong in ItCliItemFromServer.
ItemClient::CItem* ItCliItemGet(uint32_t id, bool complete) {
  ItemClient::CItem* item = ItCliItemFind(id);
  EDASSERTMSG(item, "ItCliApi.cpp: unknown item id");
  if (complete) EDASSERTMSG(item->state & IT_STATE_COMPLETE, "ItCliApi.cpp: item is not complete");
  return item;
}

// Callers must test for null and drop the message. With complete set, a state of 0x1 fails because
// bit 0x2 is clear; op only names the operation in the log.
ItemClient::CItem* ItCliItemFromServer(const char* op, uint32_t id, bool complete) {
  if (id >= WORLD_ITEM_ID_LIMIT) {
    LogMsg(2, "%s (item %u): item id out of range", op, id);
    return nullptr;
  }
  ItemClient::CItem* item = ItCliItemFind(id);
  if (!item) {
    LogMsg(2, "%s (item %u): unknown item", op, id);
    return nullptr;
  }
  if (complete && !(item->state & IT_STATE_COMPLETE)) {
    LogMsg(2, "%s (item %u): item is not complete", op, id);
    return nullptr;
  }
  return item;
}

// ---- The messages this module answers ------------------------------------------------------

void ItCliContext::ItCliRecvMsg312(uint32_t a0, uint32_t a1, uint32_t a2) { ::ItCliRecvMsg312(a0, a1, a2); }
// All ids are checked before any is added, so a zero in third place also drops the two before it.
void ItCliContext::ItCliFileTableAdd(uint32_t a0, uint32_t a1, const uint32_t* a2) {
  if (a0 >= WORLD_ITEM_ID_LIMIT) {
    LogMsg(2, "ItCliFileTableAdd (item %u): item id out of range", a0);
    return;
  }
  for (uint32_t i = 0; i < a1; ++i) {
    if (a2[i] == 0) {
      LogMsg(2, "ItCliFileTableAdd (item %u): FileId=0", a0);
      return;
    }
  }
  ::ItCliFileTableAdd(a0, a1, a2);
}
// The "::" matters in these forwards: without it the method would call itself without end.
void ItCliContext::ItCliMarketStage(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
  ::ItCliMarketStage(a0, a1, a2, a3);
}
void ItCliContext::ItCliMarketCommit(uint32_t a0, uint32_t a1) {
  // Lists 0 to 5 pass; 6 is dropped.
  if (a0 >= IT_MARKET_LISTS) {
    LogMsg(2, "ItCliMarketCommit (list %u, value %u): list out of range", a0, a1);
    return;
  }
  ::ItCliMarketCommit(a0, a1);
}
void ItCliContext::ItCliTextGridSet(uint32_t a0, uint32_t a1, const wchar* a2, const wchar* a3, const wchar* a4,
                                    const wchar* a5) {
  if (a0 >= WORLD_INDEX_LIMIT || a1 >= WORLD_INDEX_LIMIT) {
    LogMsg(2, "ItCliLabelSet (row %u, column %u): row or column out of range", a0, a1);
    return;
  }
  ItCliLabelSet(a0, a1, a2, a3, a4, a5);
}
