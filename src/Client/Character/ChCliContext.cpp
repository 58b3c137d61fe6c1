// The character client's context in slot 11: its making and ending, which
// the character block's factory calls.
#include "Client/Character/ChCliInternal.h"

#include <typeinfo>

namespace {

CharClient* ChCliContextCreateClient() { return ChCliContextCreate(); }
const CharClientFactory kChCliContextFactory = {ChCliContextCreateClient, ChCliContextDestroy};

// The program holds a character client in every context from the start.
struct ChCliInit {
  ChCliInit() { CharClientSetFactory(&kChCliContextFactory); }
} s_chCliContextInit;

}  // namespace

// The class is final: its exact type is all there is to check, which is
// cheaper than a cast's walk and is asked on many messages.
ChCliContext* ChCliGetContext() {
  CharClient* c = CharClientGet();
  return c && typeid(*c) == typeid(ChCliContext) ? static_cast<ChCliContext*>(c) : nullptr;
}

// Every array has its growth step from its declaration; the waypoint and the
// last sent position start unset.
ChCliContext::ChCliContext() { ChCliBaseRegisterKind(); }

ChCliContext::~ChCliContext() {
  delete pendingTitle;
  // A context may end without the map's reset: its sounds end with it.
  ChCliPointSoundsClose(this);
  ChCliBaseDetachAll(this);
}

CharClient* ChCliContextCreate() { return new ChCliContext; }

void ChCliContextDestroy(CharClient* client) { delete client; }
