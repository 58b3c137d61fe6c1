#pragma once
// Property blocks: the per-context state of the system. Each module that
// keeps state per event context owns one fixed slot, registers a constructor
// and/or destructor for it at static initialisation, and finds its state in
// the calling thread's current block (the default block when there is none).
#include "Base/rtl/BaseTypesApi.h"

constexpr uint32_t PROP_SLOT_COUNT = 24;

// Slots in use; the others (4, 7, 13, 18, 20, 21, 23) are free.
enum PropSlot : uint32_t {
  PROP_SLOT_RANDOM = 0,
  PROP_SLOT_CLOCK = 1,
  PROP_SLOT_AGENT_WORLD = 2,
  PROP_SLOT_EVENT_CONTEXT = 3,
  PROP_SLOT_MAP = 5,
  PROP_SLOT_TEXT_CACHE = 6,
  PROP_SLOT_FILE_CLIENT = 8,
  PROP_SLOT_MSG_CONNECTIONS = 9,
  PROP_SLOT_ACCOUNT_CLIENT = 10,
  PROP_SLOT_CHAR_CLIENT = 11,
  PROP_SLOT_CINEMATIC_CLIENT = 12,
  PROP_SLOT_GADGET_CLIENT = 14,
  PROP_SLOT_GUILD_CLIENT = 15,
  PROP_SLOT_ITEM_CLIENT = 16,
  PROP_SLOT_MISSION_CLIENT = 17,
  PROP_SLOT_PARTY_CLIENT = 19,
  PROP_SLOT_TRADE_CLIENT = 22,
};

struct PropSet {
  void* slots[PROP_SLOT_COUNT];
  uint32_t notInteractive;  // 0 in the interactive block and the default block
};

// The calling thread's current property block; null on a new thread. The
// platform's event contexts and timers set it while they run a context.
PropSet* ExeGetContext();
void ExeSetContext(PropSet* block);

// PropCreate flags.
constexpr uint32_t PROP_FLAG_INTERACTIVE = 1;
constexpr uint32_t PROP_FLAG_NO_CTORS = 2;

// The current-block value of a thread that may not use properties.
inline PropSet* const PROP_NO_CONTEXT = reinterpret_cast<PropSet*>(~uintptr_t{0});

using PropCtorFn = void* (*)();
using PropDtorFn = void (*)(void* value);

// From static initialisers; a later call for the same slot replaces the entry.
void PropRegisterCtor(uint32_t slot, PropCtorFn ctor);
void PropRegisterDtor(uint32_t slot, PropDtorFn dtor);

// A new block: constructors run in slot order with the new block current, so
// each may read the slots below it; then the caller's block is current again.
PropSet* PropCreate(uint32_t flags);
// Destructors run in descending slot order with the block current, for set
// slots only, and each slot reads null once its destructor has run;
// afterwards the thread has its previous block, or none when that was this
// block. The default block is never destroyed.
void PropDestroy(PropSet* block);

void* PropGet(uint32_t slot);  // null when the thread may not use properties
void PropSetSlot(uint32_t slot, void* value);
int PropIsInteractive();

// The process-wide block of threads without a current block.
PropSet* PropGetDefault();

// Exit processing of the default block: runs each registered destructor on
// its set slot, in descending order, and clears the destructor entry so that
// a second pass runs nothing. Called once by the C runtime's exit processing.
void PropExitDefault();

// Test seam: exchanges the constructor and destructor tables with the given
// arrays of PROP_SLOT_COUNT entries each.
void PropTestSwapTables(PropCtorFn* ctors, PropDtorFn* dtors);
