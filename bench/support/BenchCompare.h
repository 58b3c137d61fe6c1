#pragma once
// Side-by-side comparisons. A pair runs our code and the reference on the same
// work; the summary's ratio is reference time / our time, so above 1 means
// ours is better. Names start with the module's name in lower case and a slash.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>

using BenchBody = std::function<void(benchmark::State&)>;

// Registers "<name>/ours" and "<name>/ref". Returns a dummy for static
// registration. A target of 0 marks a comparison shown for context only.
// With rounds above 1 the two sides run in turn that many times and each is
// taken at its best, so a burst of other work on the machine during one run
// does not decide a row whose two sides are close. The rounds after the first
// run after the other benchmarks, and the smoke run takes only the first.
int BenchComparePair(const std::string& name, double target, BenchBody ours, BenchBody ref,
                     int rounds = 1);

// A comparison of figures measured by hand (sizes, ratios). Call it from a
// benchmark body so that it is reported only when that benchmark runs.
void BenchCompareFigures(const std::string& name, double ours, double ref, double target,
                         bool higherIsBetter, const char* unit);

// A figure that no baseline does the same work for: a row shown for context,
// its reference column empty. Call it from a benchmark body, as above.
void BenchShowFigure(const std::string& name, double ours, const char* unit);

// The time (or other figure) a row's work must fit in the program, printed
// beside the row in the summary's last column. It decides nothing: a fixed
// figure says nothing about another machine, the baseline beside it does.
void BenchSetBudget(const std::string& name, double budget, const char* unit);

// The start of a SkipWithError message with which a row declines a look
// again at the short rows (its first run's figures stand); in the first run
// it fails the run as any error does.
inline constexpr const char* kBenchSkipped = "skipped: ";

// True in the test build's smoke run (--smoke), which runs every body once to
// show it works: a row whose set-up alone takes minutes under the sanitizers
// may take a smaller input there. Its figures are never compared.
bool BenchIsSmoke();

// A row timed by a scene's own clock (each call answers milliseconds): ours
// and the reference run in turn `rounds` times on one scene (once in the
// smoke run) and each is taken at its best; then ours runs in the timed loop.
template <typename Scene, typename Ours, typename Ref>
void BenchCompareSceneRounds(benchmark::State& state, const std::string& name, double target, int rounds,
                             Ours ours, Ref ref) {
  double best = 1e9, bestRef = 1e9;
  {
    Scene scene;
    for (int r = 0; r < (BenchIsSmoke() ? 1 : rounds); ++r) {
      best = std::min(best, ours(scene));
      bestRef = std::min(bestRef, ref(scene));
    }
    for (auto _ : state) benchmark::DoNotOptimize(ours(scene));
  }
  BenchCompareFigures(name, best, bestRef, target, false, "ms");
}

// Benchmarks that keep a Direct3D device for the rest of the process (the
// rows of a pair share it) register how to release it; one that takes the
// device binding over for an executor of its own releases them first (the
// binding cannot be swapped while a device still uses it).
void BenchAddBindingHolder(void (*release)());
void BenchReleaseBindingHolders();

#define XQ_BENCH_CAT2(a, b) a##b
#define XQ_BENCH_CAT(a, b) XQ_BENCH_CAT2(a, b)
#define XQ_BENCH_PAIR(name, target, ours, ref, ...) \
  static int XQ_BENCH_CAT(xqBenchPair_, __LINE__) = BenchComparePair(name, target, ours, ref __VA_OPT__(, ) __VA_ARGS__)
