// The agent name line with its status dots and the bundle button drawn
// through the whole chain into pixels: the player's professions, level and
// name in white beside a state dot and a marker dot, and the button faded in
// while a bundle is carried.
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Hud/GmAgentNameLineApi.h"
#include "Game/Windows/Hud/GmAgentStatusApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentGameUi.h"
#include "support/gameui/GmCommanderKit.h"

#include <gtest/gtest.h>

namespace {

class GmAgentNameLineGoldenTest : public GmCommanderKit {
 protected:
  bool OnScreen() const override { return true; }
};

TEST_F(GmAgentNameLineGoldenTest, NameLineDotsAndBundleButton) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  input().Move(Vec2{1000, 700});
  for (const std::vector<ContentUiFile>& files : {ContentUiArtFiles(), ContentGameUiFiles()})
    for (const ContentUiFile& f : files)
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
  const ConstStringSourceRec* source = ConstStringTable();
  TextSetStringSource(source->count, source->securedBits);
  TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
  TextLoadLanguageFiles(0, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(0));

  Character(kGmCmdKitOwn, 1, 1);
  NamePlayer(1, u"Hero");
  AvRecView* own = av->Edit(kGmCmdKitOwn);
  own->charState = 0x2;
  own->stance = 1;  // the marker
  AvSetAgentProfessions(kGmCmdKitOwn, 1, 3);
  AvCharSetLevel(kGmCmdKitOwn, 20);

  const FrId name = view().Open(40, GmAgentNameLineProc, 0, GM_NAME_LINE_STYLE_CHARACTER);
  FrSetRect(name, Vec2{8, 36}, Vec2{180, 20});
  const uint32_t white = 0xFFFFFFFF;
  FrSendMsg(name, GM_NAME_LINE_MSG_COLOUR, reinterpret_cast<uintptr_t>(&white), 0);
  FrSendMsg(name, GM_NAME_LINE_MSG_AGENT, kGmCmdKitOwn, 0);
  const FrId dots = view().Open(41, GmAgentStatusDotProc);
  FrSetRect(dots, Vec2{188, 36}, Vec2{60, 20});
  FrSendMsg(dots, GM_STATUS_DOT_MSG_AGENT, kGmCmdKitOwn, 0);
  const FrId bundle = view().Open(int32_t(GM_CHILD_BUNDLE), GmBundleProc, 0, 0, u"Bundle");
  FrSetRect(bundle, Vec2{8, 4}, Vec2{160, 28});
  GiveBundle(kGmCmdKitOwn);
  for (int i = 0; i < 4; ++i) TextCacheUpdate(250), Frame(250);
  Frame(0);
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/GmAgentNameLine.png", 256, 64, 2);
  for (FrId f : {name, dots, bundle}) FrDestroy(f);
}

}  // namespace
