// Handler stacks, the class table, sending, notifications and broadcasts.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrInternal.h"

#include <algorithm>

namespace {

// Every procedure ever pushed, sorted by address, and the live stacks.
struct ClassTable {
  Array<FrProc> procs{64};
  uint32_t liveStacks = 0;
};
ClassTable& Classes() {
  static ClassTable table;
  return table;
}

struct FrListener {
  uint32_t msg;
  List<FrSubscription> subs{LIST_LINK_OFFSET(FrSubscription, listenerLink)};
  FrSubscription* cursor = nullptr;  // the innermost broadcast's place in `subs`
  HashLink hashLink;
};
// Listeners live until the program ends.
struct ListenerTable {
  Hash<FrListener> hash{HASH_LINK_OFFSET(FrListener, hashLink), 8};
  ~ListenerTable() {
    while (FrListener* l = hash.First()) {
      hash.Remove(l);
      l->subs.UnlinkAll();
      l->~FrListener();
      MemFree(l);
    }
  }
};
Hash<FrListener>& Listeners() {
  static ListenerTable table;
  return table.hash;
}
uint32_t HashOfMsg(uint32_t msg) { return HashCalc(&msg, sizeof msg); }

FrListener* FindListener(uint32_t msg) {
  return Listeners().Find(HashOfMsg(msg), [msg](const FrListener& l) { return l.msg == msg; });
}

// Registers the procedure; message 5 on its first sight in this life of the table.
void RegisterClass(FrProc proc) {
  Array<FrProc>& procs = Classes().procs;
  auto less = [](FrProc a, FrProc b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); };
  FrProc* at = std::lower_bound(procs.begin(), procs.end(), proc, less);
  if (at != procs.end() && *at == proc) return;
  procs.Insert(uint32_t(at - procs.begin()), proc);
  FrClassQuery(proc, FR_MSG_CLASS_FIRST_USE, 0);
}

FrHandlerStack* StackOf(FrId frame) { return &FrGetRecord(frame)->handlers; }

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
  FrMsgRec rec = {stack->id, msg, &e.userData, FrOfStack(stack)->style, e.flags, index};
  return e.proc(&rec, p1, p2);
}

