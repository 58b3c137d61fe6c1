// Forms: form files (design sizes, controls, anchors, the log lines of bad
// files), the anchored geometry the placement part asks for, and binding
// forms to children by child id and by name.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrTextKit.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Two different names with the same case-insensitive hash, found once.
const std::pair<std::string, std::string>& Collision() {
  static const std::pair<std::string, std::string> pair = [] {
    std::unordered_map<uint32_t, std::string> seen;
    for (uint32_t i = 0;; ++i) {
      std::string name = "N" + std::to_string(i);
      auto [at, fresh] = seen.emplace(StrHashIW(U16(name).c_str()), name);
      if (!fresh) return std::make_pair(at->second, name);
    }
  }();
  return pair;
}

class FrFormTest : public FrTextKit {
 protected:
  void SetUp() override {
    FrTextKit::SetUp();
    FrRectSetScreenMetrics(1200, 900, 1);  // one unit per pixel
    FrLayoutPass();
    char tmpl[] = "/tmp/xq-form-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    m_dir = tmpl;
    TakeLog();
  }
  void TearDown() override {
    for (const std::string& p : m_paths) std::remove(p.c_str());
    rmdir(m_dir.c_str());
    FrTextKit::TearDown();
  }

  // A profile file of `text` (UTF-16 with its byte-order mark); its path.
  std::u16string WriteForm(const char* name, const std::string& text) {
    std::string path = m_dir + "/" + name;
    std::string bytes = "\xFF\xFE";
    for (char c : text) bytes += c, bytes += '\0';
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    if (f) fwrite(bytes.data(), 1, bytes.size(), f), fclose(f);
    m_paths.push_back(path);
    return U16(path);
  }

  static const FrForm* Form(const char* name) { return FrFormFind(StrHashIW(U16(name).c_str())); }
  static const FrFormItem* Item(const FrForm* form, const char* control) {
    uint32_t key = StrHashIW(U16(control).c_str());
    for (uint32_t i = form->first; i < uint32_t(form->first) + form->count; ++i)
      if (FrFormItems()[i].itemKey == key) return &FrFormItems()[i];
    return nullptr;
  }

  FrId Named(FrId parent, const char16_t* name) { return FrCreate(parent, 0, 0, Proc(0), 0, name); }

  std::string m_dir;
  std::vector<std::string> m_paths;
};

struct ItemFields {
  uint32_t flags;
  int16_t x, y;
  uint16_t width, height, minWidth, minHeight;
  bool operator==(const ItemFields&) const = default;
};
std::ostream& operator<<(std::ostream& os, const ItemFields& f) {
  return os << "{" << std::hex << f.flags << std::dec << ", " << f.x << ", " << f.y << ", " << f.width << ", "
            << f.height << ", " << f.minWidth << ", " << f.minHeight << "}";
}

TEST_F(FrFormTest, FilesGiveDesignSizesAndControlsCutToTheirFieldWidths) {
  FrLoadFormFile(WriteForm("a.ini",
                           "[Main]\r\nDefSize=800,600\r\n"
                           "Ok=10,-20,100,30,lrT,5,6\r\n"
                           "Plain=1,2,3,4\r\n"
                           "Big=70000,-40000,65537,1,Bx?s\r\n"
                           "Empty=\r\n"
                           "[Other]\r\ndefsize=70001,5\r\nOnly=,,,,RB\r\n")
                     .c_str());
  EXPECT_EQ(TakeLog(), std::vector<std::string>{}) << "every control has the design size it needs";
  const FrForm* main = Form("MAIN");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->defWidth, 800);
  EXPECT_EQ(main->defHeight, 600);
  ASSERT_EQ(main->count, 4);
  struct Case {
    const char* control;
    ItemFields want;
  } cases[] = {
      {"ok", {FR_FORM_LEFT | FR_FORM_RIGHT | FR_FORM_TOP, 10, -20, 100, 30, 5, 6}},
      {"Plain", {0, 1, 2, 3, 4, 0, 0}},
      {"Big", {FR_FORM_BOTTOM | FR_FORM_SCREEN, int16_t(70000 - 65536), int16_t(-40000 + 65536), 1, 1, 0, 0}},
      {"Empty", {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const FrFormItem* item = Item(main, c.control);
    ASSERT_TRUE(item) << c.control;
    EXPECT_EQ(item->formKey, main->key) << c.control;
    EXPECT_EQ((ItemFields{item->flags, item->x, item->y, item->width, item->height, item->minWidth,
                          item->minHeight}),
              c.want)
        << c.control;
  }
  const FrForm* other = Form("other");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->defWidth, 70001 - 65536);
  EXPECT_EQ(other->defHeight, 5);
  EXPECT_EQ(other->first, main->first + main->count) << "items of one form are contiguous";
  EXPECT_EQ(Item(other, "Only")->flags, FR_FORM_RIGHT | FR_FORM_BOTTOM);
}

