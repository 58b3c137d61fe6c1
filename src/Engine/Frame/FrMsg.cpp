// Handler stacks, the class table, sending, notifications and broadcasts.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrInternal.h"

#include <algorithm>

namespace {

// Every procedure ever pushed, sorted by address, and the live stacks.
struct ClassTable {
  Array<FrProc> procs{64};
  uint32_t liveStacks = 0;
  // Procedures known to be in `procs`, by a few bits of their address: every
  // frame made registers each class of its chain, nearly always one seen.
  static constexpr uint32_t kSeen = 64;
  FrProc seen[kSeen] = {};
  static uint32_t SeenSlot(FrProc p) { return uint32_t(reinterpret_cast<uintptr_t>(p) >> 4) & (kSeen - 1); }
  void Forget() {
    procs = Array<FrProc>(64);
    std::fill(seen, seen + kSeen, nullptr);
  }
};
ClassTable& Classes() {
  static ClassTable table;
  return table;
}

// Subscriptions come and go with the controls that listen (every text
// control listens for the font): a pool of their own instead of a heap block
// each. It keeps its chunks for the program's life, like the record pools.
BlockPool s_subscriptions;

}  // namespace

// A number's subscribers in one array, in their order, so a broadcast reads
// them in a row. A removed subscription leaves a hole (null stack) that the
// walks pass over; holes are swept out when no walk of the number is under
// way and they are many.
struct FrListenerSlot {
  FrHandlerStack* stack;
  FrSubscription* sub;
};
// One broadcast's place: the slots before `next` have had their turn.
struct FrListenerWalk {
  uint32_t next;
  FrListenerWalk* outer;  // the enclosing broadcast of the same number
};
struct FrListener {
  uint32_t msg;
  Array<FrListenerSlot> slots{64};
  uint32_t holes = 0;
  FrListenerWalk* walk = nullptr;  // the innermost broadcast of the number
  HashLink hashLink;
};

namespace {

// Listeners live until the program ends.
struct ListenerTable {
  Hash<FrListener> hash{HASH_LINK_OFFSET(FrListener, hashLink), 8};
  ~ListenerTable() {
    while (FrListener* l = hash.First()) {
      hash.Remove(l);
      for (FrListenerSlot& slot : l->slots)
        if (slot.sub) slot.sub->listener = nullptr;
      l->~FrListener();
      MemFree(l);
    }
  }
};
Hash<FrListener>& Listeners() {
  static ListenerTable table;
  return table.hash;
}
// Numbers are small and dense: a multiply spreads them over the buckets at a
// fraction of a block hash's cost, which every broadcast pays.
uint32_t HashOfMsg(uint32_t msg) {
  const uint32_t h = msg * 0x9E3779B1u;
  return h ^ (h >> 16);
}

FrListener* FindListener(uint32_t msg) {
  Hash<FrListener>& listeners = Listeners();
  if (!listeners.Count()) return nullptr;  // nothing ever listened
  return listeners.Find(HashOfMsg(msg), [msg](const FrListener& l) { return l.msg == msg; });
}

// Registers the procedure; message 5 on its first sight in this life of the table.
void RegisterClass(FrProc proc) {
  ClassTable& classes = Classes();
  if (classes.seen[ClassTable::SeenSlot(proc)] == proc) return;
  Array<FrProc>& procs = classes.procs;
  auto less = [](FrProc a, FrProc b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); };
  FrProc* at = std::lower_bound(procs.begin(), procs.end(), proc, less);
  if (at == procs.end() || *at != proc) {
    procs.Insert(uint32_t(at - procs.begin()), proc);
    FrClassQuery(proc, FR_MSG_CLASS_FIRST_USE, 0);
    // The first use may have ended the table (its last stack gone).
    if (!std::binary_search(classes.procs.begin(), classes.procs.end(), proc, less)) return;
  }
  classes.seen[ClassTable::SeenSlot(proc)] = proc;
}

