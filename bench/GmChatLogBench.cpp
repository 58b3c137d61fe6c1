// The chat log at its bound of 512 lines, on the renderer with a null back
// end and the language's string files:
//   chat/log/add     1,000 lines (a sender, a bold tag typed in the message
//                    and one equipment template link) added one by one to
//                    a full log, a frame after each: recycling the oldest
//                    line, its content, preparation, conversion and layout;
//                    against the same prepared texts set one by one on one
//                    stand-alone marked-up text control, a frame after each.
//   chat/log/retime  the time-stamp preference switched on a full log (every
//                    line rewritten from the chat client's history) and a
//                    frame; against 512 stand-alone conversions as above.
// Neither side may end with more or fewer frames than it began with
// (checked): the log's line controls are reused, each line's text control
// keeps one link frame, as the stand-alone control does.
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Chat/CtChatLogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Chat/GmChatApi.h"
#include "Game/Windows/Chat/GmChatLogLineApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/fakes/PrDefaultsScope.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kChbAdded = 1000, kChbPrefStamps = 86;

[[noreturn]] void ChbFail(const char* what) {
  fprintf(stderr, "chat/log: %s\n", what);
  abort();
}

uint32_t ChbCountFrames(FrId frame) {
  uint32_t n = 1;
  for (FrId c = FrGetRelative(frame, 1, 0); c; c = FrGetRelative(frame, 5, c)) n += ChbCountFrames(c);
  return n;
}

std::u16string ChbEquipCode() {
  TemplateEquip t{};
  t.count = 1;
  t.entries[0].slot = 2;
  t.entries[0].item = 5;
  StrCharArrayW code;
  AcctEquipTemplateEncode(&t, &code);
  return code.Data();
}

// A copy of an encoded string the text system made (its buffers are flushed).
std::u16string ChbCopy(const wchar* text) { return std::u16string(text, TextTermOf(text) + 1); }

struct ChbScene {
  BenchMapScene base;
  std::unique_ptr<PrDefaultsScope> prefs;
  FrId log = 0, plain = 0;
  std::vector<std::u16string> lines;     // the composed lines, encoded
  std::vector<std::u16string> prepared;  // what a line shows once prepared, encoded as a literal

  ChbScene() {
    base.LoadStrings();
    prefs = std::make_unique<PrDefaultsScope>();
    base.StartFramework();
    CtChatLogCreate();
    const std::u16string code = ChbEquipCode();
    for (uint32_t i = 0; i < kChbAdded; ++i) {
      const std::string n = std::to_string(i);
      const std::u16string message =
          u"take <b>this</b> [Set " + std::u16string(n.begin(), n.end()) + u";" + code + u"] now";
      lines.push_back(ChbCopy(TextFormatId(GM_CHAT_LOG_TEXT_LINE, 7, u"Ann", 11,
                                           TextFormatId(8, 7, message.c_str(), 0), 0)));
      // The prepared text, as the line control makes it before converting.
      std::u16string shown = u"<a=1>Ann</a>: <quote>" + message;
      std::vector<GmChatLink> links;
      GmChatLogLineSplitParagraphs(&shown, 0);
      GmChatLogLineQuoteText(&shown, 0, 0, &links, nullptr, 0);
      if (links.size() != 1) ChbFail("the template link was not recognised");
      prepared.push_back(ChbCopy(TextFormatId(8, 7, shown.c_str(), 0)));
      TextFlushBuffers();
    }
    log = FrCreate(0, 0, 1, GmChatLogProc, 0, nullptr);
    FrSetRect(log, Vec2{0, 0}, Vec2{400, 300});
    for (uint32_t i = 0; i < GM_CHAT_LOG_LINES; ++i) Add(i);
    BenchMapScene::FrameworkFrame();
    plain = FrCreate(0, 0x8200, 2, CtlTextMlProc, 0, nullptr);
    FrSetRect(plain, Vec2{420, 0}, Vec2{388, 40});
    // Shown once, so that its link's frame is there as on every line.
    CtlTextMlSetText(plain, prepared[0].c_str());
    BenchMapScene::FrameworkFrame();
  }
  ~ChbScene() {
    FrDestroy(plain);
    FrDestroy(log);
    CtChatLogDestroy();
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
  }
  // A line as the game adds it: recorded by the chat client, then the event.
  void Add(uint32_t i) {
    CtChatLogAdd(lines[i].c_str(), 0);
    GameEvtCommTextRec rec{0, lines[i].c_str()};
    FrSendMsg(log, GameEvtCommText::kNumber, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  void Steady(uint32_t before, const char* what) const {
    if (ChbCountFrames(log) + ChbCountFrames(plain) != before) ChbFail(what);
  }
  uint32_t Frames() const { return ChbCountFrames(log) + ChbCountFrames(plain); }

  // Milliseconds of each side; functions of their own, so callgrind counts them apart.
  [[gnu::noinline]] double AddLines() {
    const uint32_t frames = Frames();
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < kChbAdded; ++i) {
      Add(i);
      BenchMapScene::FrameworkFrame(0);
    }
    const auto end = std::chrono::steady_clock::now();
    Steady(frames, "the log made or destroyed frames at its bound");
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
  [[gnu::noinline]] double Convert(uint32_t count) {
    const uint32_t frames = Frames();
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < count; ++i) {
      CtlTextMlSetText(plain, prepared[i].c_str());
      BenchMapScene::FrameworkFrame(0);
    }
    const auto end = std::chrono::steady_clock::now();
    Steady(frames, "the stand-alone control made or destroyed frames");
    Array<wchar> shown;
    CtlTextMlGetDisplayText(plain, &shown);
    const std::string last = ">Set " + std::to_string(count - 1) + "<";
    if (shown.IsEmpty() || std::u16string(shown.Data()).find(std::u16string(last.begin(), last.end())) ==
                               std::u16string::npos)
      ChbFail("the stand-alone control did not show its last text");
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
  [[gnu::noinline]] double Retime() {
    const uint32_t frames = Frames();
    const auto start = std::chrono::steady_clock::now();
    PrSetBool(kChbPrefStamps, PrGetBool(kChbPrefStamps) ? 0 : 1);
    BenchMapScene::FrameworkFrame(0);
    const auto end = std::chrono::steady_clock::now();
    Steady(frames, "the time stamps made or destroyed frames");
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
};

constexpr double kChbTarget = 1.5;
constexpr int kChbRounds = 3;

template <typename Ours, typename Ref>
void ChbCompare(benchmark::State& state, const char* row, Ours ours, Ref ref) {
  BenchCompareSceneRounds<ChbScene>(state, row, kChbTarget, kChbRounds, ours, ref);
}

void ChbAdd(benchmark::State& state) {
  ChbCompare(state, "chat/log/add", [](ChbScene& s) { return s.AddLines(); },
             [](ChbScene& s) { return s.Convert(kChbAdded); });
}

void ChbRetime(benchmark::State& state) {
  ChbCompare(state, "chat/log/retime", [](ChbScene& s) { return s.Retime(); },
             [](ChbScene& s) { return s.Convert(GM_CHAT_LOG_LINES); });
}

BENCHMARK(ChbAdd)->Name("chat/log/add")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ChbRetime)->Name("chat/log/retime")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
