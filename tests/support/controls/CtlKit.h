#pragma once
// The fixture of control tests: the frame text kit (test font: advance 10,
// line height 20, one unit per pixel, text style 0 in opaque white) with
// string files of language 0 in an in-memory archive, and controls created
// under a spy. Encoded(id) is the encoded string of a string id; its display
// text arrives when the file does (Arrive), and at once afterwards.
// Spied(...) creates a control with the kit's procedure kSpy on top of it:
// the spy logs every message (Messages, calls) and passes it on; a test
// scripts it otherwise after the first Spied, or before it for the numbers it
// puts in spyOwn. One control class per test.
//
//   class MyTest : public CtlKit {};
//   TEST_F(MyTest, X) {
//     UseStrings({u"OK", u"Cancel"});
//     FrId f = Spied(CtlTextProc, 0, 0, uintptr_t(Encoded(1)));
//     Arrive();  // the text control shows "Cancel"
//   }
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/TextStringFiles.h"
#include "support/controls/CtlStringFiles.h"
#include "support/frame/FrTextKit.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <vector>

class CtlKit : public FrTextKit {
 protected:
  void SetUp() override {
    m_strings.Open();
    FrTextKit::SetUp();
    UseTestFont(0, 0, 0, 20);
    PrepareSlots(1);
    Style(0, 0);
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
  }
  void TearDown() override {
    FrTextKit::TearDown();
    m_strings.Close();
  }

  // The strings of ids 0, 1, ...; their file is not there until Arrive.
  void UseStrings(const std::vector<std::u16string>& texts) { m_strings.Use(texts); }
  // The strings of a further language, there at once (TextSetLanguage makes it current).
  void UseLanguageStrings(uint32_t language, const std::vector<std::u16string>& texts) {
    m_strings.UseLanguage(language, texts);
  }
  // The encoded string of a string id, kept for the test's life.
  const wchar* Encoded(uint32_t id) { return m_strings.Encoded(id); }
  // The string file arrives: pending decodes deliver their texts.
  void Arrive() { m_strings.Arrive(); }
  // The in-memory archive the strings live in (other files may join them).
  MemArchive& Archive() { return m_strings.Archive(); }

  static constexpr uint32_t kSpy = kProcs - 1;
  std::set<uint32_t> spyOwn;  // messages the test scripts for the spy itself

  // A control of class `control` under `parent` (0: the root) with the spy on
  // top, placed at `rect` (x, y, width, height) and drawn.
  FrId Spied(FrProc control, FrId parent, uint32_t style, uintptr_t datum, FrRect rect = {0, 0, 200, 100},
             int32_t childId = 0) {
    Script(kSpy, FR_MSG_CLASS_QUERY, [control](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      CtlClassSetBase(p1, control);
      return 0u;
    });
    for (uint32_t m = 1; m < 128 && !m_spyReady; ++m)
      if (m != FR_MSG_CLASS_QUERY && m != FR_MSG_ATTACH && m != FR_MSG_DETACH && !spyOwn.count(m))
        Script(kSpy, m, CallNext());
    m_spyReady = true;
    const FrId f = FrCreate(parent, style, childId, Proc(kSpy), datum, u"spied");
    FrSetRect(f, {rect.x0, rect.y0}, {rect.x1, rect.y1});
    FrSetTransparent(f, 0);
    return f;
  }
  // How many times the frame's top handler got the message.
  uint32_t Count(FrId frame, uint32_t msg) const {
    uint32_t n = 0;
    for (uint32_t m : Messages(frame)) n += m == msg;
    return n;
  }
  // The box of the models of one content layer (x0 > x1 when there are none).
  static FrRect LayerBox(FrId frame, uint32_t layer) {
    FrRect r = {1e9f, 1e9f, -1e9f, -1e9f};
    for (HGrModel m : LayerModels(frame, layer)) {
      for (const FrKitVertex& v : ModelVertices(m)) {
        r.x0 = std::min(r.x0, v.x), r.y0 = std::min(r.y0, v.y);
        r.x1 = std::max(r.x1, v.x), r.y1 = std::max(r.y1, v.y);
      }
    }
    return r;
  }
  // Whether a model of the layer has a texel of the colour (glyph textures
  // keep 4 bits a channel).
  static bool HasTexel(FrId frame, uint32_t layer, uint32_t argb) {
    for (HGrModel m : LayerModels(frame, layer)) {
      uint32_t w = 0, h = 0;
      for (uint32_t t : ModelTexels(m, &w, &h)) {
        bool near = true;
        for (int shift = 0; shift < 32; shift += 8)
          near = near && std::abs(int(t >> shift & 0xFF) - int(argb >> shift & 0xFF)) <= 8;
        if (near) return true;
      }
    }
    return false;
  }

  // A parent of the screen's size (scripted procedure 0) that keeps its
  // children's own notifications (codes 6 and up) in `notices`.
  struct Notice {
    FrId frame;
    uint32_t code, value, data;
    bool operator==(const Notice&) const = default;
  };
  FrId WatchingParent() {
    const FrId parent = Create(0, 0);
    FrSetRect(parent, {0, 0}, {1200, 900});
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (rec->code >= FR_NOTIFY_FIRST_PROGRAM)
        notices.push_back({rec->frameId, rec->code, uint32_t(rec->p1), uint32_t(rec->p2)});
      return 0u;
    });
    return parent;
  }
  std::vector<Notice> notices;

  // A mouse event at a point of the screen (1200 x 900, y up); `buttons`
  // held after it; flags OS_INPUT_DOUBLE_CLICK for a double click.
  void MouseAt(uint32_t type, float x, float y, uint32_t buttons, uint32_t flags = 0) {
    MouseEvent(type, EvtMouseData{type == EVT_MOUSE_MOVE ? 5u : 0u, flags, x / 1200, y / 900, buttons, 0});
  }

  static std::u16string Str(const Array<wchar>& s) {
    return s.IsEmpty() ? std::u16string() : std::u16string(s.Data());
  }

 private:
  CtlStringFiles m_strings;
  bool m_spyReady = false;
};