TEST_F(FrFormTest, FormsOfSeveralFilesAndTablesAreAllFound) {
  std::string a, b;
  for (uint32_t i = 0; i < 40; ++i) (i % 2 ? a : b) += "[F" + std::to_string(i) + "]\r\nDefSize=" + std::to_string(i + 1) + ",1\r\n";
  FrLoadFormFile(WriteForm("a.ini", a).c_str());
  const uint32_t table[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  FrRegisterForm(u"F40", {41, 1}, 1, table);
  FrLoadFormFile(WriteForm("b.ini", b).c_str());
  for (uint32_t i = 0; i <= 40; ++i) {
    const FrForm* form = Form(("f" + std::to_string(i)).c_str());
    ASSERT_TRUE(form) << i;
    EXPECT_EQ(form->defWidth, i + 1);
  }
}

TEST_F(FrFormTest, ControlsThatFollowAnUnsizedDesignAreLoggedAndKept) {
  FrLoadFormFile(WriteForm("a.ini",
                           "[NoSize]\r\nCentred=1,2,3,4\r\nCorner=1,2,3,4,tl\r\nOnScreen=1,2,3,4,S\r\n"
                           "Wide=1,2,3,4,LRT\r\n")
                     .c_str());
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                           "Control 'Centred' in form 'NoSize' requires a non-zero 'DefSize' width value",
                           "Control 'Centred' in form 'NoSize' requires a non-zero 'DefSize' height value",
                           "Control 'Wide' in form 'NoSize' requires a non-zero 'DefSize' width value",
                       }));
  ASSERT_TRUE(Form("NoSize"));
  EXPECT_EQ(Form("NoSize")->count, 4) << "logged controls are registered all the same";
}

TEST_F(FrFormTest, NamesThatHashAlikeKeepTheFirst) {
  const auto& [a, b] = Collision();
  ASSERT_NE(a, b);
  // Two sections in one file, and a control pair in one section.
  FrLoadFormFile(WriteForm("one.ini", "[" + a + "]\r\nDefSize=10,10\r\n" + a + "=1\r\nX=1\r\n" + b + "=2\r\n[" + b +
                                          "]\r\nDefSize=20,20\r\nY=1\r\n")
                     .c_str());
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                           "Frame: Control key '" + b + "' in form '" + a +
                               "' hashes to the same value as another key in the same section.",
                           "Frame: Form '" + b + "' hashes to same value as an existing form.",
                       }));
  const FrForm* form = Form(a.c_str());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->defWidth, 10);
  EXPECT_EQ(form->count, 2);
  EXPECT_EQ(Item(form, a.c_str())->x, 1) << "the first of the pair stays";
  EXPECT_EQ(FrFormItems().Count(), 2u) << "the skipped section adds no items";

  // From another file, and from a compiled table.
  FrLoadFormFile(WriteForm("two.ini", "[" + b + "]\r\nDefSize=30,30\r\nZ=1\r\n").c_str());
  EXPECT_EQ(TakeLog(),
            std::vector<std::string>{"Frame: Form '" + b + "' hashes to same value as an existing form."});
  const uint32_t table[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  FrRegisterForm(U16(b).c_str(), {40, 40}, 1, table);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{}) << "a compiled form that exists is kept silently";
  EXPECT_EQ(Form(a.c_str())->defWidth, 10);
  EXPECT_EQ(FrFormItems().Count(), 2u);
}

TEST_F(FrFormTest, ControlsPastWhatAFormCanIndexAreLoggedAndSkipped) {
  std::string text = "[Big]\r\nDefSize=1,1\r\n";
  for (uint32_t i = 0; i < FR_FORM_MAX_ITEMS + 2; ++i) text += "K" + std::to_string(i) + "=1\r\n";
  text += "[After]\r\nDefSize=1,1\r\nLast=2\r\n";
  FrLoadFormFile(WriteForm("big.ini", text).c_str());
  const std::string max = std::to_string(FR_FORM_MAX_ITEMS);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                           "Frame: Control 'K" + max + "' in form 'Big' is past the limit of form controls.",
                           "Frame: Control 'K" + std::to_string(FR_FORM_MAX_ITEMS + 1) +
                               "' in form 'Big' is past the limit of form controls.",
                           "Frame: Control 'Last' in form 'After' is past the limit of form controls.",
                       }));
  EXPECT_EQ(Form("Big")->count, FR_FORM_MAX_ITEMS);
  ASSERT_TRUE(Form("After"));
  EXPECT_EQ(Form("After")->count, 0);
  EXPECT_EQ(FrFormItems().Count(), FR_FORM_MAX_ITEMS);
}

