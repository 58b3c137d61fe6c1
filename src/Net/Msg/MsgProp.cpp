// The connection-slot table of each context.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PropApi.h"
#include "Net/Msg/MsgInternal.h"

// Ties a connection table to every context by registering a create and destroy pair under one
// property slot. Registration runs from the constructor of a file-scope object, so it happens
// during static initialisation.
static void* MsgPropCreate() { return new MsgPropTable(MSG_PROP_GROWTH_STEP); }
static void MsgPropDestroy(void* value) { delete static_cast<MsgPropTable*>(value); }

void MsgPropRegister() {
  PropRegisterCtor(PROP_SLOT_MSG_CONNECTIONS, MsgPropCreate);
  PropRegisterDtor(PROP_SLOT_MSG_CONNECTIONS, MsgPropDestroy);
}

// Asserts that the entry still holds this connection. Only the entry becomes null; the table keeps
// its size.
void MsgPropClearSlot(MsgConn* conn, uint32_t index) {
  auto* table = static_cast<MsgPropTable*>(PropGet(PROP_SLOT_MSG_CONNECTIONS));
  EDASSERTMSG(table, "MsgPropClearSlot: the context has no connection table");
  EDASSERTMSG(index < table->Count() && (*table)[index] == conn, "MsgPropClearSlot: entry out of range or another connection");
  (*table)[index] = nullptr;
}

namespace {
struct MsgPropHook {
  MsgPropHook() { MsgPropRegister(); }
} s_msgPropHook;
}  // namespace
