// The game UI's forms in the content set: the form file loads without a
// word of complaint, every form binds each frame it names, and the HUD's
// lands each frame in its place.
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "support/LogLines.h"
#include "support/content/ContentGameUi.h"
#include "support/frame/FrKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

std::u16string GmContentTestWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A frame's rectangle on screen, y running down from the top.
struct GmHudBox {
  float left, top, right, bottom;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  float CentreX() const { return (left + right) / 2; }
};

// Frames that never share the screen with the player's HUD (observer mode,
// the book and the developers' windows).
bool GmHudFormOffHud(const char* frame) {
  for (const char* off : {"ObserveAuto", "ObservedPartiesHud", "Book", "AnimMonitor", "DevText"})
    if (std::strcmp(off, frame) == 0) return true;
  return false;
}

class GmViewContentTest : public FrKit {
 protected:
  // Loads the content's form file as the program does; the log lines it wrote.
  std::vector<std::string> LoadForms() {
    const std::string path = std::string(getenv("HOME")) + "/gmview-forms.ini";
    const ContentBytes bytes = ContentUiFormFile();
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    if (!f) return {"no file"};
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    LogLines log;
    FrLoadFormFile(GmContentTestWide(path).c_str());
    remove(path.c_str());
    return log.Lines();
  }
  // Lays a HUD form out on a screen of `width` x `height`.
  std::map<std::string, GmHudBox> LayOut(const char* form, uint32_t width, uint32_t height) {
    std::vector<const char*> frames;
    for (const ContentGameUiForm& f : ContentGameUiForms())
      if (std::strcmp(f.name, form) == 0) frames = f.frames;
    return LayOut(form, frames, width, height);
  }
  // Lays out the form's `frames` over the whole screen.
  std::map<std::string, GmHudBox> LayOut(const char* form, const std::vector<const char*>& frames, uint32_t width,
                                         uint32_t height) {
    ScreenSize(width, height);
    const FrId host = Create(0, 0);
    FrSetRect(host, Vec2{0, 0}, FrGetScreenSize());
    std::map<std::string, FrId> children;
    for (const char* frame : frames) {
      const FrId child = FrCreate(host, 0, 0, Proc(1), 0, GmContentTestWide(frame).c_str());
      // As the view applies a saved placement left at its default: the form places it.
      const FrPlacement byForm{FR_ANCHOR_FORM, 0, 0, 0, 0};
      FrSetPlacement(child, &byForm);
      children[frame] = child;
    }
    EXPECT_NE(FrApplyForm(host, GmContentTestWide(form).c_str()), 0u);
    FrLayoutPass();
    std::map<std::string, GmHudBox> boxes;
    for (const auto& [name, id] : children) {
      const FrRect& r = FrFromId(id)->rect.outer;
      boxes[name] = {r.x0, float(height) - r.y1, r.x1, float(height) - r.y0};
    }
    FrDestroy(host);
    return boxes;
  }
};

TEST_F(GmViewContentTest, EveryFormLoadsQuietlyAndBindsItsNamedFrames) {
  EXPECT_EQ(LoadForms(), std::vector<std::string>{});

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

// Opening any window applies the dialog form: the windows that a form of
// their own placed (the trade window and the inventory beside it, the vendor)
// keep their place and size, as "All bags" opened during a trade once shrank
// the trade window.
TEST_F(GmViewContentTest, WindowsOfTheirOwnFormsKeepTheirPlaceWhenAnotherOpens) {
  ASSERT_EQ(LoadForms(), std::vector<std::string>{});
  const struct {
    const char* form;
    const char* window;
  } rows[] = {{"GmView-Trade", "DlgTrade"}, {"GmView-Trade", "Inventory"}, {"GmView-Vendor", "Vendor"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.form) + " " + row.window);
    ScreenSize(1280, 1024);
    const FrId host = Create(0, 0);
    FrSetRect(host, Vec2{0, 0}, FrGetScreenSize());
    const FrId child = FrCreate(host, 0, 0, Proc(1), 0, GmContentTestWide(row.window).c_str());
    const FrPlacement byForm{FR_ANCHOR_FORM, 0, 0, 0, 0};
    FrSetPlacement(child, &byForm);
    ASSERT_NE(FrApplyForm(host, GmContentTestWide(row.form).c_str()), 0u);
    FrLayoutPass();
    const FrRect own = FrFromId(child)->rect.outer;
    ASSERT_NE(FrApplyForm(host, u"GmView-Dialog"), 0u);
    FrLayoutPass();
    const FrRect after = FrFromId(child)->rect.outer;
    EXPECT_TRUE(own.x0 == after.x0 && own.y0 == after.y0 && own.x1 == after.x1 && own.y1 == after.y1)
        << own.x0 << "," << own.y0 << " " << own.x1 << "," << own.y1 << " became " << after.x0 << "," << after.y0
        << " " << after.x1 << "," << after.y1;
    FrDestroy(host);
  }
}

