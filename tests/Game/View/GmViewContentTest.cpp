// The game UI's forms in the content set: the form file loads without a
// word of complaint and every form binds each frame it names.
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "support/LogLines.h"
#include "support/content/ContentGameUi.h"
#include "support/frame/FrKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class GmViewContentTest : public FrKit {};

std::u16string GmContentTestWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(GmViewContentTest, EveryFormLoadsQuietlyAndBindsItsNamedFrames) {
  const std::string path = std::string(getenv("HOME")) + "/gmview-forms.ini";
  const ContentBytes bytes = ContentUiFormFile();
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  {
    LogLines log;
    FrLoadFormFile(GmContentTestWide(path).c_str());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{});
  }
  remove(path.c_str());

  for (const ContentGameUiForm& form : ContentGameUiForms()) {
    SCOPED_TRACE(form.name);
    const std::u16string name = GmContentTestWide(form.name);
    const FrForm* found = FrFormFind(StrHashIW(name.c_str()));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->defWidth, form.width);
    EXPECT_EQ(found->defHeight, form.height);
    EXPECT_EQ(found->count, form.frames.size()) << "a frame name is lost or named twice";
    const FrId host = Create(0, 0);
    std::vector<FrId> children;
    for (const char* frame : form.frames)
      children.push_back(FrCreate(host, 0, 0, Proc(1), 0, GmContentTestWide(frame).c_str()));
    EXPECT_NE(FrApplyForm(host, name.c_str()), 0u);
    for (size_t i = 0; i < children.size(); ++i)
      EXPECT_TRUE(FrFromId(children[i])->extras & FR_HAS_FORM_ITEM) << form.frames[i];
    FrDestroy(host);
  }
}

}  // namespace
