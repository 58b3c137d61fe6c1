// Runs the benchmarks, then prints one summary row per comparison and writes
// them as TSV (name, ours, ref, ratio, target, ok|short|shown, budget). A benchmark that
// reports an error makes the exit status 1, after the summary.
#include "support/BenchCompare.h"
#include "support/fakes/TestHome.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLooksAgain = 3;
constexpr int kPauseBeforeLookSeconds = 20;

struct Side {
  double secondsPerIter = 0;
  double bytesPerSecond = 0;
  bool seen = false;
};
struct Pair {
  double target = 1;
  Side ours, ref;
};
bool IsShort(const Pair& p) {
  return p.target > 0 && p.ours.seen && p.ref.seen && p.ours.secondsPerIter > 0 &&
         p.ref.secondsPerIter / p.ours.secondsPerIter < p.target;
}
struct FigureRow {
  std::string name;
  double ours, ref, ratio, target;
  std::string unit;
  bool hasRef;
  bool higherIsBetter;
  std::string source;  // the benchmark whose body measured it, to run it again
};
bool IsShort(const FigureRow& f) { return f.hasRef && f.target > 0 && f.ratio < f.target; }

std::map<std::string, Pair>& Pairs() {
  static std::map<std::string, Pair> pairs;
  return pairs;
}
std::vector<FigureRow>& Figures() {
  static std::vector<FigureRow> rows;
  return rows;
}
std::map<std::string, std::string>& Budgets() {
  static std::map<std::string, std::string> budgets;
  return budgets;
}
bool g_lookingAgain = false;  // in the second looks at the short rows

std::vector<std::string>& Failed() {
  static std::vector<std::string> names;
  return names;
}

class CapturingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Figures set since the last report came from this benchmark's body.
    if (!runs.empty()) {
      for (FigureRow& f : Figures())
        if (f.source.empty()) f.source = runs.front().benchmark_name();
    }
    for (const Run& run : runs) {
      // A row that declines a look again keeps its first figures and fails nothing.
      if (run.error_occurred && !(g_lookingAgain && run.error_message.rfind(kBenchSkipped, 0) == 0))
        Failed().push_back(run.benchmark_name() + ": " + run.error_message);
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      bool isOurs;
      size_t at;
      if ((at = name.rfind("/ours")) != std::string::npos) isOurs = true;
      else if ((at = name.rfind("/ref")) != std::string::npos) isOurs = false;
      else continue;
      auto it = Pairs().find(name.substr(0, at));
      if (it == Pairs().end()) continue;
      Side& side = isOurs ? it->second.ours : it->second.ref;
      const double secondsPerIter = run.real_accumulated_time / (double)run.iterations;
      if (side.seen && side.secondsPerIter <= secondsPerIter) continue;  // a side's best round counts
      side.secondsPerIter = secondsPerIter;
      // The library's byte rate is over CPU time, which misses the work of
      // other threads (workers, the kernel's socket copies); the summary
      // compares real time, so its rate is over real time too.
      auto bytes = run.counters.find("bytes_per_second");
      side.bytesPerSecond = bytes != run.counters.end() && run.real_accumulated_time > 0
                                ? (double)bytes->second * run.cpu_accumulated_time / run.real_accumulated_time
                                : 0;
      side.seen = true;
    }
  }
};

std::string Figure(const Side& s) {
  char text[64];
  if (s.bytesPerSecond > 0) snprintf(text, sizeof text, "%.1f MB/s", s.bytesPerSecond / 1e6);
  else if (s.secondsPerIter >= 1e-3) snprintf(text, sizeof text, "%.3f ms", s.secondsPerIter * 1e3);
  else snprintf(text, sizeof text, "%.1f ns", s.secondsPerIter * 1e9);
  return text;
}

}  // namespace

namespace {

void RegisterRound(const std::string& name, const BenchBody& ours, const BenchBody& ref) {
  benchmark::RegisterBenchmark((name + "/ours").c_str(), [ours](benchmark::State& st) { ours(st); });
  benchmark::RegisterBenchmark((name + "/ref").c_str(), [ref](benchmark::State& st) { ref(st); });
}

// A pair's rounds after its first, registered by main once it knows the run
// measures: the smoke run takes each body once, and a few of those bodies
// take seconds under the sanitizers.
struct LaterRound {
  std::string name;
  BenchBody ours, ref;
};
std::vector<LaterRound>& LaterRounds() {
  static std::vector<LaterRound> rounds;
  return rounds;
}

}  // namespace

int BenchComparePair(const std::string& name, double target, BenchBody ours, BenchBody ref,
                     int rounds) {
  Pairs()[name].target = target;
  RegisterRound(name, ours, ref);
  for (int round = 1; round < rounds; ++round) LaterRounds().push_back({name, ours, ref});
  return 0;
}

namespace {
bool g_benchSmoke = false;

double FigureRatio(double ours, double ref, bool higherIsBetter) {
  return higherIsBetter ? (ref > 0 ? ours / ref : 0) : (ours > 0 ? ref / ours : 0);
}
}  // namespace

bool BenchIsSmoke() { return g_benchSmoke; }

namespace {
std::vector<void (*)()>& BenchBindingHolders() {
  static std::vector<void (*)()> holders;
  return holders;
}
}  // namespace

void BenchAddBindingHolder(void (*release)()) { BenchBindingHolders().push_back(release); }

void BenchReleaseBindingHolders() {
  for (void (*release)() : BenchBindingHolders()) release();
}