// The HUD on any screen from the design size up: each frame where a player
// looks for it, none covering another.
TEST_F(GmViewContentTest, HudFramesSitInTheirCornersOnEveryScreen) {
  ASSERT_EQ(LoadForms(), std::vector<std::string>{});
  struct Screen {
    uint32_t width, height;
  };
  for (const char* form : {"GmView", "GmView-Windowed", "GmView-FullScreen"})
    for (const Screen s : {Screen{1024, 768}, Screen{1280, 1024}, Screen{1920, 1080}}) {
      SCOPED_TRACE(std::string(form) + " " + std::to_string(s.width) + "x" + std::to_string(s.height));
      const float W = float(s.width), H = float(s.height);
      std::map<std::string, GmHudBox> b = LayOut(form, s.width, s.height);
      // Own bars top left and lying flat: a bar taller than wide turns its numbers.
      for (const char* bar : {"StatHealth", "StatEnergy"}) {
        EXPECT_EQ(b[bar].left, 8) << bar;
        EXPECT_LT(b[bar].top, 60) << bar;
        EXPECT_GT(b[bar].Width(), 8 * b[bar].Height()) << bar;
      }
      EXPECT_NEAR(b["Target"].CentreX(), W / 2, 1);
      EXPECT_EQ(b["Target"].top, 8);
      // The compass top right, a square with its flag strip above.
      EXPECT_EQ(b["Compass"].right, W - 8);
      EXPECT_EQ(b["Compass"].top, 8);
      EXPECT_NEAR(b["Compass"].Height() / b["Compass"].Width(), 1.1f, 0.01f);
      // The skill bar one row of eight square slots, bottom centre; the
      // weapon sets (four slots overlapping by a quarter) right beside it.
      EXPECT_NEAR(b["SkillBar"].CentreX(), W / 2, 1);
      EXPECT_EQ(b["SkillBar"].bottom, H - 8);
      EXPECT_EQ(b["SkillBar"].Width(), 8 * b["SkillBar"].Height());
      EXPECT_EQ(b["WeaponBar"].bottom, H - 8);
      EXPECT_EQ(b["WeaponBar"].Height(), b["SkillBar"].Height());
      EXPECT_EQ(b["WeaponBar"].Width(), 3.25f * b["WeaponBar"].Height());
      EXPECT_NEAR(b["WeaponBar"].left - b["SkillBar"].right, 8, 1);
      EXPECT_EQ(b["Chat"].left, 8);
      EXPECT_EQ(b["Chat"].bottom, H - 8);
      EXPECT_EQ(b["StartMenuBar"].right, W - 8);
      EXPECT_EQ(b["StartMenuBar"].bottom, H - 8);
      for (const auto& [name, box] : b) {
        if (GmHudFormOffHud(name.c_str())) continue;
        EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= W && box.bottom <= H) << name << " off screen";
        for (const auto& [other, o] : b)
          if (other > name && !GmHudFormOffHud(other.c_str()))
            EXPECT_FALSE(box.left < o.right && o.left < box.right && box.top < o.bottom && o.top < box.bottom)
                << name << " covers " << other;
      }
    }
}

// The book viewer takes the size its layout asks for, centred on the screen:
// a form of its own size left the page grid's cells in the middle of a
// dialog twice as wide and tall as the grid's.
TEST_F(GmViewContentTest, TheBookViewerTakesItsLayoutsSizeCentred) {
  ASSERT_EQ(LoadForms(), std::vector<std::string>{});
  const struct {
    const char* layout;
    float width, height;
  } layouts[] = {{"page grid", 262, 282}, {"picture", 400, 500}, {"turning book", 512, 450}, {"model", 512, 490}};
  for (const auto& [w, h] : {std::pair{1024u, 768u}, std::pair{1280u, 1024u}})
    for (const auto& l : layouts) {
      SCOPED_TRACE(std::string(l.layout) + " at " + std::to_string(w) + "x" + std::to_string(h));
      Script(1, 52, Prefer(l.width, l.height));
      const GmHudBox book = LayOut("GmView", {"Book"}, w, h)["Book"];
      EXPECT_EQ(book.Width(), l.width);
      EXPECT_EQ(book.Height(), l.height);
      EXPECT_NEAR(book.CentreX(), float(w) / 2, 1);
      EXPECT_NEAR((book.top + book.bottom) / 2, float(h) / 2, 1);
    }
}

// The store over the whole screen: its nav bar (Checkout, Cart, Leave at its
// right end) lies under the program's own window buttons, which the root's
// form puts in the top right corner, so that every button of the bar is whole
// to the pointer.
TEST_F(GmViewContentTest, TheStoresNavBarLiesUnderTheProgramsWindowButtons) {
  ASSERT_EQ(LoadForms(), std::vector<std::string>{});
  for (const auto& [w, h] : {std::pair{1024u, 768u}, std::pair{1280u, 1024u}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::map<std::string, GmHudBox> root = LayOut("UiRoot", {"BtnMin", "BtnRestore", "BtnExit"}, w, h);
    std::map<std::string, GmHudBox> store = LayOut("Store-Base", {"NavBar", "TopBar", "Logo", "StartPage"}, w, h);
    for (const auto& [name, button] : root) {
      EXPECT_GT(button.Width(), 0) << name;
      EXPECT_GE(store["NavBar"].top, button.bottom) << name;
    }
    EXPECT_GE(store["TopBar"].top, store["NavBar"].bottom);
    EXPECT_GE(store["StartPage"].top, store["Logo"].bottom) << "the page's header under the logo";
  }
}

}  // namespace