[[gnu::noinline, gnu::cold]] FrHandlerStack* StackOfInvalid(FrId frame) {
  EDASSERTMSG(frame, "FrApi: frame id 0");
  return FrStackFromId(frame);
}
// The checks of a bad id kept out of line: the public sends stay small.
inline FrHandlerStack* StackOf(FrId frame) {
  FrHandlerStack* stack = FrStackFromIdOrNull(frame);  // id 0 is never valid
  return stack ? stack : StackOfInvalid(frame);
}

// A class chain longer than this is taken for a cycle.
constexpr uint32_t kMaxClassChain = 64;

}  // namespace

uint32_t FrClassQuery(FrProc proc, uint32_t msg, uintptr_t p1) {
  EDASSERTMSG(proc, "FrMsg: class query without a procedure");
  FrMsgRec rec = {};
  rec.message = msg;
  return proc(&rec, p1, 0);
}

uint32_t FrCallHandler(FrHandlerStack* stack, uint32_t index, uint32_t msg, uintptr_t p1, uintptr_t p2) {
  EDASSERTMSG(stack && index < stack->entries.Count(), "FrMsg: no handler entry");
  FrHandlerEntry& e = stack->entries[index];
  EDASSERTMSG(e.proc, "FrMsg: empty handler entry");
  FrMsgRec rec = {stack->id, msg, &e.userData, stack->style, e.flags, index};
  return e.proc(&rec, p1, p2);
}

uint32_t FrSendToTop(FrHandlerStack* stack, uint32_t msg, uintptr_t p1, uintptr_t p2) {
  EDASSERTMSG(msg != FR_MSG_ATTACH && msg != FR_MSG_DETACH, "FrMsg: 9 and 11 are not sent to the top");
  return FrSendToTopInline(stack, msg, p1, p2);
}

uint32_t FrSendBelowTop(FrHandlerStack* stack, uint32_t msg, uintptr_t p1, uintptr_t p2) {
  for (uint32_t i = stack->entries.Count(); i-- > 0;) {
    FrHandlerEntry& e = stack->entries.At(i);
    if (!e.proc || !(e.flags & FR_HANDLER_ATTACHED)) continue;
    FrMsgRec rec = {stack->id, msg, &e.userData, stack->style, e.flags, i};
    return e.proc(&rec, p1, p2);
  }
  return 0;
}

void FrPushHandlers(FrHandlerStack* stack, FrProc proc, uintptr_t userData) {
  FrameRec* frame = FrOfStack(stack);
  FrId id = stack->id;
  FrProc baseProc = nullptr;
  uint32_t baseFlags = 0;
  uintptr_t baseUser = 0;
  FrClassQueryRec query = {frame->relation.parent ? frame->relation.parent->handlers.id : 0, &frame->style, 0,
                           &baseProc, &baseFlags, &baseUser};
  // On the stack: a heap array here was an allocation for every frame made.
  uintptr_t userValues[kMaxClassChain];
  uint32_t flags = 0;
  uint32_t chain = 0;
  for (FrProc p = proc; p;) {
    RegisterClass(p);
    // A class naming one already on the chain would stack for ever.
    for (const FrHandlerEntry& e : stack->entries) EDASSERTMSG(e.proc != p, "FrMsg: class chain loops");
    EDASSERTMSG(chain < kMaxClassChain, "FrMsg: class chain too long");
    if (chain == kMaxClassChain) break;
    stack->entries.Add({p, 0, flags});
    userValues[chain++] = userData;
    baseProc = nullptr;
    baseFlags = 0;
    baseUser = userData;
    query.userData = userData;
    FrClassQuery(p, FR_MSG_CLASS_QUERY, reinterpret_cast<uintptr_t>(&query));
    EDASSERTMSG(!(baseFlags & FR_HANDLER_ATTACHED), "FrMsg: base flags with bit 31");
    EDASSERTMSG(baseProc != p, "FrMsg: a class names itself as base");
    flags = baseFlags;
    p = baseProc;
    userData = baseUser;
  }
  for (uint32_t a = 0, b = stack->entries.Count(); a + 1 < b; ++a, --b)
    std::swap(stack->entries.At(a), stack->entries.At(b - 1));
  FrHitInputsChanged();
  std::reverse(userValues, userValues + chain);

  for (const FrHookStep& step : FrAttachOrder)
    if (auto hook = g_frPartHooks[step.part].attach) hook(frame);

  // Only the entries pushed here: one an attach adds above them was attached by its own push.
  const uint32_t pushed = chain;
  for (uint32_t i = 0; i < pushed; ++i) {
    if (!FrIsValid(id) || i >= stack->entries.Count()) return;  // the id first: the stack may be gone
    FrHandlerEntry& e = stack->entries[i];
    e.flags |= FR_HANDLER_ATTACHED;
    FrHitInputsChanged();
    uintptr_t value = userValues[i];
    FrMsgRec rec = {id, FR_MSG_ATTACH, &e.userData, frame->style, e.flags, 0};
    e.proc(&rec, reinterpret_cast<uintptr_t>(&value), 0);
  }
}

