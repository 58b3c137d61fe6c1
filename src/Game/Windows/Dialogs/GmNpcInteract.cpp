// The NPC dialogue window: the speaker's name, a scroll view holding the
// dialogue body (its text, the answer buttons and the buttons made from the
// text's links) and, along the bottom, the buttons of kind-12 answers. The
// body sends the player's first choice to the game server and ignores every
// later one: the next step of the dialogue arrives as a new window.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Dialogs/GmDialogsInternal.h"
#include "Game/Windows/Dialogs/GmNpcMissionApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kGmNpcStyleName = 0x300, kGmNpcStyleView = 0x20300, kGmNpcStyleWinBtn = 0x20300;
constexpr uint32_t kGmNpcStyleBodyText = 0x4300, kGmNpcStyleButton = 0x300;
constexpr uint32_t kGmNpcTextStyleName = 8;
constexpr uint32_t kGmNpcSpanColour = 0xFFF0F0F0;
constexpr uint32_t kGmNpcMsgSpanColour = 77;
// Has the same number as GM_NPC_NOTIFY_CLOSE, so OnChildNotify must tell the two apart by child id
// before looking at the code.
constexpr uint32_t kGmNpcNotifyClick = 6;
constexpr float kGmNpcWinBtnMin = 100, kGmNpcWindowMinWidth = 272, kGmNpcViewMaxHeight = 350;
constexpr float kGmNpcColumnMax = 250, kGmNpcButtonGap = 4;
// The web pages the URL table holds.
constexpr uint32_t kGmNpcWebFirst = 1, kGmNpcWebLast = 51;

float GmNpcLineHeight(FrId frame) { return FrGetLineHeight(frame); }

// The speaker's name: a gadget's own or its type's, an agent's its
// character's. The gadget client asserts on an agent that is no gadget,
// and the server's value need not name one: such a speaker has no name.
const wchar* GmNpcSpeakerName(uint32_t speakerKind, uint32_t speaker) {
  if (speakerKind != 0) return ChCliGetAgentName(speaker);
  uint32_t kind = 0;
  void* record = nullptr;
  // The three tests run in order, so kind and record are read only after the lookup has succeeded.
  if (!AgGetAgentKindData(speaker, &kind, &record) || kind != GD_AGENT_KIND || !record) {
    LOG_AT(2, "NPCInteract (speaker %u): not a gadget; no name line", speaker);
    return nullptr;
  }
  return GdCliGetGadgetName(speaker);
}

// ---- Window ------------------------------------------------------------------------------------------

