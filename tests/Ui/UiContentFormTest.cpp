// The UI's form file, loaded from the kit's archive as the start-up loads
// it: every form the screens apply is there.
#include "support/content/ContentUi.h"
#include "support/ui/UiKit.h"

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

TEST_F(UiContentFormTest, TheSetsTextsShowInAControl) {
  UseUiStrings(2);
  const FrId label = FrCreate(host, 0, 0, CtlTextProc, 0, u"Label");
  FrSetRect(label, {20, 20}, {300, 30});
  CtlTextSetText(label, TextFromId(1643));
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(UiKitControlText(label), u"Texte 1643");
}

}  // namespace
