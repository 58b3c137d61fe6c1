// The UI's form file, loaded from the kit's archive as the start-up loads
// it: every form the screens apply is there.
#include "Engine/Frame/FrInternal.h"
#include "support/content/ContentUi.h"
#include "support/ui/UiKit.h"

#include <string>
#include <vector>

namespace {

class UiContentFormTest : public UiKit {};

TEST_F(UiContentFormTest, EveryFormOfTheListLoads) {
  UseUiForms();
  for (size_t i = 0; i < kContentUiFormCount; ++i) {
    const std::string name = kContentUiForms[i];
    SCOPED_TRACE(name);
    const FrId screen = FrCreate(host, 0, 0, Proc(0), 0, u"screen");
    FrCreate(screen, 0, 0, Proc(0), 0, u"Body");
    EXPECT_NE(FrApplyForm(screen, std::u16string(name.begin(), name.end()).c_str()), 0u);
    FrDestroy(screen);
  }
  for (const std::string& line : TakeLog()) ADD_FAILURE() << line;
}

// The login screen's step dialogs get a place inside the screen (without one
// a dialog has no size: its text is never laid out and its buttons pile up in
// a corner), and the hide-interface toggle room for its caption beside its box.
TEST_F(UiContentFormTest, TheLoginStepsHaveAPlaceOnTheScreen) {
  UseUiForms();
  const FrId screen = FrCreate(host, 0, 0, Proc(0), 0, u"screen");
  FrSetRect(screen, {0, 0}, {1200, 900});
  const char16_t* const steps[] = {u"Eula", u"MatrixCard", u"ValidationError", u"ChooseAccount"};
  std::vector<FrId> frames;
  for (const char16_t* name : steps) frames.push_back(FrCreate(screen, 0, int32_t(frames.size()), Proc(0), 0, name));
  const FrId hideUi = FrCreate(screen, 0, 10, Proc(0), 0, u"HideUi");
  ASSERT_NE(FrApplyForm(screen, u"ActFrLogin"), 0u);
  Frame();
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(std::string(steps[i], steps[i] + std::char_traits<char16_t>::length(steps[i])));
    const FrRect r = FrComputeOuterRect(FrGetRecord(frames[i]));
    EXPECT_GT(r.x1 - r.x0, 200);
    EXPECT_GT(r.y1 - r.y0, 100);
    EXPECT_GE(r.x0, 0);
    EXPECT_GE(r.y0, 0);
    EXPECT_LE(r.x1, 1200);
    EXPECT_LE(r.y1, 900);
  }
  const FrRect toggle = FrComputeOuterRect(FrGetRecord(hideUi));
  EXPECT_GT(toggle.x1 - toggle.x0, 4 * (toggle.y1 - toggle.y0)) << "room for the caption";
  FrDestroy(screen);
}

TEST_F(UiContentFormTest, TheSetsTextsShowInAControl) {
  UseUiStrings(2);
  const FrId label = FrCreate(host, 0, 0, CtlTextProc, 0, u"Label");
  FrSetRect(label, {20, 20}, {300, 30});
  CtlTextSetText(label, TextFromId(1643));
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(UiKitControlText(label), u"Texte 1643");
}

}  // namespace
