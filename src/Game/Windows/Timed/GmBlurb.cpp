// The notice blurb: the short notices the character client collects, listed
// under one another (with bullets once there are several), faded in with a
// sound when a notice arrives and out 21 seconds later.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Timed/GmTimedNoticeInternal.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>

namespace {

// Each notice becomes a row: GmBlurb owns a list frame and fills it through Add, and GmBlurbRow
// lays out one notice's text and bullet. Notices held by the client are read at attach, later ones
// come with the text-added event, and that event also asks the parent whether the blurb may show.
// Show and Hide share a display timer and a fade timer, and both stop the two before starting
// another. flags_ carries decisions over to a later call: empty the list before the next row, or
// play the sound at the next Show.
constexpr uint32_t kGmBlurbListStyle = 0x4280, kGmBlurbRowTextStyle = 0x200, kGmBlurbBulletStyle = 0x300;
constexpr uint32_t kGmBlurbTextPlain = 7, kGmBlurbTextHighlight = 8;
constexpr uint32_t kGmBlurbMsgSpanColour = 77, kGmBlurbMsgBulletCell = 74, kGmBlurbMsgListClear = 70;
constexpr uint32_t kGmBlurbPlaceBullet = 148, kGmBlurbPlaceText = 96;
constexpr uint32_t kGmBlurbTimerFade = 1;
// Blurb flags.
constexpr uint32_t kGmBlurbClearNext = 0x1, kGmBlurbSoundNext = 0x2;

// A row's creation datum.
struct GmBlurbNotice {
  // The record sits on Add's stack, so a row may read it only while it is being created and must
  // keep no pointer to it.
  const wchar* text;
  uint32_t flags;
};

class GmBlurbRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* notice = reinterpret_cast<const GmBlurbNotice*>(CtlCreationDatum(p));
    EDASSERTMSG(notice && notice->text, "GmBlurbRowProc: no notice");
    // The client's text lives until its list changes: the row keeps its own copy.
    text_.Append(notice->text, uint32_t(StrLenW(notice->text)) + 1);
    const FrId text = FrCreate(frameId, kGmBlurbRowTextStyle, GM_BLURB_ROW_TEXT, CtlTextMlProc,
                               reinterpret_cast<uintptr_t>(text_.Data()), nullptr);
    FrSetMouseMask(text, 0, ~0u);
    // A highlighted row gets no bullet child at all, which is why later lookups of the bullet test
    // for 0.
    if (notice->flags & GM_BLURB_NOTICE_HIGHLIGHT) {
      FrSetTextStyle(text, kGmBlurbTextHighlight);
      FrSendMsg(text, kGmBlurbMsgSpanColour, GM_BLURB_HIGHLIGHT_COLOUR, 0);
    } else {
      FrSetTextStyle(text, kGmBlurbTextPlain);
      const FrId bullet = FrCreate(frameId, kGmBlurbBulletStyle, GM_BLURB_ROW_BULLET, UiCtlBulletProc, 0, nullptr);
      FrSendMsg(bullet, kGmBlurbMsgBulletCell, 0, 0);
    }
  }

  void OnMargins(uintptr_t r) override {
    auto* m = reinterpret_cast<float*>(r);
    m[0] = 0, m[1] = 2, m[2] = 0, m[3] = 2;
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    const FrId bullet = FrGetChild(frameId, GM_BLURB_ROW_BULLET);
    // The bullet goes first because placing it can take room from r; the text then gets the
    // remainder.
    if (bullet && FrIsVisible(bullet)) FrPlaceInRect(bullet, kGmBlurbPlaceBullet, &r, nullptr);
    FrPlaceInRect(FrGetChild(frameId, GM_BLURB_ROW_TEXT), kGmBlurbPlaceText, &r, nullptr);
  }

  // Must mirror OnLayout: same order, same visibility test. If 300 is offered and the bullet takes
  // 12, the text is measured at 288 wide, and the row answers 300 by the taller of the two.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    FrRect r{0, 0, rec->availWidth, GM_TIMED_UNLIMITED};
    Vec2 running{0, 0};
    const FrId bullet = FrGetChild(frameId, GM_BLURB_ROW_BULLET);
    if (bullet && FrIsVisible(bullet)) FrMeasureInRect(bullet, kGmBlurbPlaceBullet, &r, &running, nullptr);
    // The text's own height in what is left; the row as wide as offered.
    const Vec2 text = FrGetPreferredSize(FrGetChild(frameId, GM_BLURB_ROW_TEXT), Vec2{r.x1 - r.x0, 0});
    *rec->answer = Vec2{rec->availWidth, std::max(running.y, text.y)};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GM_BLURB_ROW_MSG_BULLET) return 0;
    if (const FrId bullet = FrGetChild(frameId, GM_BLURB_ROW_BULLET)) {
      FrShow(bullet, p ? 1 : 0);
      FrRequestLayout(frameId);
      // Showing or hiding the bullet changes the width left for the text and so perhaps the row's
      // height, so the list has to lay out again too.
      if (const FrId list = FrGetParent(frameId)) FrRequestLayout(list);
    }
    return 0;
  }

 private:
  Array<wchar> text_{64};
};

