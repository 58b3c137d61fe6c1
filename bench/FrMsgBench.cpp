// Frame messages: one control message to each of 10,000 frames whose stacks
// hold three procedures, each passing on to the next with FrCallNextProc,
// against an array of objects with three function pointers called in turn;
// one broadcast to 10,000 subscribers against a vector of (object, function)
// pairs. The allocations of a warm pass are reported beside the time.
#include "Engine/Frame/FrInternal.h"
#include "support/BenchCompare.h"
#include "support/fakes/AllocCounter.h"

#include <vector>

namespace {

constexpr int kFrames = 10000;
constexpr uint32_t kMsg = 70;
constexpr uint32_t kBroadcast = 0x10000001;

uint32_t Bottom(const FrMsgRec* m, uintptr_t p1, uintptr_t) {
  return m->message == kMsg || m->message == kBroadcast ? uint32_t(p1) + m->handlerIndex : 0;
}
uint32_t Middle(const FrMsgRec* m, uintptr_t p1, uintptr_t p2) {
  if (m->message == FR_MSG_CLASS_QUERY) *reinterpret_cast<const FrClassQueryRec*>(p1)->baseProc = Bottom;
  if (m->message != kMsg) return 0;
  return FrCallNextProc(m, p1, p2) + 1;
}
uint32_t Top(const FrMsgRec* m, uintptr_t p1, uintptr_t p2) {
  if (m->message == FR_MSG_CLASS_QUERY) *reinterpret_cast<const FrClassQueryRec*>(p1)->baseProc = Middle;
  if (m->message != kMsg) return 0;
  return FrCallNextProc(m, p1, p2) + 1;
}

// The frames of one benchmark run: children of one parentless frame (there is
// only one such frame at a time), torn down after the run so that the layout
// benchmarks can make theirs in the same process.
struct Frames {
  FrameRec* root = FrNew(nullptr, 0, 0, Top, 0, nullptr);
  std::vector<FrId> ids;
  Frames() {
    for (int i = 0; i < kFrames; ++i) {
      FrameRec* f = FrNew(root, 0, i, Top, 0, nullptr);
      ids.push_back(f->handlers.id);
      FrListen(ids.back(), kBroadcast);
    }
  }
  ~Frames() {
    FrRelease(root);
    FrReleaseIds();
  }
};

void SendOurs(benchmark::State& state) {
  Frames made;
  const std::vector<FrId>& frames = made.ids;
  uint64_t sum = 0;
  for (auto _ : state) {
    for (FrId f : frames) sum += FrSendMsg(f, kMsg, 1, 0);
    benchmark::DoNotOptimize(sum);
  }
  AllocCounter counter;
  for (FrId f : frames) sum += FrSendMsg(f, kMsg, 1, 0);
  state.counters["allocs"] = double(counter.Stop().allocs);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

// The reference: the same three calls through function pointers, with a record.
struct RefRec {
  uint32_t id, message;
  uintptr_t* userData;
  uint32_t style, flags, index;
};
struct RefObject {
  uint32_t (*procs[3])(const RefRec*, uintptr_t, uintptr_t);
  uintptr_t userData[3];
  uint32_t flags[3];
};
uint32_t RefBottom(const RefRec* r, uintptr_t p1, uintptr_t) { return uint32_t(p1) + r->index; }
uint32_t RefPass(const RefRec*, uintptr_t, uintptr_t) { return 1; }

void SendRef(benchmark::State& state) {
  std::vector<RefObject> objects(kFrames);
  for (RefObject& o : objects) o = {{RefBottom, RefPass, RefPass}, {}, {}};
  uint64_t sum = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kFrames; ++i) {
      RefObject& o = objects[i];
      for (uint32_t k = 3; k-- > 0;) {
        RefRec r = {i, kMsg, &o.userData[k], 0, o.flags[k], k};
        sum += o.procs[k](&r, 1, 0);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BroadcastOurs(benchmark::State& state) {
  Frames made;
  for (auto _ : state) FrBroadcastMsg(kBroadcast, 1, 0);
  AllocCounter counter;
  FrBroadcastMsg(kBroadcast, 1, 0);
  state.counters["allocs"] = double(counter.Stop().allocs);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BroadcastRef(benchmark::State& state) {
  std::vector<RefObject> objects(kFrames);
  for (RefObject& o : objects) o = {{RefBottom, RefPass, RefPass}, {}, {}};
  std::vector<std::pair<RefObject*, uint32_t (*)(const RefRec*, uintptr_t, uintptr_t)>> subscribers;
  for (RefObject& o : objects) subscribers.push_back({&o, RefBottom});
  uint64_t sum = 0;
  for (auto _ : state) {
    uint32_t i = 0;
    for (auto& [object, proc] : subscribers) {
      RefRec r = {i++, kBroadcast, &object->userData[0], 0, object->flags[0], 0};
      sum += proc(&r, 1, 0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

XQ_BENCH_PAIR("fr/msg/send-10k", 0.5, SendOurs, SendRef, 3);
XQ_BENCH_PAIR("fr/msg/broadcast-10k", 0.5, BroadcastOurs, BroadcastRef, 3);

}  // namespace
