// The UI's form file: every form the screens apply loads from it.
#include "support/content/ContentUi.h"
#include "support/frame/FrKit.h"

#include <cstdio>
#include <unistd.h>

namespace {

class UiContentFormTest : public FrKit {};

TEST_F(UiContentFormTest, EveryFormOfTheListLoads) {
  char dir[] = "/tmp/xq-uiforms-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string path = std::string(dir) + "/UiForms.ini";
  const ContentBytes bytes = ContentUiFormFile();
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  FrLoadFormFile(std::u16string(path.begin(), path.end()).c_str());
  std::remove(path.c_str());
  rmdir(dir);
  for (size_t i = 0; i < kContentUiFormCount; ++i) {
    const std::string name = kContentUiForms[i];
    SCOPED_TRACE(name);
    const FrId screen = FrCreate(0, 0, 0, Proc(0), 0, u"screen");
    FrCreate(screen, 0, 0, Proc(0), 0, u"Body");
    EXPECT_NE(FrApplyForm(screen, std::u16string(name.begin(), name.end()).c_str()), 0u);
    FrDestroy(screen);
  }
  for (const std::string& line : TakeLog()) ADD_FAILURE() << line;
}

}  // namespace