void FrPopHandlers(FrHandlerStack* stack) {
  FrameRec* frame = FrOfStack(stack);
  // The highest entry still attached, each once. A detach may pop entries
  // off the top, its own too, or push new ones, attached by their push:
  // those are detached next.
  for (;;) {
    uint32_t i = stack->entries.Count();
    while (i > 0 && !(stack->entries[i - 1].proc && (stack->entries[i - 1].flags & FR_HANDLER_ATTACHED))) --i;
    if (i-- == 0) break;
    FrHandlerEntry& e = stack->entries[i];
    FrMsgRec rec = {stack->id, FR_MSG_DETACH, &e.userData, frame->style, e.flags, 0};
    e.proc(&rec, 0, 0);
    if (i < stack->entries.Count()) stack->entries[i].flags &= ~FR_HANDLER_ATTACHED;
    FrHitInputsChanged();
  }
  stack->entries.Clear();
}

void FrHandlerEntries::Grow() {
  const uint32_t blocks = (capacity_ - kInline) / kBlock;
  if ((blocks & (blocks - 1)) == 0) {  // 0, 1, 2, 4...: the directory is full; it doubles
    const size_t room = std::max(1u, blocks * 2);
    blocks_ = static_cast<FrHandlerEntry**>(MEMREALLOC(blocks_, ArrayBytes(sizeof(FrHandlerEntry*), room), 0));
  }
  blocks_[blocks] = static_cast<FrHandlerEntry*>(MEMALLOC(ArrayBytes(sizeof(FrHandlerEntry), kBlock), 0));
  capacity_ += kBlock;
}

void FrHandlerEntries::Clear() {
  for (uint32_t b = 0, n = (capacity_ - kInline) / kBlock; b < n; ++b) MemFree(blocks_[b]);
  MemFree(blocks_);
  blocks_ = nullptr, count_ = 0, capacity_ = kInline;
  SetTop();
  FrHitInputsChanged();
}

namespace {

// The holes out of the array, the order kept; only when no walk is under way.
void SweepListener(FrListener* l) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < l->slots.Count(); ++i) {
    FrListenerSlot slot = l->slots[i];
    if (!slot.stack) continue;
    slot.sub->slot = kept;
    l->slots[kept++] = slot;
  }
  l->slots.SetCount(kept);
  l->holes = 0;
}

}  // namespace

void FrSubscriptionFree(FrSubscription* s) {
  if (FrListener* l = s->listener) {
    l->slots[s->slot] = {nullptr, nullptr};
    ++l->holes;
    if (!l->walk) {
      while (!l->slots.IsEmpty() && !l->slots[l->slots.Count() - 1].stack) {
        l->slots.Pop();
        --l->holes;
      }
      if (l->holes > 16 && l->holes * 2 > l->slots.Count()) SweepListener(l);
    }
  }
  ListLinkUnlink(&s->frameLink);
  s->~FrSubscription();
  BlockPoolFree(&s_subscriptions, s);
}

void FrHandlerStackConstruct(FrHandlerStack* stack) {
  ++Classes().liveStacks;
  (void)stack;
}