uint32_t FrSendToTop(FrHandlerStack* stack, uint32_t msg, uintptr_t p1, uintptr_t p2) {
  EDASSERTMSG(msg != FR_MSG_ATTACH && msg != FR_MSG_DETACH, "FrMsg: 9 and 11 are not sent to the top");
  FrHandlerEntry* entries = stack->entries.Data();
  for (uint32_t i = stack->entries.Count(); i-- > 0;) {
    FrHandlerEntry& e = entries[i];
    if (!e.proc || !(e.flags & FR_HANDLER_ATTACHED)) continue;
    FrMsgRec rec = {stack->id, msg, &e.userData, FrOfStack(stack)->style, e.flags, i};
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
  Array<uintptr_t> userValues(8);
  uint32_t flags = 0;
  uint32_t chain = 0;
  for (FrProc p = proc; p;) {
    RegisterClass(p);
    // A class naming one already on the chain would stack for ever.
    for (const FrHandlerEntry& e : stack->entries) EDASSERTMSG(e.proc != p, "FrMsg: class chain loops");
    EDASSERTMSG(++chain <= kMaxClassChain, "FrMsg: class chain too long");
    stack->entries.Add({p, 0, flags});
    userValues.Add(userData);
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
  std::reverse(stack->entries.begin(), stack->entries.end());
  std::reverse(userValues.begin(), userValues.end());

  for (const FrHookStep& step : FrAttachOrder)
    if (auto hook = g_frPartHooks[step.part].attach) hook(frame);
  if (frame->style & 2) frame->state |= 0x200;
  if (frame->style & 4) frame->state |= 0x10;

  for (uint32_t i = 0;; ++i) {
    if (!FrIsValid(id) || i >= stack->entries.Count()) return;  // the id first: the stack may be gone
    FrHandlerEntry& e = stack->entries[i];
    e.flags |= FR_HANDLER_ATTACHED;
    uintptr_t value = userValues[i];
    FrMsgRec rec = {id, FR_MSG_ATTACH, &e.userData, frame->style, e.flags, 0};
    e.proc(&rec, reinterpret_cast<uintptr_t>(&value), 0);
  }
}

void FrPopHandlers(FrHandlerStack* stack) {
  FrameRec* frame = FrOfStack(stack);
  for (uint32_t i = stack->entries.Count(); i-- > 0;) {
    if (i >= stack->entries.Count()) continue;  // a detach removed slots above
    FrHandlerEntry& e = stack->entries[i];
    if (!e.proc) continue;
    FrMsgRec rec = {stack->id, FR_MSG_DETACH, &e.userData, frame->style, e.flags, 0};
    e.proc(&rec, 0, 0);
    stack->entries[i].flags &= ~FR_HANDLER_ATTACHED;
  }
  stack->entries = Array<FrHandlerEntry>(4);
}

void FrSubscriptionFree(FrSubscription* s) {
  ListLinkUnlink(&s->listenerLink);
  ListLinkUnlink(&s->frameLink);
  s->~FrSubscription();
  MemFree(s);
}

void FrHandlerStackConstruct(FrHandlerStack* stack) {
  ++Classes().liveStacks;
  (void)stack;
}

void FrHandlerStackDestroy(FrHandlerStack* stack) {
  FrIdRetire(stack->id);
  while (FrSubscription* s = stack->subscriptions.First()) FrSubscriptionFree(s);
  ClassTable& classes = Classes();
  EDASSERTMSG(classes.liveStacks > 0, "FrMsg: stack count");
  if (--classes.liveStacks) return;
  // The table ends: every class hears of it, the last registered first.
  Array<FrProc> procs = std::move(classes.procs);
  classes.procs = Array<FrProc>(64);
  for (uint32_t i = procs.Count(); i-- > 0;) FrClassQuery(procs[i], FR_MSG_CLASS_LAST_GONE, 0);
}

void FrSetHandlerAt(FrHandlerStack* stack, uint32_t index, FrProc proc, uint32_t flags, uintptr_t userData) {
  EDASSERTMSG(index < stack->entries.Count(), "FrMsg: handler index beyond the stack");
  FrId id = stack->id;
  if (stack->entries[index].proc) {
    FrCallHandler(stack, index, FR_MSG_DETACH, 0, 0);
    if (!FrIsValid(id)) return;
    // Checked after the detach: that is where a procedure frees its object.
    EDASSERTMSG(stack->entries[index].userData == 0, "FrMsg: handler slot keeps user data after detach");
  }
  FrHandlerEntry& e = stack->entries[index];
  e.proc = proc;
  e.flags = flags | FR_HANDLER_ATTACHED;
  if (!proc) return;
  RegisterClass(proc);
  if (!FrIsValid(id) || index >= stack->entries.Count()) return;
  uintptr_t value = userData;
  FrCallHandler(stack, index, FR_MSG_ATTACH, reinterpret_cast<uintptr_t>(&value), 0);
  if (FrIsValid(id) && index < stack->entries.Count()) stack->entries[index].flags |= FR_HANDLER_ATTACHED;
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
  for (FrSubscription* s : stack->subscriptions)
    if (s->msg == msg) return;
  FrListener* listener = FindListener(msg);
  if (!listener) {
    listener = new (MEMALLOC(sizeof(FrListener), 0)) FrListener;
    listener->msg = msg;
    Listeners().Add(listener, HashOfMsg(msg));
  }
  auto* s = new (MEMALLOC(sizeof(FrSubscription), 0)) FrSubscription{stack, msg, {}, {}};
  if (listener->cursor)
    listener->subs.InsertBefore(s, listener->cursor);  // during a broadcast of the number
  else
    listener->subs.AddTail(s);
  stack->subscriptions.AddTail(s);
}

void FrBroadcastInt(uint32_t msg, uintptr_t p1, uintptr_t p2) {
  FrListener* listener = FindListener(msg);
  if (!listener || listener->subs.IsEmpty()) return;
  // A cursor walks the list in place: the subscriptions before it have been
  // called, those after it wait. One added meanwhile goes in before the
  // cursor (after those called, before those waiting); one removed before
  // its turn is not called. A broadcast of the same number from inside a
  // call walks only what lies before the outer cursor, as that is all it
  // could see had the waiting ones been set aside.
  FrSubscription cursor = {nullptr, msg, {}, {}};
  FrSubscription* outer = listener->cursor;
  listener->subs.AddHead(&cursor);
  listener->cursor = &cursor;
  while (FrSubscription* next = listener->subs.Next(&cursor)) {
    if (!next->stack) break;  // the outer walk's cursor
    listener->subs.Unlink(&cursor);
    listener->subs.InsertAfter(&cursor, next);
    EDASSERTMSG(next->msg == msg, "FrMsg: subscription under another number");
    FrSendToTop(next->stack, msg, p1, p2);
  }
  listener->subs.Unlink(&cursor);
  listener->cursor = outer;
}

// ---- Public operations -------------------------------------------------------------

uint32_t FrSendMsg(FrId frame, uint32_t msg, uintptr_t p1, uintptr_t p2) {
  EDASSERTMSG(msg >= FR_MSG_FIRST_CONTROL, "FrMsg: FrSendMsg with a framework number");
  return FrSendToTop(StackOf(frame), msg, p1, p2);
}

void FrBroadcastMsg(uint32_t msg, uintptr_t p1, uintptr_t p2) {
  EDASSERTMSG(msg >= FR_MSG_FIRST_CONTROL, "FrMsg: FrBroadcastMsg with a framework number");
  FrBroadcastInt(msg, p1, p2);
}

uint32_t FrNotifyParent(FrId frame, uint32_t code, uintptr_t p1, uintptr_t p2) {
  EDASSERTMSG(code >= FR_NOTIFY_FIRST_PROGRAM, "FrMsg: FrNotifyParent with a framework code");
  return FrNotifyParentInt(StackOf(frame), code, p1, p2);
}

uint32_t FrCallNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH || msg->message == FR_MSG_DETACH) return 0;
  FrameRec* frame = FrFromIdOrNull(msg->frameId);  // id 0 is never valid
  if (!frame) return 0;
  FrHandlerStack* stack = &frame->handlers;
  EDASSERTMSG(msg->handlerIndex < stack->entries.Count(), "FrMsg: handler index beyond the stack");
  FrHandlerEntry* entries = stack->entries.Data();
  for (uint32_t i = msg->handlerIndex; i-- > 0;) {
    FrHandlerEntry& e = entries[i];
    if (!e.proc) continue;
    // Field by field: the caller's record was just written field by field,
    // and a wide copy of it would wait for those stores to drain.
    FrMsgRec rec = {msg->frameId, msg->message, &e.userData, msg->style, e.flags, i};
    return e.proc(&rec, p1, p2);
  }
  return 0;
}

void FrListen(FrId frame, uint32_t msg) { FrListenerAdd(StackOf(frame), msg); }

void FrUnlisten(FrId frame, uint32_t msg) {
  FrHandlerStack* stack = StackOf(frame);
  for (FrSubscription* s : stack->subscriptions) {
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
    if (e.proc == proc) e.flags = set | (e.flags & ~clear);
}

void FrMsgTestReset() {
  ClassTable& classes = Classes();
  classes.procs = Array<FrProc>(64);
  classes.liveStacks = 0;
}
