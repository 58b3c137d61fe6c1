// The service list: what a run of the services answers, and that listing a
// service starts (or wakes) the platform.
#include "Platform/Exe/ExeServiceApi.h"

#include "Platform/Exe/ExeIoApi.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

uint32_t ServiceA(uint32_t now, uint32_t worker) { return now - 1000 + worker; }
uint32_t ServiceB(uint32_t, uint32_t) { return 7; }
uint32_t ServiceC(uint32_t, uint32_t) { return 0xFFFFFFF0; }
uint32_t ServiceRemovesB(uint32_t, uint32_t) {
  ExeRemoveService(ServiceB);
  return 100;
}

// The test's own start-up slot counts the calls and keeps the workers from
// running the services behind its back.
std::atomic<int> g_startups{0};

class ExeService : public ::testing::Test {
 protected:
  void SetUp() override {
    m_startup = ExeIoGetProcs()->startup;
    ExeIoGetProcs()->startup = [] { ++g_startups; };
    g_startups = 0;
  }
  void TearDown() override { ExeIoGetProcs()->startup = m_startup; }
  void (*m_startup)() = nullptr;
};

TEST_F(ExeService, ServicesAnswerTheirSmallestWait) {
  EXPECT_EQ(ExeRunServices(0, 1), 0xFFFFFFFFu);
  ExeAddService(ServiceA);
  ExeAddService(ServiceB);
  ExeAddService(ServiceC);
  EXPECT_EQ(g_startups.load(), 3);
  EXPECT_EQ(ExeRunServices(1000, 2), 2u);  // ServiceA sees now and the worker
  EXPECT_EQ(ExeRunServices(1010, 1), 7u);
  ExeRemoveService(ServiceA);
  EXPECT_EQ(ExeRunServices(1010, 1), 7u);
  // A service removed while the services run still runs this time.
  ExeAddService(ServiceRemovesB);
  EXPECT_EQ(ExeRunServices(0, 1), 7u);
  EXPECT_EQ(ExeRunServices(0, 1), 100u);
  ExeRemoveService(ServiceRemovesB);
  ExeRemoveService(ServiceC);
  EXPECT_EQ(ExeRunServices(0, 1), 0xFFFFFFFFu);
  ExeServiceTestClearThreadFlag();
}

}  // namespace
