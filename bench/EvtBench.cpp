// Posting events across threads against a mutex + std::deque queue that
// copies each post into its own vector; allocations per post once warm; and
// the frame intervals that the scheduler's pacing gives at 60 and 144 fps.
#include "Platform/Evt/EvtInternal.h"

#include "Platform/Exe/ExeTimeApi.h"
#include "support/BenchCompare.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

// Counts every allocation of the process while `g_countAllocs` is set.
static std::atomic<bool> g_countAllocs{false};
static std::atomic<uint64_t> g_allocs{0};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer owns malloc (the smoke run of the tests): its hook counts.
#include <sanitizer/allocator_interface.h>
// The free hook does nothing, but must be there: the runtime stops at the
// first slot without one, and another benchmark's hook may follow this one.
static const int g_allocHook = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, size_t) {
      if (g_countAllocs.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
    },
    [](const volatile void*) {});
#else
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
  if (g_countAllocs.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
#endif

namespace {
constexpr uint32_t kPostBytes = 24;  // a typical notice: a few ids and a result
constexpr uint32_t kPostsPerProducer = 1 << 16;

// ---- The queues under test -------------------------------------------------------------

struct Ours {
  EvtQueue queue;
  void Post(uint32_t source, uint32_t code, const uint8_t* data) {
    const uint32_t size = kPostBytes;
    const void* piece = data;
    EvtQueuePostGather(&queue, source, code, 1, &size, &piece);
  }
  // Dispatches everything waiting; returns the count.
  uint32_t Drain(uint64_t* sum) {
    if (EvtQueueIsEmpty(&queue)) return 0;
    EvtQueueReader reader;
    EvtQueueReadBegin(&reader, &queue);
    uint32_t type, length, n = 0;
    bool marked;
    while (const void* data = EvtQueueReadNext(&reader, &type, &length, &marked)) {
      EvtPostBody body;
      std::memcpy(&body, data, sizeof body);
      *sum += body.code;
      ++n;
    }
    EvtQueueReadEnd(&reader);
    return n;
  }
};

struct Ref {
  struct Event {
    uint32_t code;
    uint32_t source;
    std::vector<uint8_t> data;
  };
  std::mutex lock;
  std::deque<Event> queue;
  std::deque<Event> taken;
  void Post(uint32_t source, uint32_t code, const uint8_t* data) {
    Event e{code, source, std::vector<uint8_t>(data, data + kPostBytes)};
    std::lock_guard<std::mutex> hold(lock);
    queue.push_back(std::move(e));
  }
  uint32_t Drain(uint64_t* sum) {
    {
      std::lock_guard<std::mutex> hold(lock);
      taken.swap(queue);
    }
    uint32_t n = 0;
    for (const Event& e : taken) *sum += e.code, ++n;
    taken.clear();
    return n;
  }
};

// Producers post while one consumer drains, as network threads feed the game.
template <typename Q>
void Throughput(benchmark::State& state, uint32_t producers) {
  Q q;
  uint8_t data[kPostBytes] = {};
  for (auto _ : state) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (uint32_t p = 0; p < producers; ++p) {
      threads.emplace_back([&, p] {
        while (!go.load()) {
        }
        for (uint32_t i = 0; i < kPostsPerProducer; ++i) q.Post(p, i, data);
      });
    }
    uint64_t expected = uint64_t(producers) * kPostsPerProducer, got = 0, sum = 0;
    go = true;
    while (got < expected) got += q.Drain(&sum);
    for (std::thread& t : threads) t.join();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * producers * kPostsPerProducer);
}

// The latency row's producer and consumer on the same two CPUs (the last two
// this process may use) for both queues, the producer's own CPUs given back
// after. Where the scheduler put the two threads decided a round more than the
// queue did: one round of the mutex's, its lock never sleeping, read a tenth
// of its usual time and beat our queue's rounds placed elsewhere.
class PinnedPair {
 public:
  PinnedPair() {
    if (pthread_getaffinity_np(pthread_self(), sizeof saved_, &saved_) != 0) return;
    int found = 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && found < 2; --cpu)
      if (CPU_ISSET(cpu, &saved_)) cpus_[found++] = cpu;
    pinned_ = found == 2 && Pin(pthread_self(), cpus_[0]);
  }
  ~PinnedPair() {
    if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof saved_, &saved_);
  }
  void PinOther(std::thread& t) {
    if (pinned_) Pin(t.native_handle(), cpus_[1]);
  }

 private:
  static bool Pin(pthread_t thread, int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return pthread_setaffinity_np(thread, sizeof one, &one) == 0;
  }
  cpu_set_t saved_;
  int cpus_[2] = {};
  bool pinned_ = false;
};