// Answers messages 70 and 71 like the timed items but is not derived from GmTimedNoticeItem. Its
// Show has no already-showing guard, so a further notice restarts the fade and the full display
// time.
class GmBlurb : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId list = FrCreate(frameId, kGmBlurbListStyle, GM_BLURB_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    FrSetMouseMask(list, 0, ~0u);
    FrAddHandler(frameId, UiCtlTipProc, 0);
    FrListen(frameId, GameEvtCharTextAdded::kNumber);
    FrListen(frameId, GameEvtCharTextsCleared::kNumber);
    GmTimedNoticePeers& peers = GmTimedNoticePeersGet();
    uint32_t cursor = 0, flags = 0;
    const wchar* text = nullptr;
    // Filling the list here shows nothing yet. The first Add finds the list empty and books the
    // sound, which then plays at the first Show.
    while (peers.NextNotice(&cursor, &text, &flags))
      if (text) Add(text, flags);
    FrSetOpacity(frameId, 0);
    if (CtlFrameListIsEmpty(list)) FrNotifyParent(frameId, GM_TIMED_NOTIFY_CLOSE_HIDE, 0, 0);
  }

  void OnCloseQuery(uintptr_t r) override {
    if (r) *reinterpret_cast<uint32_t*>(r) = 1;
    Hide(true, true);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* press = reinterpret_cast<const FrMouseMsgRec*>(p);
    // Hides the blurb where GmNoticeItemCloseOnClick destroys its frame; the rows stay in the list
    // for the next showing.
    if (press->value == 0 && (press->modifiers & 1)) Hide(true, true);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrSetRect(FrGetChild(frameId, GM_BLURB_CHILD_LIST), Vec2{0, 0}, Vec2{size[0], size[1]});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    Vec2 size = FrGetPreferredSize(FrGetChild(frameId, GM_BLURB_CHILD_LIST), Vec2{rec->availWidth, 0});
    size.y = std::min(size.y, GM_BLURB_MAX_HEIGHT);
    *rec->answer = size;
  }

  void OnTimer(uintptr_t p) override {
    const uint32_t id = reinterpret_cast<const FrTimerRec*>(p)->id;
    // The end comes in two steps: this timer starts the fade and notifies 7, and the fade timer
    // sends 8 a second later, when the fade is over.
    if (id == GM_TIMED_TIMER) Hide(false, true);
    if (id == kGmBlurbTimerFade) FrNotifyParent(frameId, GM_TIMED_NOTIFY_HIDE, 0, 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case GM_TIMED_MSG_SHOW: Show(); return 0;
      case GM_TIMED_MSG_HIDE:
        // The parent asked for this itself, so it hears no 7; the fade timer still sends it 8 at
        // the end.
        Hide(false, false);
        if (r) *reinterpret_cast<uint32_t*>(r) = 0;
        return 0;
      case GameEvtCharTextAdded::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharTextAdded>(p);
        if (!rec || !rec->text) return 0;
        // Added before the parent is asked, so a refused notice is already in the list when the
        // blurb gets its turn.
        Add(rec->text, rec->value);
        uint32_t allowed = 1;
        FrNotifyParent(frameId, GM_TIMED_NOTIFY_MAY_SHOW, reinterpret_cast<uintptr_t>(&allowed), 0);
        if (allowed) {
          Show();
        } else {
          // Add books a sound only for an empty list; a notice that has to wait books one here in
          // any case.
          flags_ |= kGmBlurbSoundNext;
          FrNotifyParent(frameId, GM_TIMED_NOTIFY_REQUEUE, 0, 0);
        }
        return 0;
      }
      case GameEvtCharTextsCleared::kNumber:
        // The rows stay while the blurb fades out; the next Add removes them.
        flags_ |= kGmBlurbClearNext;
        Hide(false, true);
        return 0;
      default: return 0;
    }
  }

 private:
  void Add(const wchar* text, uint32_t noticeFlags) {
    const FrId list = FrGetChild(frameId, GM_BLURB_CHILD_LIST);
    // Clearing has to come before the emptiness test below, so that a replacing notice counts as
    // the first: it books the sound and stands without a bullet.
    if ((flags_ & kGmBlurbClearNext) || (noticeFlags & GM_BLURB_NOTICE_REPLACE)) {
      flags_ &= ~kGmBlurbClearNext;
      FrSendMsg(list, kGmBlurbMsgListClear, 0, 0);
    }
    const bool held = !CtlFrameListIsEmpty(list);
    if (!held) flags_ |= kGmBlurbSoundNext;
    const GmBlurbNotice notice{text, noticeFlags};
    CtlFrameListAddFrame(list, 0, nextRow_++, GmBlurbRowProc, reinterpret_cast<uintptr_t>(&notice));
    // A single notice has no bullet: after the first Add, held is false and the row's bullet is
    // hidden. The second Add finds held true and gives the first row its bullet back.
    if (const FrId first = FrGetRelative(list, 1, 0)) FrSendMsg(first, GM_BLURB_ROW_MSG_BULLET, held ? 1 : 0, 0);
    FrRequestLayout(frameId);
  }

  void Show() {
    FrKillTimer(frameId, GM_TIMED_TIMER);
    // A fade timer left over from an earlier Hide would send 8 and have the blurb hidden while it
    // is showing again.
    FrKillTimer(frameId, kGmBlurbTimerFade);
    FrFadeTo(frameId, 0, 0, 1, GM_TIMED_FADE_SECONDS);
    FrSetTimer(frameId, GM_TIMED_TIMER, GM_BLURB_SECONDS);
    if (flags_ & kGmBlurbSoundNext) {
      flags_ &= ~kGmBlurbSoundNext;
      GmTimedNoticePeersGet().PlaySound(GM_BLURB_SOUND);
    }
    FrBringToFront(frameId);
  }

  // With now, the blurb goes without a fade and notifies 6; otherwise it fades and notifies 7. The
  // notify argument governs these two only, not the 8 from the fade timer.
  void Hide(bool now, bool notify) {
    FrKillTimer(frameId, GM_TIMED_TIMER);
    FrKillTimer(frameId, kGmBlurbTimerFade);
    if (now) {
      FrSetOpacity(frameId, 0);
    } else {
      FrFadeTo(frameId, 0, 1, 0, GM_TIMED_FADE_SECONDS);
      FrSetTimer(frameId, kGmBlurbTimerFade, GM_TIMED_FADE_SECONDS);
    }
    if (notify) FrNotifyParent(frameId, now ? GM_TIMED_NOTIFY_CLOSE_HIDE : GM_TIMED_NOTIFY_DONE, 0, 0);
  }

  uint32_t flags_ = 0;
  // Not reset when the list is cleared, so a new row does not take the number of an earlier one.
  int32_t nextRow_ = 1;
};

}  // namespace

uint32_t GmBlurbProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmBlurb>(msg, p1, p2);
}
uint32_t GmBlurbRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmBlurbRow>(msg, p1, p2);
}
