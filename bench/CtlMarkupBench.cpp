// The markup parser on a 10,000-character text with 100 links, colour spans
// and line breaks, measured by a callback of fixed advances, against a plain
// splitter that only cuts the same text at "<" and ">" and calls the same
// callback for every run (no tag tables, no parameters, no state).
#include "Engine/Controls/CtlTextMlInternal.h"
#include "support/BenchCompare.h"

#include <string>

namespace {

// Builds one marked-up text and sends it through two readers that share the Measure callback:
// CtlTextMlMarkup, and a loop that hands over the characters between tags. Measure adds up run
// lengths in a Sink made afresh for each iteration, so the count covers a single pass. The text is
// built once and cut to exactly 10,000 characters, so it can stop in the middle of a piece.
std::u16string MarkedUpText() {
  std::u16string text;
  for (int i = 0; text.size() < 10000; ++i) {
    const std::string n = std::to_string(i);
    std::string piece;
    if (i < 100) piece += "<a=" + n + ">link number " + n + "</a> ";
    piece += "Some words of a quest text, <c=#FFD24F>a coloured span</c> and <b>bold words</b> that go on";
    // Pieces 0, 3, 6 and so on end a paragraph; the two between them end in a line break.
    piece += i % 3 ? " and on.<br>" : " until the paragraph ends.<p>";
    text.append(piece.begin(), piece.end());
  }
  text.resize(10000);
  return text;
}

const std::u16string& Text() {
  static const std::u16string text = MarkedUpText();
  return text;
}

struct Sink {
  uint64_t chars = 0;
};

uint32_t Measure(void* control, const CtlTextMlState*, const wchar*, uint32_t length, const FrRect*,
                 CtlTextMlCursor* cursor, FrRect* box) {
  static_cast<Sink*>(control)->chars += length;
  // The cursor only ever moves right, so the box's third value is the running width: runs of 5 and
  // 3 characters give 35, then 56.
  cursor->x += 7.0f * float(length);
  *box = {0, 0, cursor->x, 14};
  return length;
}

const CtlTextMlState kDefaults = {0, 0xFF64BEEB, 256, 0xFF78D2FF, 0, 0, -1, 0, 0};
const FrRect kRect = {0, -1.0e6f, 1.0e9f, 0};

XQ_BENCH_PAIR(
    "ctl/markup/parse-10k", 0.25,
    [](benchmark::State& state) {
      const std::u16string& text = Text();
      for (auto _ : state) {
        Sink sink;
        const FrRect box =
            CtlTextMlMarkup(&kDefaults, &kRect, 14, text.c_str(), nullptr, 0, nullptr, Measure, &sink);
        benchmark::DoNotOptimize(box);
        benchmark::DoNotOptimize(sink.chars);
      }
      // Two bytes per UTF-16 unit, tags included: 20,000 bytes a pass.
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size() * 2));
    },
    [](benchmark::State& state) {
      const std::u16string& text = Text();
      for (auto _ : state) {
        Sink sink;
        CtlTextMlState st = kDefaults;
        CtlTextMlCursor cursor = {0, 0};
        FrRect box = {};
        const wchar* p = text.c_str();
        const wchar* end = p + text.size();
        while (p < end) {
          if (*p == u'<') {
            while (p < end && *p != u'>') ++p;
            // If the cut text stops inside a tag, p is already at the end and must not step past
            // it.
            if (p < end) ++p;
            continue;
          }
          const wchar* run = p;
          while (p < end && *p != u'<') ++p;
          Measure(&sink, &st, run, uint32_t(p - run), &kRect, &cursor, &box);
        }
        benchmark::DoNotOptimize(box);
        benchmark::DoNotOptimize(sink.chars);
      }
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size() * 2));
    });

}  // namespace