class GmNpcWindow : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return GmDlgClassBase(msg, p1, p2); }

  // Makes the optional name line and the scroll view, which creates the body from the same record.
  // The window buttons come later, one for each notice the body passes up.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GameEvtSpeakerTextRec*>(CtlCreationDatum(p));
    // The game view closes the window for an empty text instead of opening it.
    EDASSERTMSG(rec && rec->text && rec->text[0], "NPCInteract: created without a dialogue text");
    // Should the assert return, the window stays without children. Layout and sizing cope, as they
    // look each child up and skip those not found.
    if (!rec || !rec->text || !rec->text[0]) return;
    // A speaker of 0, or one whose viewed-agent flag is not set, is never looked up. The name
    // child is then not made and takes no height.
    const wchar* name =
        rec->speaker && AvViewedAgentFlag(rec->speaker) ? GmNpcSpeakerName(rec->speakerKind, rec->speaker) : nullptr;
    if (name) {
      const FrId text = FrCreate(frameId, kGmNpcStyleName, GM_NPC_CHILD_NAME, CtlTextProc, 0, u"TxtName");
      FrSetTextStyle(text, kGmNpcTextStyleName);
      if (name[0]) CtlTextSetText(text, TextEncodedOrLiteral(name));
    }
    // The view hands this pointer to the body, whose OnAttach casts it to GameEvtSpeakerTextRec
    // again; the two casts must stay the same.
    const CtlViewContentRec content{0, GmNpcBodyProc, reinterpret_cast<uintptr_t>(rec)};
    FrCreate(frameId, kGmNpcStyleView, GM_NPC_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content),
             u"ViewBody");
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    // The body sits inside the view, so its notices are recognised here by the view's child id.
    if (n->childId == GM_NPC_CHILD_VIEW) {
      if (n->code == GM_NPC_NOTIFY_CLOSE) {
        FrClose(frameId);
      } else if (n->code == GM_NPC_NOTIFY_WINDOW_BUTTON && n->p1) {
        AddWindowButton(*reinterpret_cast<const GmNpcAnswerRec*>(n->p1));
      }
      return;
    }
    if (n->childId == GM_NPC_CHILD_WINBTN && n->code == kGmNpcNotifyClick) {
      // The click goes back to the body, which alone knows the sender and whether a choice was
      // already sent. The value was stored on the button by AddWindowButton.
      const FrId view = FrGetChild(frameId, GM_NPC_CHILD_VIEW);
      if (const FrId body = view ? CtlViewGetContent(view) : 0)
        FrSendMsg(body, GM_NPC_MSG_SEND, FrGetAppValue(n->frameId), 0);
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float w = size[0], h = size[1], line = GmNpcLineHeight(frameId);
    float nameHeight = 0;
    if (const FrId name = FrGetChild(frameId, GM_NPC_CHILD_NAME)) {
      const Vec2 pref = FrGetPreferredSize(name, {w, 0});
      nameHeight = pref.y;
      FrSetRect(name, {0, h - pref.y}, {pref.x, pref.y});
    }
    float right = w, tallest = 0;
    ForEachWindowButton([&](FrId button) {
      const Vec2 pref = FrGetPreferredSize(button, {0, 0});
      const float bw = std::max(kGmNpcWinBtnMin, pref.x);
      // Buttons fill from the right edge to the left. In a width of 272, buttons of 100 and 130
      // start at 172 and 42.
      right -= bw;
      FrSetRect(button, {right, 0}, {bw, pref.y});
      tallest = std::max(tallest, pref.y);
    });
    if (const FrId view = FrGetChild(frameId, GM_NPC_CHILD_VIEW))
      FrSetRect(view, {0, tallest}, {w, std::max(0.0f, h - nameHeight - line - tallest)});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // Must add up the same parts as OnLayout, or the view gets more or less room than it asked for
    // here.
    float buttons = 0, tallest = 0;
    ForEachWindowButton([&](FrId button) {
      const Vec2 pref = FrGetPreferredSize(button, {0, 0});
      buttons += std::max(kGmNpcWinBtnMin, pref.x);
      tallest = std::max(tallest, pref.y);
    });
    // Grows with the buttons so that they fit in one row: three of 100 make the window 300 wide.
    // The available width is not consulted.
    const float w = std::max(kGmNpcWindowMinWidth, buttons);
    float nameHeight = 0, viewHeight = 0;
    if (const FrId name = FrGetChild(frameId, GM_NPC_CHILD_NAME)) nameHeight = FrGetPreferredSize(name, {w, 0}).y;
    // Beyond 350 the window stops growing and the dialogue scrolls inside the view.
    if (const FrId view = FrGetChild(frameId, GM_NPC_CHILD_VIEW))
      viewHeight = std::min(kGmNpcViewMaxHeight, FrGetPreferredSize(view, {w, kGmNpcViewMaxHeight}).y);
    *rec->answer = {w, tallest + nameHeight + GmNpcLineHeight(frameId) + viewHeight};
  }

 private:
  template <typename F>
  void ForEachWindowButton(F&& f) const {
    // The next child is found from c after f has run, so f must not destroy or move the frame it
    // is given.
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c))
      if (FrGetChildId(c) == GM_NPC_CHILD_WINBTN) f(c);
  }

  // The newest window button comes first in child order, so the layout,
  // which walks from the right edge, puts it rightmost.
  void AddWindowButton(const GmNpcAnswerRec& answer) {
    const FrId button = FrCreate(frameId, kGmNpcStyleWinBtn, GM_NPC_CHILD_WINBTN, UiCtlBtnProc, 0, u"BtnAnswer");
    if (!button) return;
    if (answer.text) CtlBtnSetText(button, TextEncodedOrLiteral(answer.text));
    // Only the text and this value outlive the notice. A click therefore leads straight to Send,
    // without passing through Pressed.
    FrSetAppValue(button, answer.value);
    FrMoveSibling(button, 0, 0);
    FrRequestLayout(frameId);
  }
};

// ---- Body --------------------------------------------------------------------------------------------

