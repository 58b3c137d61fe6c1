// The diagnostic's command runner across threads: tools run at once keep
// their outputs apart, and one cancel ends every tool that waits on it.
#include "Net/Diag/NetDiagInternal.h"

#include "support/fixtures/StubTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

namespace {

TEST(NetDiagConcurrency, ToolsRunAtOnceKeepTheirOutputsApart) {
  StubTools tools;
  const std::string script = tools.Write(
      "tagged", "i=0\nwhile [ $i -lt 100 ]; do echo $1-out$i; echo $1-err$i >&2; i=$((i+1)); done\n");
  std::vector<std::unique_ptr<NetDiagText>> texts;
  std::vector<HExeThread> threads;
  for (int t = 0; t < 4; ++t) {
    texts.push_back(std::make_unique<NetDiagText>());
    const std::string line = script + " t" + std::to_string(t);
    threads.push_back(NetDiagExecAsync(line.c_str(), texts.back().get(), nullptr));
  }
  for (HExeThread thread : threads) ExeThreadWait(thread);
  for (int t = 0; t < 4; ++t) {
    std::istringstream in(std::string(texts[t]->Str(), texts[t]->Length()));
    std::string line;
    std::getline(in, line);  // the command line
    int lines = 0;
    const std::regex whole("t" + std::to_string(t) + "-(out|err)[0-9]+");
    while (std::getline(in, line)) {
      ASSERT_TRUE(std::regex_match(line, whole)) << line;
      ++lines;
    }
    EXPECT_EQ(lines, 200);
  }
}

TEST(NetDiagConcurrency, OneCancelEndsEveryWaitingTool) {
  StubTools tools;
  // Each tool marks that its line is written, so the cancel comes after it
  // however slowly a loaded machine starts them.
  std::vector<std::string> scripts, marks;
  for (int t = 0; t < 3; ++t) {
    marks.push_back((tools.Dir() / ("up" + std::to_string(t))).string());
    scripts.push_back(tools.Write("forever" + std::to_string(t), "echo up\n: > " + marks.back() + "\nsleep 600\n"));
  }
  NetDiagEvent cancel(true);
  std::vector<std::unique_ptr<NetDiagText>> texts;
  std::vector<HExeThread> threads;
  for (const std::string& script : scripts) {
    texts.push_back(std::make_unique<NetDiagText>());
    threads.push_back(NetDiagExecAsync(script.c_str(), texts.back().get(), &cancel));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (const std::string& mark : marks) {
    while (!std::filesystem::exists(mark) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  cancel.Set();
  for (HExeThread thread : threads) ExeThreadWait(thread);
  for (size_t t = 0; t < texts.size(); ++t) {
    EXPECT_EQ(std::string(texts[t]->Str(), texts[t]->Length()), "*--> " + scripts[t] + " <--*\nup\n");
  }
}

}  // namespace