void FrHandlerStackDestroy(FrHandlerStack* stack) {
  FrIdRetire(stack->id);
  while (FrSubscription* s = FrOfStack(stack)->subscriptions.First()) FrSubscriptionFree(s);
  ClassTable& classes = Classes();
  EDASSERTMSG(classes.liveStacks > 0, "FrMsg: stack count");
  if (--classes.liveStacks) return;
  // The table ends: every class hears of it, the last registered first.
  Array<FrProc> procs = std::move(classes.procs);
  classes.Forget();
  for (uint32_t i = procs.Count(); i-- > 0;) FrClassQuery(procs[i], FR_MSG_CLASS_LAST_GONE, 0);
}

void FrSetHandlerAt(FrHandlerStack* stack, uint32_t index, FrProc proc, uint32_t flags, uintptr_t userData) {
  EDASSERTMSG(index < stack->entries.Count(), "FrMsg: handler index beyond the stack");
  FrId id = stack->id;
  if (stack->entries[index].proc) {
    FrCallHandler(stack, index, FR_MSG_DETACH, 0, 0);
    // The detach may have popped the slot itself: nothing is left to fill.
    if (!FrIsValid(id) || index >= stack->entries.Count()) return;
    // Checked after the detach: that is where a procedure frees its object.
    EDASSERTMSG(stack->entries[index].userData == 0, "FrMsg: handler slot keeps user data after detach");
  }
  FrHandlerEntry& e = stack->entries[index];
  e.proc = proc;
  e.flags = flags | FR_HANDLER_ATTACHED;
  FrHitInputsChanged();
  if (!proc) return;
  RegisterClass(proc);
  if (!FrIsValid(id) || index >= stack->entries.Count()) return;
  uintptr_t value = userData;
  FrCallHandler(stack, index, FR_MSG_ATTACH, reinterpret_cast<uintptr_t>(&value), 0);
  if (!FrIsValid(id) || index >= stack->entries.Count()) return;
  FrHandlerEntry& attached = stack->entries[index];
  attached.flags |= FR_HANDLER_ATTACHED;
  FrHitInputsChanged();
  // Pushed onto a frame past the point of return (by another frame's handler,
  // a hover listener told it is going, say): the frame's detaches are done or
  // under way, so this one hears its detach at once, its object not lost.
  // Later in the tear-down no handler of the frame runs any more.
  if (stack->tearingDown && attached.proc == proc) {
    attached.flags &= ~FR_HANDLER_ATTACHED;
    FrHitInputsChanged();
    FrCallHandler(stack, index, FR_MSG_DETACH, 0, 0);
  }
}

uint32_t FrNotifyParentInt(FrHandlerStack* stack, uint32_t code, uintptr_t p1, uintptr_t p2) {
  FrameRec* parent = FrOfStack(stack)->relation.parent;
  if (!parent) return 0;
  FrId id = stack->id, parentId = parent->handlers.id;
  FrNotifyRec rec = {id, stack->childId, code, p1, p2, 0};
  FrSendToTop(stack, FR_MSG_OWN_NOTIFY, reinterpret_cast<uintptr_t>(&rec), reinterpret_cast<uintptr_t>(&rec.result));
  if (!FrIsValid(id)) return 0;
  if (rec.result) return rec.result;
  if (!FrIsValid(parentId)) return 0;
  return FrSendToTop(&FrFromId(parentId)->handlers, FR_MSG_CHILD_NOTIFY, reinterpret_cast<uintptr_t>(&rec), 0);
}