void BenchCompareFigures(const std::string& name, double ours, double ref, double target,
                         bool higherIsBetter, const char* unit) {
  for (FigureRow& row : Figures()) {
    if (row.name != name) continue;
    // A benchmark body may run several times: the run keeps its first
    // figures, and a second look takes each side at its best, as a pair's
    // rounds do.
    if (g_lookingAgain) {
      const auto better = [&](double a, double b) { return higherIsBetter ? std::max(a, b) : std::min(a, b); };
      row.ours = better(row.ours, ours);
      row.ref = better(row.ref, ref);
      row.ratio = FigureRatio(row.ours, row.ref, higherIsBetter);
    }
    return;
  }
  Figures().push_back({name, ours, ref, FigureRatio(ours, ref, higherIsBetter), target, unit, true,
                       higherIsBetter, {}});
}

void BenchShowFigure(const std::string& name, double ours, const char* unit) {
  for (const FigureRow& row : Figures())
    if (row.name == name) return;
  Figures().push_back({name, ours, 0, 0, 0, unit, false, false, {}});
}

void BenchSetBudget(const std::string& name, double budget, const char* unit) {
  char text[64];
  snprintf(text, sizeof text, "%.4g %s", budget, unit);
  Budgets()[name] = text;
}

int main(int argc, char** argv) {
  std::string summaryPath = "build/bench-summary.tsv";
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "--summary=", 10) == 0) summaryPath = argv[i] + 10;
    else if (strcmp(argv[i], "--smoke") == 0) g_benchSmoke = true;
    else args.push_back(argv[i]);
  }
  // The summary's place is fixed before anything runs, and tried: a run of
  // an hour must not end unable to write it, whatever folder a body leaves
  // current.
  {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(summaryPath, ec);
    if (!ec) summaryPath = absolute.string();
    FILE* probe = fopen(summaryPath.c_str(), "a");
    if (!probe) {
      fprintf(stderr, "cannot write %s\n", summaryPath.c_str());
      return 1;
    }
    fclose(probe);
  }
  // The drawing benchmarks' shader cache and whatever else a body writes
  // below the home go to a home of the run's own, as the test suites' do.
  XqTestUseOwnHome();
  if (!g_benchSmoke) {
    for (const LaterRound& round : LaterRounds()) RegisterRound(round.name, round.ours, round.ref);
  }
  int n = (int)args.size();
  benchmark::Initialize(&n, args.data());
  CapturingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A row short after the run has its benchmarks run again at the end, up to
  // three times with a pause before each, each side still taken at its best:
  // a burst of other work on the machine during its rounds does not decide it
  // (such bursts last minutes here), and a row that is short stays so.
  if (!g_benchSmoke) {
    g_lookingAgain = true;
    for (int again = 0; again < kLooksAgain; ++again) {
      std::vector<std::string> names;
      for (const auto& [name, pair] : Pairs()) {
        if (!IsShort(pair)) continue;
        names.push_back(name + "/ours");
        names.push_back(name + "/ref");
      }
      for (const FigureRow& f : Figures())
        if (IsShort(f) && !f.source.empty()) names.push_back(f.source);
      if (names.empty()) break;
      std::string filter = "^(";
      for (size_t i = 0; i < names.size(); ++i) {
        if (i) filter += '|';
        for (char c : names[i]) {
          if (strchr(".[]()*+?{}|^$\\", c)) filter += '\\';
          filter += c;
        }
      }
      filter += ")$";
      std::this_thread::sleep_for(std::chrono::seconds(kPauseBeforeLookSeconds));
      printf("\nShort rows, again: %s\n", filter.c_str());
      benchmark::RunSpecifiedBenchmarks(&reporter, filter);
    }
  }
  benchmark::Shutdown();

  struct Row { std::string name, ours, ref; double ratio, target; };
  std::vector<Row> rows;
  for (const auto& [name, pair] : Pairs()) {
    if (!pair.ours.seen || !pair.ref.seen) continue;
    double ratio = pair.ours.secondsPerIter > 0 ? pair.ref.secondsPerIter / pair.ours.secondsPerIter : 0;
    rows.push_back({name, Figure(pair.ours), Figure(pair.ref), ratio, pair.target});
  }
  for (const FigureRow& f : Figures()) {
    char a[64], b[64];
    snprintf(a, sizeof a, "%.4g %s", f.ours, f.unit.c_str());
    if (f.hasRef) snprintf(b, sizeof b, "%.4g %s", f.ref, f.unit.c_str());
    else snprintf(b, sizeof b, "-");
    rows.push_back({f.name, a, b, f.ratio, f.target});
  }

  FILE* tsv = fopen(summaryPath.c_str(), "w");
  if (tsv) fprintf(tsv, "name\tours\tref\tratio\ttarget\tstatus\tbudget\n");
  printf("\n%-36s %16s %16s %8s %8s  %-6s %s\n", "name", "ours", "ref", "ratio", "target", "status", "budget");
  for (const Row& r : rows) {
    // A comparison shown for context carries no target.
    const char* status = r.target <= 0 ? "shown" : r.ratio >= r.target ? "ok" : "short";
    const auto budget = Budgets().find(r.name);
    const char* budgetText = budget != Budgets().end() ? budget->second.c_str() : "";
    printf("%-36s %16s %16s %8.2f %8.2f  %-6s %s\n", r.name.c_str(), r.ours.c_str(), r.ref.c_str(),
           r.ratio, r.target, status, budgetText);
    if (tsv) fprintf(tsv, "%s\t%s\t%s\t%.3f\t%.2f\t%s\t%s\n", r.name.c_str(), r.ours.c_str(),
                     r.ref.c_str(), r.ratio, r.target, status, budgetText);
  }
  if (tsv) fclose(tsv);
  else fprintf(stderr, "cannot write %s\n", summaryPath.c_str());
  for (const std::string& failed : Failed()) fprintf(stderr, "failed: %s\n", failed.c_str());
  const bool ok = tsv && Failed().empty();
  XqTestEndOwnHome(!ok);
  return ok ? 0 : 1;
}
