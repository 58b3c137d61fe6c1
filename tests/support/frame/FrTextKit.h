#pragma once
// The fixture of the frame text and font tests: the frame test kit with the
// font table and text styles emptied before and after each test, and a
// fixed-advance test font of range files: every glyph of 33-127,
// 0x3000-0x30FF and 0x4E00-0x4EFF is one box of the font's advance, a space
// (and any missing glyph) takes the same room, so every break and coordinate
// of a layout is exact.
//
//   class MyTest : public FrTextKit {};
//   TEST_F(MyTest, X) {
//     UseTestFont(0, 0, 0, 20);  // set 0, level 0, slot 0: advance 10, line height 20
//     ...
//   }
#include "Base/rtl/FileApi.h"
#include "Engine/Graphics/FntInternal.h"
#include "support/frame/FrKit.h"
#include "support/graphics/GlyphRecord.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

class FrTextKit : public FrKit {
 protected:
  void SetUp() override {
    FrFontTestReset();
    FrTextTestReset();
    FrKit::SetUp();
    ScreenSize(1200, 900);  // one unit per pixel; the root laid out at the next draw
  }
  void TearDown() override {
    FrTextTestReset();  // decodes a failed test left are cancelled while the text system is there
    FrKit::TearDown();
    FrFontTestReset();
    for (const std::string& path : m_files) std::remove(path.c_str());
  }

  // Registers the test font, line height `size` pixels and advance size / 2,
  // into the cell. Fonts resolved from the cell get the fixed advance at once.
  void UseTestFont(uint32_t set, uint32_t level, uint32_t slot, int32_t size, uint32_t flags = 0) {
    const uint32_t advance = uint32_t(size) / 2;
    const FrFontRange ranges[] = {{33, 128}, {0x3000, 0x3100}, {0x4E00, 0x4F00}};
    std::vector<std::u16string> names;
    for (const FrFontRange& r : ranges) names.push_back(RangeFile(r.end - r.first, advance, uint32_t(size)));
    const wchar* pointers[] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    const int32_t desc[2] = {int32_t(advance), size};
    FrFontRegister(set, level, slot, flags, desc, 3, pointers, ranges);
    m_fixed.push_back(uint32_t(size));
  }

  // The font of a slot as layout sees it: the fixed advance applied to a test
  // font (the renderer spaces letters and sizes spaces by the line height).
  struct Looked {
    HGrFont font;
    float size;
    uint32_t flags;
  };
  Looked Lookup(uint32_t slot) {
    Looked l = {};
    FrFontLookup(slot, &l.font, &l.size, &l.flags);
    FixAdvance(l.font);
    return l;
  }
  // Fixes the advance of every test font resolved for slots up to `slots`.
  void PrepareSlots(uint32_t slots) {
    for (uint32_t s = 0; s < slots; ++s) HandleClose(Lookup(s).font);
  }
  void FixAdvance(HGrFont font) {
    CIGrFont* f = GrFontFromHandle(font);
    for (uint32_t size : m_fixed) {
      if (f->metrics[1] == int32_t(size) && f->metrics[0] == int32_t(size / 2)) {
        f->desc.flags &= ~0x30u;  // keep these through the level passes
        f->desc.letterSpacing = 0;
        f->desc.spaceWidth = size / 2;
      }
    }
  }

  // A style of the slot, opaque white unless given.
  static void Style(uint32_t index, uint32_t slot, uint32_t flags = 0, uint32_t argb = 0xFFFFFFFF,
                    const wchar* name = nullptr) {
    const uint8_t bgra[4] = {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)};
    FrDefineTextStyle(index, slot, flags, bgra, name);
  }

 private:
  // A range file of `count` solid boxes `width` wide and `height` high.
  std::u16string RangeFile(uint32_t count, uint32_t width, uint32_t height) {
    GlyphBitmap box{0, width, height, std::vector<uint8_t>(width * height, 255)};
    const std::vector<uint8_t> bytes = GlyphEncodeRange(std::vector<GlyphBitmap>(count, box));
    char path[] = "/tmp/xq-frtext-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    m_files.push_back(path);
    return std::u16string(path, path + sizeof path - 1);
  }

  std::vector<std::string> m_files;
  std::vector<uint32_t> m_fixed;
};