void FrListenerAdd(FrHandlerStack* stack, uint32_t msg) {
  for (FrSubscription* s : FrOfStack(stack)->subscriptions)
    if (s->msg == msg) return;
  FrListener* listener = FindListener(msg);
  if (!listener) {
    listener = new (MEMALLOC(sizeof(FrListener), 0)) FrListener;
    listener->msg = msg;
    Listeners().Add(listener, HashOfMsg(msg));
  }
  auto* s = new (BlockPoolAlloc(&s_subscriptions, sizeof(FrSubscription), "FrSubscription"))
      FrSubscription{stack, msg, 0, listener, {}};
  Array<FrListenerSlot>& slots = listener->slots;
  if (FrListenerWalk* walk = listener->walk) {
    // During a broadcast of the number: after those called, before those
    // waiting, so this broadcast does not reach it. Every walk's place is at
    // or past the innermost one's, and moves up with the slots.
    s->slot = walk->next;
    slots.Insert(s->slot, {stack, s});
    for (uint32_t i = s->slot + 1; i < slots.Count(); ++i)
      if (slots[i].sub) slots[i].sub->slot = i;
    for (; walk; walk = walk->outer) ++walk->next;
  } else {
    s->slot = slots.Add({stack, s}) - 1;
  }
  FrOfStack(stack)->subscriptions.AddTail(s);
}

void FrBroadcastInt(uint32_t msg, uintptr_t p1, uintptr_t p2) {
  FrListener* listener = FindListener(msg);
  if (!listener || listener->slots.IsEmpty()) return;
  // The slots before `next` have been called, those from it wait. One added
  // meanwhile goes in at `next` (FrListenerAdd); one removed before its turn
  // leaves a hole and is not called. A broadcast of the same number from
  // inside a call walks only what lies before the outer walk's place, as that
  // is all it could see had the waiting ones been set aside.
  EDASSERTMSG(msg != FR_MSG_ATTACH && msg != FR_MSG_DETACH, "FrMsg: 9 and 11 are not sent to the top");
  FrListenerWalk walk = {0, listener->walk};
  listener->walk = &walk;
  // The place is kept in a register and stored only around the calls, the
  // one thing that may move it.
  uint32_t next = 0;
  if (!walk.outer) {
    // The common case, with the end read from the array after each call.
    while (next < listener->slots.Count()) {
      // The array may move during the call: read the stack first.
      FrHandlerStack* stack = listener->slots.Data()[next++].stack;
      if (!stack) continue;
      walk.next = next;
      FrSendToTopInline(stack, msg, p1, p2);
      next = walk.next;
    }
  } else {
    while (next < walk.outer->next) {
      FrHandlerStack* stack = listener->slots.Data()[next++].stack;
      if (!stack) continue;
      walk.next = next;
      FrSendToTopInline(stack, msg, p1, p2);
      next = walk.next;
    }
  }
  listener->walk = walk.outer;
  if (!walk.outer && listener->holes * 2 > listener->slots.Count()) SweepListener(listener);
}

// ---- Public operations -------------------------------------------------------------

namespace {

// FrSendMsg with a bad number or id: the checks out of the hot path, which
// then needs no registers saved.
[[gnu::noinline, gnu::cold]] uint32_t SendMsgChecked(FrId frame, uint32_t msg, uintptr_t p1, uintptr_t p2) {
  EDASSERTMSG(msg >= FR_MSG_FIRST_CONTROL, "FrMsg: FrSendMsg with a framework number");
  return FrSendToTopInline(StackOf(frame), msg, p1, p2);
}

}  // namespace

uint32_t FrSendMsg(FrId frame, uint32_t msg, uintptr_t p1, uintptr_t p2) {
  FrHandlerStack* stack = FrStackFromIdOrNull(frame);
  if (msg < FR_MSG_FIRST_CONTROL || !stack) [[unlikely]]
    return SendMsgChecked(frame, msg, p1, p2);
  return FrSendToTopInline(stack, msg, p1, p2);
}

void FrBroadcastMsg(uint32_t msg, uintptr_t p1, uintptr_t p2) {
  EDASSERTMSG(msg >= FR_MSG_FIRST_CONTROL, "FrMsg: FrBroadcastMsg with a framework number");
  FrBroadcastInt(msg, p1, p2);
}

uint32_t FrNotifyParent(FrId frame, uint32_t code, uintptr_t p1, uintptr_t p2) {
  EDASSERTMSG(code >= FR_NOTIFY_FIRST_PROGRAM, "FrMsg: FrNotifyParent with a framework code");
  return FrNotifyParentInt(StackOf(frame), code, p1, p2);
}

