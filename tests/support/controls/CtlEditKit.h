#pragma once
// The fixture of the edit control tests: the frame text kit with the
// fixed-advance test font (advance 10, line height 20), a parent frame that
// records the edit's notifications, a skin procedure above the edit that
// records the text it is asked to draw, and keys, characters and the mouse
// sent through the event system. The clipboard is put back afterwards.
//
//   class MyTest : public CtlEditKit {};
//   TEST_F(MyTest, X) {
//     FrId e = Edit(0, 200);  // style 0, 200 units of content, focused
//     Type(u"ab");
//     EXPECT_EQ(Text(e), u"ab");
//   }
#include "Engine/Controls/CtlEditInternal.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Os/OsClipboardApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/frame/FrTextKit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

class CtlEditKit : public FrTextKit {
 protected:
  static constexpr float kLeft = 10, kBottom = 10;  // the edit's place in its parent
  static constexpr float kMargin = 4;               // the edit's margins
  static constexpr uint32_t kAlt = 1, kCtrl = 2, kShift = 4;
  static constexpr uint32_t kKeyC = OS_KEY_A + 2, kKeyV = OS_KEY_A + 21, kKeyX = OS_KEY_A + 23;

  void SetUp() override {
    FrTextKit::SetUp();
    UseTestFont(0, 0, 0, 20);
    PrepareSlots(1);
    StrCharArrayW saved;
    ClipboardGetText(UINT32_MAX, &saved);
    m_clipboard.assign(saved.Data(), saved.Count() - 1);
    parent = Create(0, 0);
    FrSetRect(parent, {0, 0}, {1200, 900});
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const uint32_t code = reinterpret_cast<const FrNotifyRec*>(p1)->code;
      if (code >= FR_NOTIFY_FIRST_PROGRAM) notes.push_back(code);
      return 0u;
    }, parent);
    s_self = this;
  }
  void TearDown() override {
    s_self = nullptr;
    ClipboardSetText(m_clipboard.c_str());
    FrTextKit::TearDown();
  }

  // An edit of `width` x 20 units of content under the parent, drawn once and
  // (unless `focus` is false) focused; the skin procedure sits above it.
  FrId Edit(uint32_t style = 0, float width = 200, bool focus = true, float height = 20) {
    const FrId e = FrCreate(parent, style, 1, CtlEditProc, 0, u"edit");
    FrAddHandler(e, Skin, 0);
    FrSetRect(e, {kLeft, kBottom}, {width + 2 * kMargin, height + 2 * kMargin});
    Frame();
    if (focus) FrSetFocus(e);
    Frame();
    notes.clear();
    return e;
  }
  // The edit's object.
  static CEdit* Obj(FrId e) {
    for (const FrHandlerEntry& h : FrStackFromId(e)->entries)
      if (h.proc == CtlEditProc) return reinterpret_cast<CEdit*>(h.userData);
    return nullptr;
  }
  static std::u16string Text(FrId e) {
    std::vector<wchar> buffer(CtlEditGetTextLength(e) + 2);
    CtlEditGetText(e, uint32_t(buffer.size()), buffer.data());
    return buffer.data();
  }
  // The stored text, as it is (unlike Text, which reads through message 71).
  static std::u16string Stored(FrId e) { return Obj(e)->text.Data(); }
  static std::pair<uint32_t, uint32_t> Sel(FrId e) { return {Obj(e)->caret, Obj(e)->anchor}; }

  // Each character comes with a key held, as the framework hands characters
  // only to a frame that took the key.
  void Type(const std::u16string& s) {
    for (char16_t c : s) {
      Event(EVT_KEY_DOWN, {OS_KEY_OTHER, 0, 0});
      Event(EVT_CHAR, {c, 0, 0});
      Event(EVT_KEY_UP, {OS_KEY_OTHER, 0, 0});
    }
  }
  void Down(uint32_t key, uint32_t mods = 0) {
    Event(EVT_KEY_DOWN, {key, 0, mods});
    Event(EVT_KEY_UP, {key, 0, mods});
  }
  // Mouse events at a point of the edit's content (x from the left of the
  // content, y from its bottom).
  void Mouse(uint32_t type, uint32_t value, float x, float y, uint32_t buttons, uint32_t flags = 0,
             uint32_t mods = 0) {
    const Vec2 screen = FrGetScreenSize();
    const EvtMouseData d = {value, flags, (kLeft + kMargin + x) / screen.x, (kBottom + kMargin + y) / screen.y,
                            buttons, mods};
    MouseEvent(type, d);
  }
  void Press(float x, float y = 10, uint32_t flags = 0, uint32_t mods = 0) {
    Mouse(EVT_MOUSE_DOWN, 0, x, y, 1, flags, mods);
  }
  void Release(float x, float y = 10) { Mouse(EVT_MOUSE_UP, 0, x, y, 0); }
  void Click(float x, float y = 10, uint32_t flags = 0, uint32_t mods = 0) {
    Press(x, y, flags, mods);
    Release(x, y);
  }

  static std::u16string Clipboard() {
    StrCharArrayW out;
    ClipboardGetText(UINT32_MAX, &out);
    return out.Data();
  }

  // A solid quad of a content layer: its corners and its colour.
  struct Quad {
    float x0, y0, x1, y1;
    uint32_t argb;
  };

  static std::vector<Quad> Quads(FrId frame, uint32_t layer) {
    std::vector<Quad> out;
    for (HGrModel m : LayerModels(frame, layer)) {
      Quad q = {INFINITY, INFINITY, -INFINITY, -INFINITY, 0};
      for (const FrKitVertex& v : ModelVertices(m)) {
        q.x0 = std::min(q.x0, v.x), q.y0 = std::min(q.y0, v.y);
        q.x1 = std::max(q.x1, v.x), q.y1 = std::max(q.y1, v.y);
      }
      uint32_t w = 0, h = 0;
      const std::vector<uint32_t> texels = ModelTexels(m, &w, &h);
      q.argb = texels.empty() ? 0 : texels[0];
      out.push_back(q);
    }
    return out;
  }

  // The colours come back through block compression: each channel within 3.
  static bool Near(uint32_t a, uint32_t b) {
    for (uint32_t shift = 0; shift < 32; shift += 8)
      if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 3) return false;
    return true;
  }

  static void ExpectQuad(const Quad& q, float x0, float y0, float x1, float y1, uint32_t argb, const char* what) {
    EXPECT_FLOAT_EQ(q.x0, x0) << what;
    EXPECT_FLOAT_EQ(q.y0, y0) << what;
    EXPECT_FLOAT_EQ(q.x1, x1) << what;
    EXPECT_FLOAT_EQ(q.y1, y1) << what;
    EXPECT_TRUE(Near(q.argb, argb)) << what << std::hex << ": " << q.argb << " for " << argb;
  }

  FrId parent = 0;
  std::vector<uint32_t> notes;          // the edit's notification codes the parent received
  std::vector<std::u16string> drawn;    // texts of the edit's draw requests
  std::vector<FrRect> drawnRects;
  std::vector<uint32_t> drawnFlags;

 private:
  // A skin above the edit: records what the edit asks to draw as text, and
  // passes every message on.
  static uint32_t Skin(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == CTL_EDIT_MSG_DRAW_TEXT && s_self) {
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      s_self->drawn.push_back(rec->length == UINT32_MAX ? std::u16string(rec->text)
                                                        : std::u16string(rec->text, rec->length));
      s_self->drawnRects.push_back({rec->rect[0], rec->rect[1], rec->rect[2], rec->rect[3]});
      s_self->drawnFlags.push_back(rec->layoutFlags);
    }
    return FrCallNextProc(msg, p1, p2);
  }
  static inline CtlEditKit* s_self = nullptr;
  std::u16string m_clipboard;
};
