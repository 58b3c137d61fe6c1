// The printf engine against the C library's snprintf on the same formats.
#include "Base/rtl/StrApi.h"
#include "support/BenchCompare.h"

#include <cstdio>
#include <cwchar>

namespace {

// Both sides of a pair run through this loop, so its overhead weighs on each equally; the count
// starts at 0 on each call.
template <typename Fn>
void Loop(benchmark::State& state, Fn fn) {
  unsigned i = 0;
  for (auto _ : state) {
    fn(i++);
    // Counts as a read of all memory, so the formatted buffer can't be discarded as unused.
    benchmark::ClobberMemory();
  }
}

char g_buf[256];
wchar g_wbuf[256];
// swprintf writes wchar_t, a type distinct from the 16-bit wchar, so it needs its own buffer.
wchar_t g_wcbuf[256];

// The product wraps modulo 2^32, which varies sign and length: i = 1 prints -1640531535, i = 2
// prints 1013904226.
XQ_BENCH_PAIR("printf/int", 1.0,
    [](benchmark::State& s) { Loop(s, [](unsigned i) { StrPrintfA(g_buf, sizeof g_buf, "%d", (int)(i * 2654435761u)); }); },
    [](benchmark::State& s) { Loop(s, [](unsigned i) { snprintf(g_buf, sizeof g_buf, "%d", (int)(i * 2654435761u)); }); });

// For i = 7 both give "key=    7 (0x00000007) [value   ]".
XQ_BENCH_PAIR("printf/mixed", 1.0,
    [](benchmark::State& s) {
      Loop(s, [](unsigned i) { StrPrintfA(g_buf, sizeof g_buf, "%s=%5u (0x%08x) [%-8s]", "key", i, i, "value"); });
    },
    [](benchmark::State& s) {
      Loop(s, [](unsigned i) { snprintf(g_buf, sizeof g_buf, "%s=%5u (0x%08x) [%-8s]", "key", i, i, "value"); });
    },
    3);  // the sides are close: each taken at its best of three turns

XQ_BENCH_PAIR("printf/float", 1.0,
    [](benchmark::State& s) { Loop(s, [](unsigned i) { StrPrintfA(g_buf, sizeof g_buf, "%.3f %e", i * 0.37, i * 1.5e-7); }); },
    [](benchmark::State& s) { Loop(s, [](unsigned i) { snprintf(g_buf, sizeof g_buf, "%.3f %e", i * 0.37, i * 1.5e-7); }); });

// %g keeps six significant digits and drops trailing zeros: i = 1234567 prints 1234.57.
XQ_BENCH_PAIR("printf/g", 1.0,
    [](benchmark::State& s) { Loop(s, [](unsigned i) { StrPrintfA(g_buf, sizeof g_buf, "%g", i * 0.001); }); },
    [](benchmark::State& s) { Loop(s, [](unsigned i) { snprintf(g_buf, sizeof g_buf, "%g", i * 0.001); }); });

XQ_BENCH_PAIR("printf/text", 1.0,
    [](benchmark::State& s) {
      // The arguments are constant, so the count goes unused.
      Loop(s, [](unsigned) {
        StrPrintfA(g_buf, sizeof g_buf, "Loading map %s from archive %s, please wait", "Arena_01", "Xq.dat");
      });
    },
    [](benchmark::State& s) {
      Loop(s, [](unsigned) {
        snprintf(g_buf, sizeof g_buf, "Loading map %s from archive %s, please wait", "Arena_01", "Xq.dat");
      });
    });

// The 16-bit engine against the C library's wide formatter.
XQ_BENCH_PAIR("printf/wide-mixed", 1.0,
    [](benchmark::State& s) {
      // The size is in characters; sizeof would give 512 and allow an overrun.
      Loop(s, [](unsigned i) { StrPrintfW(g_wbuf, 256, u"%s: %d/%d", u"Health", (int)i, 1000); });
    },
    [](benchmark::State& s) {
      // In the standard wide formatter plain %s means a narrow string, hence %ls.
      Loop(s, [](unsigned i) { swprintf(g_wcbuf, 256, L"%ls: %d/%d", L"Health", (int)i, 1000); });
    });

}  // namespace