namespace {

// FrCallNextProc past an empty entry just below the caller's.
[[gnu::noinline]] uint32_t CallNextBelow(const FrMsgRec* msg, FrHandlerEntries& entries, uint32_t i, uintptr_t p1,
                                         uintptr_t p2) {
  while (i-- > 0) {
    FrHandlerEntry& e = entries.At(i);
    if (!e.proc) continue;
    FrMsgRec rec = {msg->frameId, msg->message, &e.userData, msg->style, e.flags, i};
    return e.proc(&rec, p1, p2);
  }
  return 0;
}

}  // namespace

uint32_t FrCallNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  uint32_t message = msg->message;
  if (message == FR_MSG_ATTACH || message == FR_MSG_DETACH) return 0;
  FrHandlerStack* stack = FrStackFromIdOrNull(msg->frameId);  // id 0 is never valid
  if (!stack) return 0;
  uint32_t index = msg->handlerIndex;
  EDASSERTMSG(index < stack->entries.Count(), "FrMsg: handler index beyond the stack");
  FrHandlerEntries& entries = stack->entries;
  // The common case inline: the entry just below is filled.
  if (index && entries.At(index - 1).proc) [[likely]] {
    FrHandlerEntry& e = entries.At(index - 1);
    // Field by field: the caller's record was just written field by field,
    // and a wide copy of it would wait for those stores to drain.
    FrMsgRec rec = {msg->frameId, message, &e.userData, msg->style, e.flags, index - 1};
    return e.proc(&rec, p1, p2);
  }
  return index ? CallNextBelow(msg, entries, index - 1, p1, p2) : 0;
}

void FrListen(FrId frame, uint32_t msg) { FrListenerAdd(StackOf(frame), msg); }

void FrUnlisten(FrId frame, uint32_t msg) {
  FrHandlerStack* stack = StackOf(frame);
  for (FrSubscription* s : FrOfStack(stack)->subscriptions) {
    if (s->msg != msg) continue;
    FrSubscriptionFree(s);
    return;
  }
}

uint32_t FrAddHandlerEx(FrId frame, FrProc proc, uint32_t flags, uintptr_t userData) {
  FrHandlerStack* stack = StackOf(frame);
  uint32_t index = stack->entries.Add({nullptr, 0, 0}) - 1;
  FrSetHandlerAt(stack, index, proc, flags, userData);
  return index;
}
uint32_t FrAddHandler(FrId frame, FrProc proc, uint32_t flags) { return FrAddHandlerEx(frame, proc, flags, 0); }

void FrSetHandlerEx(FrId frame, uint32_t index, FrProc proc, uint32_t flags, uintptr_t userData) {
  FrSetHandlerAt(StackOf(frame), index, proc, flags, userData);
}
void FrSetHandler(FrId frame, uint32_t index, FrProc proc, uint32_t flags) {
  FrSetHandlerEx(frame, index, proc, flags, 0);
}

void FrPopHandler(FrId frame, uint32_t index) {
  FrHandlerStack* stack = StackOf(frame);
  EDASSERTMSG(stack->entries.Count() && index == stack->entries.Count() - 1, "FrMsg: FrPopHandler below the top");
  stack->entries.Pop();
}

int FrHasHandler(FrId frame, FrProc proc) {
  for (const FrHandlerEntry& e : StackOf(frame)->entries)
    if (e.proc == proc) return 1;
  return 0;
}

void FrSetHandlerFlags(FrId frame, FrProc proc, uint32_t set, uint32_t clear) {
  EDASSERTMSG(proc, "FrMsg: FrSetHandlerFlags without a procedure");
  EDASSERTMSG(!((set | clear) & FR_HANDLER_ATTACHED), "FrMsg: FrSetHandlerFlags on bit 31");
  for (FrHandlerEntry& e : StackOf(frame)->entries)
    if (e.proc == proc) {
      e.flags = set | (e.flags & ~clear);
      FrHitInputsChanged();
    }
}

void FrMsgTestReset() {
  ClassTable& classes = Classes();
  classes.Forget();
  classes.liveStacks = 0;
}
