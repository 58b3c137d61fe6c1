// The concise-skill-text offer: its sample texts, its width, and what each
// button stores and reports.
#include "Ui/ActEditApi.h"

#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiKit.h"

#include <memory>

namespace {

// Each test opens the offer under the kit's host and compares it with what the shared tables and
// preferences hold. The first looks only at the open dialog: its texts, button styles and width.
// The second clicks each button in turn, then reads the stored preferences, the codes the host
// received and whether the dialog is still there. Preferences live in a scope made after the base
// fixture is up and dropped before it goes down.
class ActConciseSkillOfferTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    prefs = std::make_unique<PrDefaultsScope>();
  }
  void TearDown() override {
    prefs.reset();
    UiKit::TearDown();
  }
  // Child number 7 is what the closing check looks up later, so the two must agree. A frame runs
  // before the caller reads anything.
  FrId Open() {
    const FrId offer = FrCreate(host, 0, 7, ActConciseSkillOfferProc, 0, u"Offer");
    FrSetRect(offer, {0, 0}, {600, 400});
    Frame();
    return offer;
  }
  // An empty array yields an empty string without reading Data(); otherwise the text is copied up
  // to its terminator.
  static std::u16string Source(FrId text) {
    Array<wchar> source;
    CtlTextMlGetSourceText(text, &source);
    return source.IsEmpty() ? u"" : source.Data();
  }
  std::unique_ptr<PrDefaultsScope> prefs;
};

TEST_F(ActConciseSkillOfferTest, ShowsTheSampleSkillBothWays) {
  const FrId offer = Open();
  EXPECT_TRUE(FrHasHandler(offer, UiCtlDlgProc));
  const ConstSkillRec* skill = ConstGetSkill(ACT_SKILL_OFFER_SAMPLE);
  const std::u16string name = TextFromId(skill->nameId);
  EXPECT_EQ(Source(FrGetChild(offer, ACT_SKILL_OFFER_TEXT)), std::u16string(TextFromId(81867)));
  EXPECT_EQ(Source(FrGetChild(offer, ACT_SKILL_OFFER_TEXT_CONCISE)),
            std::u16string(TextFormatId(81868, 10, name.c_str(), 11, TextFromId(skill->word152), 0)));
  EXPECT_EQ(Source(FrGetChild(offer, ACT_SKILL_OFFER_TEXT_FULL)),
            std::u16string(TextFormatId(81869, 10, name.c_str(), 11, TextFromId(skill->descId), 0)));
  // All three bits of the mask (0x20000, 0x200 and 0x100) must be set; a nonzero result with one
  // missing fails.
  for (int32_t id : {ACT_SKILL_OFFER_BTN_CONCISE, ACT_SKILL_OFFER_BTN_FULL})
    EXPECT_EQ(FrTestStyle(FrGetChild(offer, id), 0x20300), 0x20300u) << id;
  EXPECT_EQ(TextSentToDraw(FrGetChild(offer, ACT_SKILL_OFFER_BTN_CONCISE), 79), u"Text 81865");
  EXPECT_EQ(TextSentToDraw(FrGetChild(offer, ACT_SKILL_OFFER_BTN_FULL), 79), u"Text 81866");
  // At least 400 wide, and never narrower than its widest child.
  const Vec2 size = FrGetPreferredSize(offer, {0, 0});
  EXPECT_GE(size.x, ACT_SKILL_OFFER_MIN_WIDTH);
  // Ids from 0 through the full text are taken as one run, so a child numbered after it would not
  // be measured.
  for (int32_t id = 0; id <= ACT_SKILL_OFFER_TEXT_FULL; ++id)
    EXPECT_GE(size.x, FrGetPreferredSize(FrGetChild(offer, id), {0, 0}).x) << id;
}

TEST_F(ActConciseSkillOfferTest, EachButtonStoresTheChoiceAndCloses) {
  struct Case {
    int32_t button;
    uint32_t concise, code;
  };
  for (const Case& c : {Case{ACT_SKILL_OFFER_BTN_CONCISE, 1, ACT_SKILL_OFFER_CONCISE},
                        Case{ACT_SKILL_OFFER_BTN_FULL, 0, ACT_SKILL_OFFER_FULL}}) {
    SCOPED_TRACE(c.button);
    UiKitNotes().clear();
    // Both preferences start opposite to the expected result: for the concise button, concise goes
    // from 0 to 1 and offer from 1 to 0. A click that stores nothing therefore fails.
    PrSetBool(ACT_SKILL_PREF_CONCISE, 1 - c.concise);
    PrSetBool(ACT_SKILL_PREF_OFFER, 1);
    const FrId offer = Open();
    ASSERT_EQ(Click(FrGetChild(offer, c.button)), 1u);
    Frame();
    EXPECT_EQ(PrGetBool(ACT_SKILL_PREF_CONCISE), c.concise);
    EXPECT_EQ(PrGetBool(ACT_SKILL_PREF_OFFER), 0u) << "not offered again";
    std::vector<uint32_t> codes;
    // Codes below the program range are dropped, and the exact comparison then also fails on a
    // repeated or additional report.
    for (uint32_t code : UiKitNoteCodes(host, FR_MSG_CHILD_NOTIFY))
      if (code >= FR_NOTIFY_FIRST_PROGRAM) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{c.code}));
    EXPECT_EQ(FrGetChild(host, 7), 0u) << "the dialog is gone";
  }
}

}  // namespace