// One event at a time: the producer posts and waits until the consumer has
// dispatched it, so the time per item is the post-to-dispatch latency.
template <typename Q>
void Latency(benchmark::State& state) {
  PinnedPair cpus;
  Q q;
  uint8_t data[kPostBytes] = {};
  std::atomic<uint32_t> dispatched{0};
  std::atomic<bool> stop{false};
  std::thread consumer([&] {
    uint64_t sum = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      if (uint32_t n = q.Drain(&sum)) dispatched.fetch_add(n, std::memory_order_release);
    }
  });
  cpus.PinOther(consumer);
  uint32_t posted = 0;
  for (auto _ : state) {
    q.Post(1, posted++, data);
    while (dispatched.load(std::memory_order_acquire) != posted) {
    }
  }
  stop = true;
  consumer.join();
}

// Allocations per post once warm, for both queues, as figures: a steady
// stream whose backlog stays within a few hundred posts (a flood needs blocks
// in proportion to its backlog, which are given back when it ends).
template <typename Q>
double AllocationsPerPost() {
  Q q;
  uint8_t data[kPostBytes] = {};
  uint64_t sum = 0;
  std::atomic<uint64_t> got{0};
  auto round = [&] {
    got = 0;
    std::thread producer([&] {
      for (uint32_t i = 0; i < kPostsPerProducer; ++i) {
        while (i - got.load(std::memory_order_acquire) > 256) {
        }
        q.Post(1, i, data);
      }
    });
    while (got.load() < kPostsPerProducer) got.fetch_add(q.Drain(&sum), std::memory_order_release);
    producer.join();
  };
  round();  // warm
  g_allocs = 0;
  g_countAllocs = true;
  for (int i = 0; i < 4; ++i) round();
  g_countAllocs = false;
  return double(g_allocs.load()) / (4.0 * kPostsPerProducer);
}

void AllocationFigures(benchmark::State& state) {
  for (auto _ : state) {
    double ours = AllocationsPerPost<Ours>();
    double ref = AllocationsPerPost<Ref>();
    // As posts per allocation: higher is better, and none at all reads as
    // one allocation per run of all the posts.
    double posts = 4.0 * kPostsPerProducer;
    BenchCompareFigures("evt/posts-per-allocation", ours > 0 ? 1 / ours : posts,
                        ref > 0 ? 1 / ref : posts, 100, true, "posts");
  }
}

// ---- Frame pacing -------------------------------------------------------------------------

std::vector<uint64_t> g_frames;
uint64_t g_stopAfter;

uint64_t NowUs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// The tick is the first event of a frame.
void OnTick(const EvtDispatchInfo*, const void*) {
  g_frames.push_back(NowUs());
  if (g_frames.size() == g_stopAfter) EvtContextClose();
}
void OnStart(const EvtDispatchInfo*, const void*) { EvtRegister(EVT_TICK, OnTick, 0); }

// The median gap of frame times, less the period (at least 1 us).
double MedianJitterUs(const std::vector<uint64_t>& frames, double period) {
  std::vector<double> gaps;
  for (size_t i = 1; i < frames.size(); ++i) gaps.push_back(double(frames[i] - frames[i - 1]));
  if (gaps.empty()) return 0;
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return std::max(1.0, gaps[gaps.size() / 2] - period);
}

