#pragma once
// The gadget client's context (slot 14): the gadget block's GdClient with the
// type table, and the per-agent object of a gadget.
#include "Client/Gadget/GdCliApi.h"
#include "Net/Proto/GdMsgApi.h"

#include <string>
#include <vector>

class GdCliContext;

struct GdCliGadget {
  uint32_t agentId = 0;
  uint32_t typeFlags = 0;  // the type's flags when the gadget was made
  uint32_t typeIndex = 0;
  uint32_t stateFlags = 0;  // the last word of message 280
  std::u16string name;      // empty: the type's name stands
  // The context's list of live gadgets (null owner: made without a client).
  GdCliContext* owner = nullptr;
  GdCliGadget* prev = nullptr;
  GdCliGadget* next = nullptr;
  bool HasView() const { return !(typeFlags & GD_TYPE_NO_MODEL); }
};

class GdCliContext final : public GdClient {
 public:
  GdCliContext();
  ~GdCliContext() override;
  GdCliContext(const GdCliContext&) = delete;
  GdCliContext& operator=(const GdCliContext&) = delete;

  void GdCliTypeSet(uint32_t index, const uint32_t* fields, const wchar* name) override;
  void GdCliTypeMark(uint32_t index) override;
  void GdCliRecvMsg268(uint32_t value, const wchar* text) override;
  void GdCliRecvMsg271(uint32_t value, const wchar* text) override;
  void GdCliRecvMsg272(uint32_t agent) override;
  void GdCliPropPlaySequence(uint32_t prop, uint32_t index, uint32_t flags) override;
  void GdCliRecvMsg274(uint32_t prop, uint32_t colour) override;
  void GdCliRecvMsg275(uint32_t prop, uint32_t owner) override;
  void GdCliPropSetPaths(uint32_t prop, uint32_t states, uint32_t mask) override;
  void GdCliRecvMsg277(uint32_t agent, uint32_t colour) override;
  void GdCliRecvMsg278(uint32_t agent, const wchar* name) override;
  void GdCliRecvMsg279(uint32_t agent, uint32_t owner) override;
  void GdCliRecvMsg280(uint32_t agent, uint32_t flags) override;

  // The entry at `index`, the table grown to it (a server's index is checked
  // below WORLD_INDEX_LIMIT first).
  GdType& Grow(uint32_t index);

  std::vector<GdType> types;
  // The gadgets alive; those whose removal never came are freed with the context.
  GdCliGadget* gadgets = nullptr;
};

GdCliContext* GdCliGetContext();
// The gadget object of a gadget agent; null for an agent the world does not
// know or one of another kind.
GdCliGadget* GdCliFindGadget(uint32_t agentId);
// A server text of at most `max` characters (terminator included) as a string.
std::u16string GdCliText(const wchar* text, size_t max);