class GmNpcBody : public UiCtlInstance {
 public:
  // The body owns the choice: answers come in as game events, links as notices from the text
  // child, and presses from the buttons or the window. They all end in Send, apart from a press
  // that closes the window.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GameEvtSpeakerTextRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->text, "GmNpcBody: created without its record");
    sender_ = rec ? rec->speakerKind : 0;
    const FrId text = FrCreate(frameId, kGmNpcStyleBodyText, GM_NPC_BODY_TEXT, CtlTextMlProc, 0, u"TxtDialogue");
    FrSendMsg(text, kGmNpcMsgSpanColour, kGmNpcSpanColour, 0);
    // The server's text may come plain or broken: shown as a literal then.
    if (rec && rec->text) CtlTextMlSetText(text, TextEncodedOrLiteral(rec->text));
    // Each event listened for here arrives as a message in OnControl and needs its case there.
    for (uint32_t e : {GameEvtCharNotice126::kNumber, GameEvtUiUrlDeclined::kNumber, GameEvtUiUrlOpened::kNumber})
      FrListen(frameId, e);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    // The text child reports its links through p2. Each report replaces the link buttons made from
    // the one before.
    if (n->childId == GM_NPC_BODY_TEXT && n->code == CTL_NOTIFY_MARKUP_LINKS) {
      RebuildLinks(reinterpret_cast<const CtlTextMlLinksRec*>(n->p2));
      return;
    }
    if ((n->childId == GM_NPC_BODY_ANSWER || n->childId == GM_NPC_BODY_LINK) && n->code == GM_NPC_NOTIFY_PRESSED &&
        n->p1)
      Pressed(*reinterpret_cast<const GmNpcAnswerRec*>(n->p1));
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float w = size[0], h = size[1];
    float textHeight = 0;
    if (const FrId text = FrGetChild(frameId, GM_NPC_BODY_TEXT)) {
      textHeight = FrGetPreferredSize(text, {w, 0}).y;
      FrSetRect(text, {0, h - textHeight}, {w, textHeight});
    }
    // Buttons share a centred column of at most 250: a body 300 wide puts them at x 25.
    const float column = std::min(w, kGmNpcColumnMax), x = (w - column) / 2;
    float y = h - textHeight - GmNpcLineHeight(frameId);
    bool first = true;
    ForEachButton([&](FrId button) {
      if (!first) y -= kGmNpcButtonGap;
      first = false;
      const float bh = FrGetPreferredSize(button, {column, 0}).y;
      y -= bh;
      FrSetRect(button, {x, y}, {column, bh});
    });
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float w = rec->availWidth;
    float height = GmNpcLineHeight(frameId);
    if (const FrId text = FrGetChild(frameId, GM_NPC_BODY_TEXT)) height += FrGetPreferredSize(text, {w, 0}).y;
    const float column = w > 0 ? std::min(w, kGmNpcColumnMax) : kGmNpcColumnMax;
    bool first = true;
    ForEachButton([&](FrId button) {
      if (!first) height += kGmNpcButtonGap;
      first = false;
      height += FrGetPreferredSize(button, {column, 0}).y;
    });
    *rec->answer = {w, height};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_NPC_MSG_SEND:
        Send(uint32_t(p));
        return 0;
      case GameEvtCharNotice126::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtCharNotice126>(p))
          Answer({rec->kind, rec->text, rec->first, rec->second});
        return 0;
      case GameEvtUiUrlDeclined::kNumber:
      case GameEvtUiUrlOpened::kNumber:
        // The question about the web page ended, whichever way: the deferred choice goes now.
        if (deferred_) {
          deferred_ = false;
          Send(deferredValue_);
        }
        return 0;
      default: return 0;
    }
  }

 private:
  // Visits answer and link buttons in child order, which is thus their order on screen from top to
  // bottom.
  template <typename F>
  void ForEachButton(F&& f) const {
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c)) {
      const int32_t id = FrGetChildId(c);
      if (id == GM_NPC_BODY_ANSWER || id == GM_NPC_BODY_LINK) f(c);
    }
  }

  void Answer(const GmNpcAnswerRec& answer) {
    // Such an answer gets no button in the body. The window makes one from the record, which is
    // valid only while the notice runs.
    if (answer.kind == GM_NPC_KIND_WINDOW_BUTTON) {
      FrNotifyParent(frameId, GM_NPC_NOTIFY_WINDOW_BUTTON, reinterpret_cast<uintptr_t>(&answer), 0);
      return;
    }
    const FrId button = FrCreate(frameId, kGmNpcStyleButton, GM_NPC_BODY_ANSWER, GmNpcButtonProc,
                                 reinterpret_cast<uintptr_t>(&answer), u"BtnAnswer");
    // Remembers the first answer button as the mark before which RebuildLinks inserts.
    if (button && !firstAnswer_) firstAnswer_ = button;
    FrRequestLayout(frameId);
  }

  // Link buttons stand before the first answer button, in the links' order.
  void RebuildLinks(const CtlTextMlLinksRec* links) {
    // Looks up the first remaining link button each time, as a destroyed frame cannot be asked for
    // its next sibling.
    for (FrId c = FrGetChild(frameId, GM_NPC_BODY_LINK); c; c = FrGetChild(frameId, GM_NPC_BODY_LINK)) FrDestroy(c);
    // A mark whose frame is gone must not be used for moving. Once it is cleared, the next answer
    // button takes its place.
    if (firstAnswer_ && !FrExists(firstAnswer_)) firstAnswer_ = 0;
    for (uint32_t i = 0; links && links->links && i < links->count; ++i) {
      const CtlTextMlLink& link = links->links[i];
      const uint32_t value = uint32_t(link.value);
      // The kind only picks the icon here: 127, 128 and 130 have their own, other values share
      // that of kind 11. What a press does depends on the value, and 128 closes the window.
      const uint32_t kind = value == 127 ? 26 : value == 128 ? 15 : value == 130 ? 21 : 11;
      const wchar* text = TextFormatId(TextIdLiteral, 7, link.text ? link.text : u"", 0);
      const GmNpcAnswerRec answer{kind, text, value, 0};
      const FrId button = FrCreate(frameId, kGmNpcStyleButton, GM_NPC_BODY_LINK, GmNpcButtonProc,
                                   reinterpret_cast<uintptr_t>(&answer), u"BtnLink");
      // Each button goes directly before the mark, so links 1 and 2 end up as link 1, link 2,
      // first answer.
      if (button && firstAnswer_) FrMoveSibling(button, 1, firstAnswer_);
    }
    FrRequestLayout(frameId);
  }

  void Pressed(const GmNpcAnswerRec& answer) {
    // Checked before anything else, so closing works for every kind of answer and also after a
    // choice was sent. Nothing goes to the server.
    if (answer.value == GM_NPC_VALUE_CLOSE) {
      FrNotifyParent(frameId, GM_NPC_NOTIFY_CLOSE, 0, 0);
      return;
    }
    if (answer.kind == GM_NPC_KIND_WEB && answer.extra) {
      // After a choice was sent, the web page is not opened either.
      if (sent_) return;
      if (answer.extra < kGmNpcWebFirst || answer.extra > kGmNpcWebLast) {
        // No such page: no question will be asked, so nothing would ever send the choice.
        LOG_AT(2, "GmNpcBody: web page %u of an answer is not in the table; the choice is sent at once",
               answer.extra);
        Send(answer.value);
        return;
      }
      // Flag and value are set before the call, so they are ready even if the outcome arrives
      // during it. While the question is open sent_ is still false: another answer pressed then is
      // sent first, and the deferred one is dropped by Send.
      deferred_ = true;
      deferredValue_ = answer.value;
      UiOpenUrl(answer.extra);
      return;
    }
    Send(answer.value);
  }

  void Send(uint32_t value) {
    // Every route to the server passes this check, so one body sends at most one choice. The flag
    // is never reset.
    if (sent_) return;
    sent_ = true;
    // Kind 1 goes out as a character's dialogue choice, any other as a gadget's, including the 0
    // used when there was no record.
    if (sender_ == 1)
      ChCliSendDialogChoice(value);
    else
      ChCliSendGadgetChoice(value);
  }

  FrId firstAnswer_ = 0;
  bool sent_ = false, deferred_ = false;
  uint32_t sender_ = 0, deferredValue_ = 0;
};

}  // namespace

uint32_t GmNpcInteractProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmNpcWindow>(msg, p1, p2);
}

uint32_t GmNpcBodyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmNpcBody>(msg, p1, p2);
}
