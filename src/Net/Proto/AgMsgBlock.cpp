// The agent protocol block's registration with the game connection's rows.
// Every handler is made from the table; the agent world (src/Engine/Agent)
// installs the client they call.
#include "AgProto.h"
#include "Net/Connection/GcGameApi.h"

namespace {
struct AgBlockInit {
  AgBlockInit() { GcGameAddRows(AgProtoRegister); }
} s_agMsgBlockInit;
}  // namespace
