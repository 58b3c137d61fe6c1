// Shared main of every test binary: assertions throw XqAssertion so that a
// test can observe them without losing the process.
#include "Base/rtl/LogApi.h"
#include "support/TestAssert.h"
#include "support/fakes/TestHome.h"
#include "support/fakes/SupportFail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The address sanitizer's tracking of dynamic thread-local storage misreads
// this C library's thread vectors once libraries with such storage (graphics
// and sound drivers) have been loaded and unloaded many times; the leak check
// at exit then crashes. Untracked, those blocks are simply not scanned.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

static void ThrowingHook(const char* expr, const char* file, unsigned line) {
  throw XqAssertion(expr ? expr : "", file ? file : "", line);
}

void XqInstallThrowingAssertHook() { EdAssertSetHook(ThrowingHook); }

// A fake's broken expectation fails the running test, which goes on.
static void FailTest(const char* file, int line, const char* message) {
  ADD_FAILURE_AT(file, line) << message;
}

// Each test starts without the log's memory of recent lines: a line another
// test logged moments before would otherwise be dropped as a repeat.
class ForgetLogRepeats : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { LogTestForgetRepeats(); }
};

// The suites start the Python models by name: the build's own interpreter
// goes first, not a version manager's shim that costs a second a start.
static void PreferBuildPython() {
#ifdef XQ_PYTHON_DIR
  const char* path = getenv("PATH");
  const std::string both = std::string(XQ_PYTHON_DIR) + (path && *path ? std::string(":") + path : "");
  setenv("PATH", both.c_str(), 1);
#endif
}

int main(int argc, char** argv) {
  PreferBuildPython();
  XqTestUseOwnHome();
  testing::InitGoogleTest(&argc, argv);
  // Death tests fork: "threadsafe" re-executes the binary, so the child sees
  // a fresh process and the hook installed below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  XqInstallThrowingAssertHook();
  SupportSetFailHandler(FailTest);
  testing::UnitTest::GetInstance()->listeners().Append(new ForgetLogRepeats);
  const int failed = RUN_ALL_TESTS();
  XqTestEndOwnHome(failed != 0);
  return failed;
}
