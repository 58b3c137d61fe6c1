// The process-wide Direct3D binding and the fatal result check.
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

// Replays short scripts of bind, unbind and exit calls against the process-wide Direct3D object,
// whose opener is replaced by functions that record, give nothing or throw. One parameterised body
// runs every script, checks the user count after each step and the number of opens at the end. The
// binding and the opener outlive a test, so each test has to release the object and restore the
// opener. The openers are plain functions, so the recorder and the counter they use are globals.
HostGfxRecorder* g_recorder = nullptr;
// Counts attempts, the failing ones included.
int g_opens = 0;

// Needs g_recorder, which SetUp points at the fixture's recorder.
HostGfx* OpenRecorder() {
  ++g_opens;
  return g_recorder->Open();
}
HostGfx* OpenNothing() {
  ++g_opens;
  return nullptr;
}
HostGfx* OpenThrowing() {
  ++g_opens;
  throw std::bad_alloc();
}

enum class Do { Bind, AddUser, Unbind, Get, Exit };
struct Step {
  Do what;
  int answer;      // Bind, AddUser: the answer; Get: 1 for an object; Unbind, Exit: 1 when fatal
  uint32_t users;  // counted afterwards
};
struct BindCase {
  const char* name;
  HostGfxOpener opener;
  std::vector<Step> steps;
  int opens;       // times the stand-in was opened
};

// In the first case two users share one open; the second unbind releases the object and the
// following Get opens another, hence 2. A failed open is not remembered: with no executor Bind,
// Get and AddUser each try again, hence 3, and the failed AddUser adds no user. A fatal step
// leaves the count as it was. Each script has to end with 0 users, because TearDown calls
// Dx9BindExit, which is fatal otherwise.
const BindCase kCases[] = {
    {"second unbind releases",
     OpenRecorder,
     {{Do::AddUser, 1, 1}, {Do::AddUser, 1, 2}, {Do::Unbind, 0, 1}, {Do::Get, 1, 1}, {Do::Unbind, 0, 0},
      {Do::Get, 1, 0}},
     2},
    {"bind without users keeps one object", OpenRecorder, {{Do::Bind, 1, 0}, {Do::Bind, 1, 0}, {Do::Get, 1, 0}}, 1},
    {"unbind without a user is fatal", OpenRecorder, {{Do::Unbind, 1, 0}}, 0},
    {"unbind after the last user is fatal",
     OpenRecorder,
     {{Do::AddUser, 1, 1}, {Do::Unbind, 0, 0}, {Do::Unbind, 1, 0}},
     1},
    {"unavailable executor",
     OpenNothing,
     {{Do::Bind, 0, 0}, {Do::Get, 0, 0}, {Do::AddUser, 0, 0}},
     3},
    {"users at exit are fatal",
     OpenRecorder,
     {{Do::AddUser, 1, 1}, {Do::Exit, 1, 1}, {Do::Unbind, 0, 0}, {Do::Exit, 0, 0}},
     1},
};

class Dx9BindTest : public ::testing::TestWithParam<BindCase> {
 protected:
  void SetUp() override {
    g_recorder = &rec;
    g_opens = 0;
  }
  void TearDown() override {
    // Runs first, while the recorder that supplied the object still exists.
    Dx9BindExit();
    HostGfxSetOpener(nullptr);
    g_recorder = nullptr;
  }
  HostGfxRecorder rec;
};

TEST_P(Dx9BindTest, Steps) {
  const BindCase& c = GetParam();
  HostGfxSetOpener(c.opener);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i));
    switch (s.what) {
      case Do::Bind: EXPECT_EQ(Dx9Bind(), s.answer); break;
      case Do::AddUser: EXPECT_EQ(Dx9BindAddUser(), s.answer); break;
      // Get is not a plain read: it opens the object when there is none.
      case Do::Get: EXPECT_EQ(Dx9GetDirect3D() != nullptr, s.answer == 1); break;
      case Do::Unbind:
        if (s.answer) EXPECT_XQ_ASSERT(Dx9Unbind(), "Dx9Unbind without a user");
        else Dx9Unbind();
        break;
      case Do::Exit:
        if (s.answer) EXPECT_XQ_ASSERT(Dx9BindExit(), "still has users at exit");
        else Dx9BindExit();
        break;
    }
    EXPECT_EQ(Dx9BindUsers(), s.users);
  }
  EXPECT_EQ(g_opens, c.opens);
}

INSTANTIATE_TEST_SUITE_P(Binding, Dx9BindTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BindCase>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so "second
                           // unbind releases" becomes second_unbind_releases. The cast keeps the
                           // argument of isalnum from being negative.
                           for (const char* p = info.param.name; *p; ++p) name += std::isalnum(uint8_t(*p)) ? *p : '_';
                           return name;
                         });

TEST(Dx9Bind, AThrowingStartIsLoggedAndAnswersZero) {
  HostGfxSetOpener(OpenThrowing);
  // Has to begin before the bind, as it is the bind that writes the message.
  LogCapture* capture = LogCaptureBegin(0);
  EXPECT_EQ(Dx9Bind(), 0);
  EXPECT_EQ(Dx9GetDirect3D(), nullptr);
  int level = LOG_LEVEL_NONE;
  const wchar* text = LogCaptureNext(capture, &level);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"Direct3D9 initialization exception caught");
  EXPECT_EQ(level, 2);
  LogCaptureEnd(capture);
  HostGfxSetOpener(nullptr);
}

// Without a test's opener the program's own executor starts: OpenGL,
// offscreen here.
TEST(Dx9Bind, TheProgramsOwnExecutorDrawsWithOpenGl) {
  HostGfxSetOpener(nullptr);
  ASSERT_EQ(Dx9Bind(), 1);
  HostGfxAdapterId id{};
  EXPECT_EQ(Dx9GetDirect3D()->AdapterIdentifier(0, 0, &id), HOST_GFX_OK);
  EXPECT_STREQ(id.driver, "opengl");
  // Releases the real executor, so later tests start unbound.
  Dx9BindExit();
}

TEST(Dx9CheckResult, ReportsTheResultWithTheCallersPlace) {
  try {
    // File and line are passed in by the caller, so the assertion names the failing call and not
    // the check itself.
    Dx9CheckResult(HOST_GFX_ERR_INVALID_CALL, "Dx9Dev", 412);
    ADD_FAILURE() << "no assertion";
  } catch (const XqAssertion& e) {
    // Caught by hand because file and line are compared as well as the text, which carries the
    // result in hexadecimal.
    EXPECT_EQ(e.expr, "!FAILED(result), result = 0x8876086c");
    EXPECT_EQ(e.file, "Dx9Dev");
    EXPECT_EQ(e.line, 412u);
  }
}

}  // namespace
