// The window registry's titles: each row's title text and the name of the
// first key bound to its action, decoded from the content set's strings.
#include "Engine/Text/TextApi.h"
#include "Game/View/GmViewInternal.h"
#include "support/gameui/GmContentStrings.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKeysKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class GmViewWindowTitlesTest : public GmViewKeysKit {
 protected:
  void SetUp() override {
    // The default archive is set outside the event context the kit makes.
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle_);
    FileSetDefaultArchive(archiveHandle_);
    GmViewKeysKit::SetUp();
    GmUseContentStrings(archive_);
  }
  void TearDown() override {
    GmViewKeysKit::TearDown();
    if (archiveHandle_) HandleClose(archiveHandle_);
  }
  static std::string Narrow(const wchar* text) {
    std::string out;
    for (const wchar* p = text; p && *p; ++p) out += *p < 128 ? char(*p) : '?';
    return out;
  }
  MemArchive archive_;
  HArchive archiveHandle_ = nullptr;
};

// Rows with a title id below 100298 show it; rows with an action show the
// name of the first key mapped to it (by key index), none when no key is.
// A new key map (message 63) names the keys of the open windows again.
TEST_F(GmViewWindowTitlesTest, RowsShowTheirTitleAndTheirActionsFirstKey) {
  constexpr uint32_t kKeyB = 66, kKeyC = 67, kKeyD = 68;
  uint32_t map[CONST_KEY_ACTION_COUNT];
  std::copy_n(ConstGetDefaultKeyMap(), CONST_KEY_ACTION_COUNT, map);
  map[kKeyB] = map[kKeyC] = 138;  // Attributes
  map[kKeyD] = 209;               // the equipment template windows
  FrSetKeyMap(CONST_KEY_ACTION_COUNT, map);
  struct Row {
    uint32_t kind;
    const char* title;
    const char* key;
  };
  const Row rows[] = {
      {8, "[706]", "B"},  {27, "", ""}, {7, "[823]", ""}, {48, "[50525]", "D"},
      {46, "[50525]", "D"}, {28, "[88052]", ""}, {0, "", ""},
  };
  // The titles are the view's: the template windows, made here without their requests, stand in.
  GmSeamRecorder seam({"TemplatesLoadProc", "TemplatesCodeProc"});
  CreateView();
  auto shown = [&](const Row& r) {
    const FrId w = GmViewFindWindow(gameView(), r.kind);
    return Narrow(FrGetTitle(w)) + " / " + Narrow(FrGetTitleKey(w));
  };
  auto settle = [&] {
    for (int i = 0; i < 2; ++i) {
      TextCacheUpdate(16);
      Frame();
    }
  };
  for (const Row& r : rows) GmViewOpenWindow(gameView(), r.kind, 1, 0);
  settle();
  for (const Row& r : rows) EXPECT_EQ(shown(r), std::string(r.title) + " / " + r.key) << r.kind;
  map[kKeyB] = kKeyB;
  FrSetKeyMap(CONST_KEY_ACTION_COUNT, map);
  settle();
  EXPECT_EQ(shown(rows[0]), "[706] / C") << "the next key of the action";
}

}  // namespace
