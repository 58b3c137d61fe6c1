#pragma once
// A bare game context for tests of modules that ask it only what it is (its
// playback flag, its map id): a property block of its own on this thread,
// holding an event context that never steps. The thread's previous block
// comes back when the scope ends.
#include "Base/rtl/PropApi.h"
#include "Platform/Evt/EvtInternal.h"

class EvtContextScope {
 public:
  explicit EvtContextScope(bool playback = false) : old_(ExeGetContext()) {
    block_ = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
    ExeSetContext(block_);
    context_.flags = playback ? EVT_CTX_PLAYBACK : 0;
    context_.block = block_;
    PropSetSlot(PROP_SLOT_EVENT_CONTEXT, &context_);
  }
  ~EvtContextScope() {
    PropSetSlot(PROP_SLOT_EVENT_CONTEXT, nullptr);
    ExeSetContext(old_);
    PropDestroy(block_);
  }
  EvtContextScope(const EvtContextScope&) = delete;
  EvtContextScope& operator=(const EvtContextScope&) = delete;

 private:
  PropSet* old_;
  PropSet* block_;
  EvtContext context_;
};
