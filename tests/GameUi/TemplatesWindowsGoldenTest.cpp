// The template windows drawn through the whole chain into pixels, in the
// content set's art and texts: the skill code window with the player's code,
// name and summary; the skill save window with its list and the build; the
// load window with a template selected.
#include "support/chain/GrChain.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmTemplateFiles.h"
#include "support/gameui/GmTemplatesKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TemplatesWindowsGoldenTest : public GmWindowGoldenOn<GmTemplatesKit> {
 protected:
  void SetUp() override {
    artStyle_ = ContentUiArtStyle::kPlain;
    GmWindowGoldenOn<GmTemplatesKit>::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    openWindows = true;
    GmTemplateFilesClear();
    // The player's build: two attributes of profession 1 and five skills on the bar.
    Attribute(1, 10);
    Attribute(2, 8);
    Send(219, {{1, std::to_string(kGmVendorKitOwnAgent)}, {3, WsHexWords({20, 36, 39, 8, 10, 0, 0, 0})},
               {5, WsHexWords({0, 0, 0, 0, 0, 0, 0, 0})}, {6, "1"}});
  }
  void TearDown() override {
    GmTemplateFilesClear();
    prefs_.reset();
    GmWindowGoldenOn<GmTemplatesKit>::TearDown();
  }
  // Skills of profession 1 in the top folder, one of profession 2, a folder "Sub".
  static void Stored() {
    SkillTemplate fire{}, water{};
    fire.primary = 1, fire.skills[0] = 20, fire.skills[1] = 36;
    water.primary = 2;
    GmTemplateWrite(0, "Fire", GmTemplateCode(fire));
    GmTemplateWrite(0, "Water", GmTemplateCode(water));
    GmTemplateWrite(0, "Sub/Deep", GmTemplateCode(fire));
  }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

TEST_F(TemplatesWindowsGoldenTest, TheSkillCodeWindow) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId w = RequestCode(kGmVendorKitOwnAgent, 0);
  ASSERT_TRUE(w);
  Place(w, Vec2{440, 300}, 0x41);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/TemplatesCodeSkill.png", 456, 316, 2);
}

TEST_F(TemplatesWindowsGoldenTest, TheSkillSaveWindow) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Stored();
  const FrId w = RequestStore(false, 0, kGmVendorKitOwnAgent);
  ASSERT_TRUE(w);
  Draw();
  CtlEditSetText(FrGetChild(w, TEMPLATES_SAVE_CHILD_NAME), u"Duel");
  FrNotifyParent(FrGetChild(w, TEMPLATES_SAVE_CHILD_NAME), 6, 0, 0);
  Place(w, Vec2{420, 460}, 0x59);
  FixCaption(FrGetChild(w, TEMPLATES_SAVE_CHILD_LIST), u"Templates\\Skills\\");
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/TemplatesSaveSkill.png", 436, 476, 2);
}

TEST_F(TemplatesWindowsGoldenTest, TheLoadWindowWithATemplateSelected) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Stored();
  const FrId w = RequestStore(true, 0, kGmVendorKitOwnAgent);
  ASSERT_TRUE(w);
  Draw();
  uint32_t cursor = 0, fire = 0;
  while (AcctTemplateNextInFolder(0, u"", &cursor))
    if (std::u16string(AcctTemplateName(cursor)) == u"Fire") fire = cursor;
  ASSERT_NE(fire, 0u);
  const TemplatesListSelection select{fire, 1};
  const FrId list = FrGetChild(w, TEMPLATES_LOAD_CHILD_LIST);
  FrSendMsg(list, TEMPLATES_LIST_MSG_SELECT, reinterpret_cast<uintptr_t>(&select), 0);
  FrNotifyParent(list, TEMPLATES_LIST_NOTIFY_SELECTED, reinterpret_cast<uintptr_t>(&select), 0);
  Place(w, Vec2{420, 460}, 0x59);
  FixCaption(list, u"Templates\\Skills\\");
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/TemplatesLoadSkill.png", 436, 476, 2);
}

}  // namespace