TEST_F(FrFormTest, FilesThatCannotBeReadAreLoggedByPathOrArchiveId) {
  FrLoadFormFile(U16(m_dir + "/missing.ini").c_str());
  wchar encoded[FILE_NAME_CHARS];
  FileIdToName(0x1234, encoded);
  FrLoadFormFile(encoded);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Frame: Failed to load form file " + m_dir + "/missing.ini",
                                                 "Frame: Failed to load form file 0x001234"}));
  EXPECT_XQ_ASSERT(FrLoadFormFile(nullptr), "null");
}

TEST_F(FrFormTest, GeometryFollowsTheAnchors) {
  struct Case {
    const char* what;
    uint32_t flags;
    int16_t x, y;
    uint16_t width, height;
    Vec2 parent, own, topLeft;
    Vec2 wantSize, wantPos;
  } cases[] = {
      {"L and R stretch with a wider parent", FR_FORM_LEFT | FR_FORM_RIGHT | FR_FORM_TOP, 50, 10, 100, 30,
       {1000, 600}, {300, 30}, {0, 0}, {300, 30}, {50, 10}},
      {"and keep 1 in a narrower one", FR_FORM_LEFT | FR_FORM_RIGHT | FR_FORM_TOP, 50, 10, 100, 30, {600, 600},
       {1, 30}, {0, 0}, {1, 30}, {50, 10}},
      {"T and B stretch", FR_FORM_TOP | FR_FORM_BOTTOM | FR_FORM_LEFT, 0, 0, 10, 100, {800, 500}, {10, 1},
       {0, 0}, {10, 1}, {0, 0}},
      {"a size of 0 stays for the control", FR_FORM_LEFT | FR_FORM_RIGHT | FR_FORM_TOP | FR_FORM_BOTTOM, 0, 0, 0,
       0, {1000, 700}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
      {"R and B keep the right and bottom margins", FR_FORM_RIGHT | FR_FORM_BOTTOM, 700, 500, 50, 40,
       {1000, 700}, {50, 40}, {0, 0}, {50, 40}, {900, 600}},
      {"R and B with a control that chose its own size", FR_FORM_RIGHT | FR_FORM_BOTTOM, 700, 500, 50, 40,
       {1000, 700}, {70, 60}, {0, 0}, {50, 40}, {880, 580}},
      {"no anchors centre, halves rounded down", 0, 101, 51, 11, 21, {1001, 701}, {7, 9}, {0, 0}, {11, 21},
       {203, 107}},
      {"S places from the screen's corner", FR_FORM_SCREEN | FR_FORM_LEFT | FR_FORM_TOP, 10, 20, 5, 5,
       {100, 100}, {5, 5}, {300, 100}, {5, 5}, {-290, -80}},
      {"S follows the screen's size", FR_FORM_SCREEN | FR_FORM_RIGHT | FR_FORM_LEFT | FR_FORM_BOTTOM, 0, 580, 100,
       20, {100, 100}, {500, 20}, {0, 0}, {500, 20}, {0, 880}},
  };
  FrId parent = Create(0, 0);
  FrId child = Create(parent, 0, 0, 0, 1);
  uint32_t index = 0;
  for (const Case& c : cases) {
    std::u16string name = u"G" + U16(std::to_string(index++));
    const uint32_t table[8] = {1, uint32_t(c.x), uint32_t(c.y), c.width, c.height, c.flags, 3, 4};
    ASSERT_GT(FrApplyFormData(parent, name.c_str(), {800, 600}, 1, table), 0u) << c.what;
    const FrameRec* rec = FrGetRecord(child);
    Vec2 size = FrFormItemSize(rec, c.parent);
    Vec2 pos = FrFormItemPos(rec, c.topLeft, c.parent, c.own);
    EXPECT_EQ(std::make_pair(size.x, size.y), std::make_pair(c.wantSize.x, c.wantSize.y)) << c.what;
    EXPECT_EQ(std::make_pair(pos.x, pos.y), std::make_pair(c.wantPos.x, c.wantPos.y)) << c.what;
    Vec2 min = FrFormMinSize(rec);
    EXPECT_EQ(std::make_pair(min.x, min.y), std::make_pair(3.0f, 4.0f)) << c.what;
    Vec2 def = FrFormDefaultSize(FrGetRecord(parent));
    EXPECT_EQ(std::make_pair(def.x, def.y), std::make_pair(800.0f, 600.0f)) << c.what;
  }
  const FrameRec* unbound = FrGetRecord(Create(0, 0));
  EXPECT_EQ(FrFormItemSize(unbound, {100, 100}).x, 0);
  EXPECT_EQ(FrFormDefaultSize(unbound).x, 0);
  EXPECT_EQ(FrFormMinSize(unbound).y, 0);
}

TEST_F(FrFormTest, BindingFindsChildrenByNameOrIdWhenTheFormIsApplied) {
  FrLoadFormFile(WriteForm("a.ini", "[Dialog]\r\nDefSize=400,300\r\nOk=1,2,3,4,LT\r\nLater=5,6,7,8,LT\r\n").c_str());
  const uint32_t table[8] = {7, 0, 0, 10, 10, FR_FORM_LEFT | FR_FORM_TOP, 0, 0};
  FrRegisterForm(u"ById", {100, 100}, 1, table);
  FrId parent = Create(0, 0);
  FrId ok = Named(parent, u"OK");
  FrId byId = Create(parent, 0, 0, 0, 7);

  EXPECT_EQ(FrApplyForm(parent, u"NoSuchForm"), 0u);
  EXPECT_EQ(FrGetRecord(parent)->form.key, -1) << "an unknown name changes nothing";
  EXPECT_EQ(FrGetRecord(ok)->form.item, -1);

  const FrForm* dialog = Form("Dialog");
  EXPECT_EQ(FrApplyForm(parent, u"dialog"), uint32_t(dialog->first) + dialog->count);
  EXPECT_EQ(FrGetRecord(parent)->form.key, int32_t(dialog->key));
  EXPECT_EQ(FrFormItems()[uint32_t(FrGetRecord(ok)->form.item)].x, 1);
  EXPECT_EQ(FrGetRecord(byId)->form.item, -1) << "a name form does not bind by child id";

  FrId later = Named(parent, u"Later");
  EXPECT_EQ(FrGetRecord(later)->form.item, -1) << "a child created after the bind waits for the next";
  FrApplyForm(parent, u"Dialog");
  EXPECT_EQ(FrFormItems()[uint32_t(FrGetRecord(later)->form.item)].x, 5);

  FrApplyForm(parent, u"ById");
  EXPECT_EQ(FrFormItems()[uint32_t(FrGetRecord(byId)->form.item)].width, 10);
  EXPECT_EQ(FrFormItems()[uint32_t(FrGetRecord(ok)->form.item)].x, 1) << "a bound child stays bound";
  EXPECT_XQ_ASSERT(FrApplyForm(parent, nullptr), "null");
  EXPECT_XQ_ASSERT(FrApplyFormData(parent, u"X", {1, 1}, 0, table), "without");
}

TEST_F(FrFormTest, ABoundChildIsPlacedByItsFormInTheLayoutPass) {
  const uint32_t table[] = {
      1, 10,  20, 100, 30, FR_FORM_LEFT | FR_FORM_TOP, 0, 0,  // top-left corner
      2, 700, 500, 50, 40, FR_FORM_RIGHT | FR_FORM_BOTTOM, 0, 0,
      3, 0,   0,  0,  0,  FR_FORM_LEFT | FR_FORM_TOP, 60, 70,  // its own wish, raised to the minimum
  };
  FrId parent = Create(0, 0);
  FrSetRect(parent, {100, 100}, {1000, 700});
  FrId a = Create(parent, 0, 0, 0, 1), b = Create(parent, 0, 0, 0, 2), c = Create(parent, 1, 0, 0, 3);
  Script(1, FR_MSG_PREFERRED_SIZE, Prefer(5, 80));
  FrApplyFormData(parent, u"Placed", {800, 600}, 3, table);
  FrLayoutPass();
  struct Want {
    FrId frame;
    Vec2 pos, size;
  } wants[] = {{a, {10, 650}, {100, 30}}, {b, {900, 60}, {50, 40}}, {c, {0, 620}, {60, 80}}};
  for (const Want& w : wants) {
    Vec2 pos, size;
    FrGetGeometry(w.frame, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(std::make_tuple(pos.x, pos.y, size.x, size.y), std::make_tuple(w.pos.x, w.pos.y, w.size.x, w.size.y))
        << w.frame;
  }
}

}  // namespace
