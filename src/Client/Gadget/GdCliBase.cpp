// The gadget client's context: the type table, the agent kinds 2 and 3, and
// the per-agent gadget object with its view.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Gadget/GdCliInternal.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "AgentView/AvApi.h"

namespace {

GdClient* GdCliInit() { return new GdCliContext; }
void GdCliDestroy(GdClient* client) { delete client; }
const GdClientFactory kGdCliBaseFactory = {GdCliInit, GdCliDestroy};

struct GdCliStatic {
  GdCliStatic() { GdCliInstallFactory(); }
} s_gdCliBaseInit;

void GdCliBaseUnlink(GdCliGadget* g) {
  if (g->prev)
    g->prev->next = g->next;
  else if (g->owner)
    g->owner->gadgets = g->next;
  if (g->next) g->next->prev = g->prev;
  g->prev = g->next = nullptr;
  g->owner = nullptr;
}

void OnGadgetNotice(const AgNotice* notice) {
  auto* g = static_cast<GdCliGadget*>(notice->record);
  EDASSERTMSG(g, "GdCliBase.cpp: gadget notice without its object");
  if (notice->kind == AG_NOTICE_CREATED) {
    if (g->HasView()) AvGadgetCreate(g->agentId, g->typeIndex);
  } else if (notice->kind == AG_NOTICE_REMOVED) {
    if (g->HasView()) AvGadgetDestroy(g->agentId);
    GdCliBaseUnlink(g);
    delete g;
  }
}

AgKindAgent ConstructGadget(uint32_t agentId, uint32_t typeIndex, uint32_t) {
  auto* g = new GdCliGadget;
  g->agentId = agentId;
  g->typeIndex = typeIndex;
  GdCliContext* c = GdCliGetContext();
  if (c && typeIndex < WORLD_INDEX_LIMIT) {
    // The view builds the model from the type: an index the server never
    // defined gets its empty entry, as a definition past the end would.
    g->typeFlags = c->Grow(typeIndex).flags;
  } else {
    // No type to build a model from: the gadget keeps its state words only.
    if (c) LogMsg(2, "GdCliGadgetCreate (agent %u, type %u): type index out of range", agentId, typeIndex);
    g->typeFlags = GD_TYPE_NO_MODEL;
  }
  if (c) {
    g->owner = c;
    g->next = c->gadgets;
    if (g->next) g->next->prev = g;
    c->gadgets = g;
  }
  return AgKindAgent{OnGadgetNotice, g};
}

void OnPlainNotice(const AgNotice*) {}

AgKindAgent ConstructPlain(uint32_t, uint32_t, uint32_t) { return AgKindAgent{OnPlainNotice, nullptr}; }

}  // namespace

void GdCliInstallFactory() { GdClientSetFactory(&kGdCliBaseFactory); }

GdCliContext* GdCliGetContext() { return dynamic_cast<GdCliContext*>(GdClientGet()); }

GdCliContext::GdCliContext() {
  AgRegisterKind(GD_AGENT_KIND, ConstructGadget);
  AgRegisterKind(GD_AGENT_KIND_PLAIN, ConstructPlain);
}

GdCliContext::~GdCliContext() {
  // The agent world holds the gadgets until their agents' removal, which
  // frees them: they only leave the list here.
  while (GdCliGadget* g = gadgets) GdCliBaseUnlink(g);
}

GdType& GdCliContext::Grow(uint32_t index) {
  if (index >= types.size()) {
    const size_t need = size_t(index) + 1;
    if (types.capacity() < need) types.reserve((need + GD_TYPE_GROWTH - 1) / GD_TYPE_GROWTH * GD_TYPE_GROWTH);
    types.resize(need);
  }
  return types[index];
}

GdCliGadget* GdCliFindGadget(uint32_t agentId) {
  uint32_t kind = 0;
  void* record = nullptr;
  if (!AgGetAgentKindData(agentId, &kind, &record) || kind != GD_AGENT_KIND) return nullptr;
  return static_cast<GdCliGadget*>(record);
}

std::u16string GdCliText(const wchar* text, size_t max) {
  std::u16string s;
  for (size_t n = 0; text && n + 1 < max && text[n]; ++n) s.push_back(text[n]);
  return s;
}

const GdType* GdCliGetType(uint32_t index) {
  const GdCliContext* c = GdCliGetContext();
  EDASSERTMSG(c && index < c->types.size(), "GdCliGetType: type index past the table");
  return &c->types[index];
}

uint32_t GdCliGetTypeCount() {
  const GdCliContext* c = GdCliGetContext();
  return c ? uint32_t(c->types.size()) : 0;
}

const wchar* GdCliGetGadgetName(uint32_t agentId) {
  uint32_t kind = 0;
  void* record = nullptr;
  EDASSERTMSG(AgGetAgentKindData(agentId, &kind, &record), "GdCliGetGadgetName: no such agent");
  EDASSERTMSG(kind == GD_AGENT_KIND && record, "GdCliGetGadgetName: the agent is no gadget");
  const auto* g = static_cast<const GdCliGadget*>(record);
  if (!g->name.empty()) return g->name.c_str();
  const GdCliContext* c = GdCliGetContext();
  if (!c || g->typeIndex >= c->types.size() || c->types[g->typeIndex].name.empty()) return nullptr;
  return c->types[g->typeIndex].name.c_str();
}
