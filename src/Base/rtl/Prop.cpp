// Property blocks and their slot constructors and destructors.
#include "Base/rtl/PropApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <utility>

static thread_local PropSet* t_context = nullptr;

PropSet* ExeGetContext() { return t_context; }
void ExeSetContext(PropSet* block) { t_context = block; }

// Written only by static initialisers, read without a lock afterwards.
static PropCtorFn s_ctors[PROP_SLOT_COUNT];
static PropDtorFn s_dtors[PROP_SLOT_COUNT];

// Statically zero and interactive: usable before any initialiser runs.
static PropSet s_default;

void PropRegisterCtor(uint32_t slot, PropCtorFn ctor) {
  EDASSERT(slot < PROP_SLOT_COUNT);
  s_ctors[slot] = ctor;
}

void PropRegisterDtor(uint32_t slot, PropDtorFn dtor) {
  EDASSERT(slot < PROP_SLOT_COUNT);
  s_dtors[slot] = dtor;
}

PropSet* PropGetDefault() { return &s_default; }

PropSet* PropCreate(uint32_t flags) {
  auto* block = static_cast<PropSet*>(MEMALLOC(sizeof(PropSet), MEM_FLAG_ZERO));
  block->notInteractive = (flags & PROP_FLAG_INTERACTIVE) ? 0 : 1;
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);
  if (!(flags & PROP_FLAG_NO_CTORS)) {
    for (uint32_t slot = 0; slot < PROP_SLOT_COUNT; ++slot) {
      if (s_ctors[slot]) block->slots[slot] = s_ctors[slot]();
    }
  }
  ExeSetContext(previous);
  return block;
}

void PropDestroy(PropSet* block) {
  // Checked before any destructor runs: the default block's state stays whole.
  EDASSERTMSG(block && block != &s_default, "PropDestroy: the default block");
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);
  // A slot reads null once its destructor has run, so the destructors of the
  // slots below find a module that has ended gone rather than freed.
  for (uint32_t slot = PROP_SLOT_COUNT; slot-- > 0;) {
    if (!s_dtors[slot] || !block->slots[slot]) continue;
    s_dtors[slot](block->slots[slot]);
    block->slots[slot] = nullptr;
  }
  ExeSetContext(previous == block ? nullptr : previous);
  MemFree(block);
}

static PropSet* CurrentBlock() {
  PropSet* block = ExeGetContext();
  return block ? block : &s_default;
}

void* PropGet(uint32_t slot) {
  EDASSERT(slot < PROP_SLOT_COUNT);
  PropSet* block = CurrentBlock();
  return block == PROP_NO_CONTEXT ? nullptr : block->slots[slot];
}

void PropSetSlot(uint32_t slot, void* value) {
  EDASSERT(slot < PROP_SLOT_COUNT);
  PropSet* block = CurrentBlock();
  EDASSERTMSG(block != PROP_NO_CONTEXT, "PropSetSlot: this thread may not use properties");
  block->slots[slot] = value;
}

int PropIsInteractive() {
  PropSet* block = CurrentBlock();
  return block != PROP_NO_CONTEXT && block->notInteractive == 0;
}

void PropExitDefault() {
  PropSet* current = ExeGetContext();
  EDASSERTMSG(!current || current == &s_default, "PropExitDefault: a context is still current");
  for (uint32_t slot = PROP_SLOT_COUNT; slot-- > 0;) {
    PropDtorFn dtor = s_dtors[slot];
    if (dtor && s_default.slots[slot]) {
      s_dtors[slot] = nullptr;
      dtor(s_default.slots[slot]);
      s_default.slots[slot] = nullptr;
    }
  }
}

void PropTestSwapTables(PropCtorFn* ctors, PropDtorFn* dtors) {
  for (uint32_t slot = 0; slot < PROP_SLOT_COUNT; ++slot) {
    std::swap(s_ctors[slot], ctors[slot]);
    std::swap(s_dtors[slot], dtors[slot]);
  }
}

namespace {
// Its destructor runs in the C runtime's exit processing.
struct DefaultBlockExit {
  ~DefaultBlockExit() { PropExitDefault(); }
};
DefaultBlockExit s_defaultBlockExit;
}  // namespace