// The plain way to pace the same frames: sleep until each one is due.
std::vector<uint64_t> PlainSleepFrames(uint32_t fps, uint64_t count) {
  const auto period = std::chrono::nanoseconds(1000000000 / fps);
  std::vector<uint64_t> frames;
  auto due = std::chrono::steady_clock::now();
  while (frames.size() < count) {
    std::this_thread::sleep_until(due);
    frames.push_back(NowUs());
    due += period;
  }
  return frames;
}

// This thread plays the pinned worker for about two seconds of frames.
void FrameIntervals(benchmark::State& state, uint32_t fps) {
  // The row times the scheduler alone: contexts another row of this process
  // left running would share its frames, and resetting under them is refused.
  // (Rows of the whole run left some by the time the short rows are looked at again.)
  if (EvtTestContextCount()) {
    state.SkipWithError("skipped: event contexts of another row are still running");  // kBenchSkipped
    return;
  }
  for (auto _ : state) {
    EvtTestResetScheduler();
    EvtSetFrameRate(fps);
    g_frames.clear();
    g_stopAfter = 2 * fps;
    EvtRun(OnStart, 0, nullptr, nullptr);
    ExeSmoothClock clock;
    ExeSmoothClockInit(&clock);
    while (EvtTestContextCount()) EvtRunContexts(ExeSmoothClockRead(&clock), 1);
    std::vector<double> gaps;
    for (size_t i = 1; i < g_frames.size(); ++i) gaps.push_back(double(g_frames[i] - g_frames[i - 1]));
    if (gaps.empty()) {
      state.SkipWithError("the scheduler ran no frames");
      EvtTestResetScheduler();
      break;
    }
    std::sort(gaps.begin(), gaps.end());
    double period = 1e6 / fps;
    double median = gaps[gaps.size() / 2];
    double early = gaps.front() < period ? period - gaps.front() : 0;
    state.counters["median_us"] = median;
    state.counters["p99_us"] = gaps[gaps.size() * 99 / 100];
    state.counters["min_us"] = gaps.front();
    state.counters["max_us"] = gaps.back();
    state.counters["period_us"] = period;
    state.counters["early_us"] = early;  // how far the shortest frame fell short: 0
    // Jitter of the median against a plain sleep to each frame's time, the
    // 500 us budget beside it; frames never early.
    std::string name = "evt/frame-median-jitter-" + std::to_string(fps) + "fps";
    const double plain = MedianJitterUs(PlainSleepFrames(fps, g_frames.size()), period);
    BenchCompareFigures(name, MedianJitterUs(g_frames, period), plain, 1, false, "us");
    BenchSetBudget(name, 500, "us");
    EvtTestResetScheduler();
  }
}
}  // namespace

XQ_BENCH_PAIR("evt/post-1-producer", 2.0, [](benchmark::State& s) { Throughput<Ours>(s, 1); },
              [](benchmark::State& s) { Throughput<Ref>(s, 1); });
XQ_BENCH_PAIR("evt/post-4-producers", 2.0, [](benchmark::State& s) { Throughput<Ours>(s, 4); },
              [](benchmark::State& s) { Throughput<Ref>(s, 4); });
XQ_BENCH_PAIR("evt/post-to-dispatch-latency", 1.0, [](benchmark::State& s) { Latency<Ours>(s); },
              [](benchmark::State& s) { Latency<Ref>(s); }, 3);
BENCHMARK(AllocationFigures)->Name("evt/allocations")->Iterations(1);
BENCHMARK_CAPTURE(FrameIntervals, 60, 60u)->Name("evt/frame-intervals-60fps")->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(FrameIntervals, 144, 144u)->Name("evt/frame-intervals-144fps")->Iterations(1)->UseRealTime();
