// The character block's operations: each hands its message to the character
// client's operation of its row (ChCliRoutes.inc), so the table the routes are
// read from and the calls that run cannot drift apart.
#include "Client/Character/ChCliInternal.h"

#define CH_CLI_ROUTE(id, Target, Operation, Params, Args) \
  void ChCliContext::Target Params { ::Operation Args; }
#include "Client/Character/ChCliRoutes.inc"

namespace {

constexpr ChCliRoute kRoutes[] = {
#define CH_CLI_ROUTE(id, Target, Operation, Params, Args) {id, #Target, #Operation},
#define CH_CLI_ROUTE_ALSO(id, Target, Operation) {id, #Target, #Operation},
#define CH_CLI_OWN(id, Target, Params) {id, #Target, nullptr},
#define CH_CLI_OWN_ALSO(id, Target) {id, #Target, nullptr},
#include "Client/Character/ChCliRoutes.inc"
};

}  // namespace

const ChCliRoute* ChCliRoutes(uint32_t* count) {
  *count = uint32_t(sizeof kRoutes / sizeof kRoutes[0]);
  return kRoutes;
}
