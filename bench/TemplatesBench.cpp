// The template list over one folder of 500 stored skill templates, judged
// for a character:
//   tmpl/list/500  the list rebuilt (the kind's scan reported again): 500
//                  rows made, each row checked against the character
//                  through the account client's cached record, the rows
//                  kept sorted; against the work no list can avoid, done
//                  plainly in the same run: the 500 cached records read and
//                  checked directly, and the 500 names sorted with
//                  std::sort by the same natural comparison. Frame creation
//                  is the rest, so the target is 0.2 of the plain work's speed.
// The templates live in a home folder of the scene's own (HOME points there
// while it lasts), written once; the first rebuild reads each file once.
#include "Base/rtl/StrApi.h"
#include "Client/Account/AcctCliApi.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Windows/Templates/TemplatesApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTplbCount = 500;
constexpr double kTplbTarget = 0.2;
constexpr int kTplbRounds = 3;
// A character the scene's character client has no record of: every check
// runs whole and refuses (another profession), as for a hero not yet known.
constexpr uint32_t kTplbAgent = 30;

[[noreturn]] void TplbFail(const char* what) {
  fprintf(stderr, "tmpl/list: %s\n", what);
  abort();
}

// The mission and account clients are made with the context, before the scene.
struct TplbClients {
  TplbClients() {
    MsCliStartup();
    AcctCliInstallFactory();
  }
  ~TplbClients() { MsCliShutdown(); }
};

// HOME set to a folder of the scene's own while it lasts.
struct TplbHome {
  std::string old, dir;
  TplbHome() {
    if (const char* h = getenv("HOME")) old = h;
    char pattern[] = "/tmp/xq-tmplbench-XXXXXX";
    if (!mkdtemp(pattern)) TplbFail("no home folder");
    dir = pattern;
    setenv("HOME", dir.c_str(), 1);
  }
  ~TplbHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (old.empty()) unsetenv("HOME");
    else setenv("HOME", old.c_str(), 1);
  }
};

struct TplbScene {
  TplbHome home;
  TplbClients clients;
  BenchMapScene base;
  FrId list = 0;
  std::vector<uint32_t> ids;
  std::vector<std::u16string> names;
  TplbScene() {
    base.LoadStrings();
    base.StartFramework();
    wchar root[ACCT_TEMPLATE_PATH_MAX];
    AcctTemplateRootPath(ACCT_TEMPLATE_SKILL, root);
    std::string folder;
    for (const wchar* c = root; *c; ++c) folder += *c == u'\\' ? '/' : char(*c);
    std::filesystem::create_directories(folder);
    TemplateSkill tpl{};
    tpl.primary = 1;
    StrCharArrayW text(64);
    AcctSkillTemplateEncode(&tpl, &text);
    std::string code;
    for (uint32_t i = 0; i < text.Count() && text[i]; ++i) code += char(text[i]);
    // Names in an order unrelated to the scan's, with numbers that compare naturally.
    for (uint32_t i = 0; i < kTplbCount; ++i)
      std::ofstream(folder + "/Build " + std::to_string((i * 2654435761u) % 100000) + ".txt") << code;
    list = FrCreate(0, 0, 1, TemplatesListProc, 0, nullptr);
    FrSetRect(list, Vec2{0, 0}, Vec2{300, 600});
    FrSendMsg(list, TEMPLATES_LIST_MSG_AGENT, kTplbAgent, 0);
    FrSendMsg(list, TEMPLATES_LIST_MSG_KIND, ACCT_TEMPLATE_SKILL, 0);
    uint32_t cursor = 0;
    while (AcctTemplateNextInFolder(ACCT_TEMPLATE_SKILL, u"", &cursor)) {
      ids.push_back(cursor);
      names.emplace_back(AcctTemplateName(cursor));
    }
    if (ids.size() != kTplbCount) TplbFail("the account client did not list every template");
  }
  ~TplbScene() {
    FrDestroy(list);
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
  }
  // Milliseconds of one rebuild of the list.
  [[gnu::noinline]] double Rebuild() {
    FrReleaseIds();
    const auto start = std::chrono::steady_clock::now();
    GameEvtSend<GameEvtAcctTemplatesScanned>(ACCT_TEMPLATE_SKILL);
    const auto end = std::chrono::steady_clock::now();
    if (CtlFrameListIsEmpty(CtlViewGetContent(FrGetChild(list, TEMPLATES_LIST_CHILD_VIEW))))
      TplbFail("the list is empty");
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
  // Milliseconds of the plain work: every cached record checked, the names sorted.
  [[gnu::noinline]] double Plain() {
    std::vector<std::u16string> sorted = names;
    const auto start = std::chrono::steady_clock::now();
    uint32_t refused = 0;
    for (uint32_t id : ids) {
      TemplateSkill tpl{};
      uint32_t result = 0, reasons = 0;
      if (!AcctTemplateReadSkill(id, &tpl, &result) || !SkillTemplateCheck(kTplbAgent, &tpl, &reasons)) ++refused;
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const std::u16string& a, const std::u16string& b) { return StrCompareNatural(a.c_str(), b.c_str()) < 0; });
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(refused);
    benchmark::DoNotOptimize(sorted.data());
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
};

XQ_BENCH_PAIR(
    "tmpl/list/500", kTplbTarget,
    [](benchmark::State& state) {
      TplbScene scene;
      for (auto _ : state) benchmark::DoNotOptimize(scene.Rebuild());
    },
    [](benchmark::State& state) {
      TplbScene scene;
      for (auto _ : state) benchmark::DoNotOptimize(scene.Plain());
    },
    kTplbRounds);

}  // namespace
