// The cinematic effects: what a cinematic script shows around the 3D view
// (letterbox bars, a full-screen colour fade, the skip button with its
// counter, subtitles and title labels), driven by the cinematic client's
// events.
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Notice/GmNoticeApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns cinematic events into child controls of one frame that fills the space it is offered. Each
// piece has a fixed child id and is looked up again whenever it is needed, so the children
// themselves hold nearly all the state, with scripted_ as the one field beside them. OnAttach
// subscribes to the events, OnControl hands each one to a helper that creates, changes or removes
// pieces, and OnLayout gives the pieces their rectangles. Begin and End bracket a cinematic, while
// letterbox, fade, subtitle and label events also work outside that pair.
constexpr uint32_t kGmCineSkipStyle = 0x222100, kGmCineBarStyle = 0x100, kGmCineOverlayStyle = 0x80;
constexpr uint32_t kGmCineCounterStyle = 0x101, kGmCineSubtitleStyle = 0x100;
// The layer numbers, not the order of creation, rank the pieces: overlay -1, label 0, bars 1, and
// 2 for skip button, counter and subtitle.
constexpr int32_t kGmCineLayerOverlay = -1, kGmCineLayerBars = 1, kGmCineLayerTop = 2, kGmCineLayerLabel = 0;
constexpr uint32_t kGmCineSubtitleTextStyle = 11, kGmCineSubtitleMsgFlags = 79, kGmCineSubtitleFlags = 16;
constexpr uint32_t kGmCineTimerSubtitle = 0;
constexpr uint32_t kGmCineBlack = 0xFF000000, kGmCineBlackMode = 7;
constexpr uint32_t kGmCineStageFlags = 18, kGmCineMaterialFlags = 992, kGmCineCodeLast = 15;
constexpr float kGmCineEndFade = 0.5f, kGmCineAspect = 0.5405405f;
// Keep this list in step with the switch in OnControl: an event missing here is not listened for,
// and one without a case there is ignored.
constexpr uint32_t kGmCineEvents[] = {
    GameEvtCinematicServerValues::kNumber, GameEvtCinematicBegun::kNumber, GameEvtCinematicTextLine::kNumber,
    GameEvtCinematicTextPair::kNumber,     GameEvtCinematicLetterbox::kNumber, GameEvtCinematicEnded::kNumber,
    GameEvtCinematicEmptyBegun::kNumber,   GameEvtCinematicTimed::kNumber,  GameEvtCinematicFade::kNumber,
    GameEvtMissionPathFlags::kNumber,
};

void LogOnce(GmNoticeProblem problem, const char* what) { GmNoticeLogOnce(problem, "GmCinematicEffects", what, 0); }

class GmCinematicEffects : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    RegisterHotkey();
    // With this style bit the frame starts under a full black overlay, before any event arrives.
    if (FrTestStyle(frameId, 0x1000)) ColourFade(kGmCineBlack, kGmCineBlackMode, 0);
    for (uint32_t e : kGmCineEvents) FrListen(frameId, e);
  }

  void OnKeyDown(uintptr_t p) override {
    const auto* key = reinterpret_cast<const FrKeyMsgRec*>(p);
    // The flag is tested again because it may have changed since the hotkey was registered. The
    // low bar alone decides the direction: if it is missing, Letterbox(true) also completes a
    // half-present pair.
    if (key->code == GM_CINE_HOTKEY && GmNoticePeersGet().MissionFlag2()) Letterbox(!Child(GM_CINE_CHILD_BAR_LOW));
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId != GM_CINE_CHILD_SKIP || rec->code != CTL_NOTIFY_BTN_CLICKED) return;
    // Disabled before the request goes out, so a second click cannot ask again. Begin makes a
    // fresh, enabled button for the next cinematic.
    FrEnable(Child(GM_CINE_CHILD_SKIP), 0);
    GmNoticePeersGet().RequestSkip();
  }

  void OnTimer(uintptr_t p) override {
    if (reinterpret_cast<const FrTimerRec*>(p)->id != kGmCineTimerSubtitle) return;
    RemoveSubtitle();
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = Vec2{rec->availWidth, rec->availHeight};
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    Vec2 root{};
    FrGetGeometry(0, nullptr, &root, nullptr, nullptr);
    // The bar height comes from the root frame's size, not this frame's, and is worked out even
    // when no bars exist, so counter and subtitle keep their places without them. For a 1024 by
    // 768 root and a frame of the same size b is about 107.2: the high bar starts at 660.8, the
    // counter is centred at 714.4 and the subtitle at 53.6.
    const float b = GmCinematicBarHeight(root.x, root.y);
    if (const FrId bar = Child(GM_CINE_CHILD_BAR_LOW)) FrSetRect(bar, Vec2{0, 0}, Vec2{w, b});
    if (const FrId bar = Child(GM_CINE_CHILD_BAR_HIGH)) FrSetRect(bar, Vec2{0, h - b}, Vec2{w, b});
    if (const FrId overlay = Child(GM_CINE_CHILD_OVERLAY)) FrSetRect(overlay, Vec2{0, 0}, Vec2{w, h});
    if (const FrId label = Child(GM_CINE_CHILD_LABEL)) FrSetRect(label, Vec2{0, 0}, Vec2{w, h});
    if (const FrId skip = Child(GM_CINE_CHILD_SKIP)) {
      const Vec2 s = FrGetPreferredSize(skip, Vec2{w, b});
      FrSetRect(skip, Vec2{w - s.x, 0}, s);
    }
    if (const FrId counter = Child(GM_CINE_CHILD_COUNTER)) {
      const Vec2 s = FrGetPreferredSize(counter, Vec2{w, b});
      FrSetRect(counter, Vec2{(w - s.x) / 2, h - b / 2 - s.y / 2}, s);
    }
    if (const FrId subtitle = Child(GM_CINE_CHILD_SUBTITLE)) {
      // The subtitle is measured against 80% of the width, 819.2 of 1024, which leaves a margin at
      // both sides once it is centred.
      const Vec2 s = FrGetPreferredSize(subtitle, Vec2{0.8f * w, b});
      FrSetRect(subtitle, Vec2{(w - s.x) / 2, b / 2 - s.y / 2}, s);
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtCinematicServerValues::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCinematicServerValues>(p);
        const FrId counter = Child(GM_CINE_CHILD_COUNTER);
        // Only Begin creates the counter, so values that arrive before it or after End have
        // nowhere to go and are dropped.
        if (!counter) {
          LogOnce(GM_NOTICE_CINE_COUNTER, "a counter without a running cinematic, ignored");
          return 0;
        }
        FrShow(counter, rec->first != 0);
        CtlTextSetText(counter, TextFormatId(GM_CINE_COUNTER_TEXT, 1, rec->first, 2, rec->second, 0));
        return 0;
      }
      case GameEvtCinematicBegun::kNumber:
        Begin(GameEvtRecordOf<GameEvtCinematicBegun>(p)->flag != 0);
        return 0;
      case GameEvtCinematicTextLine::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCinematicTextLine>(p);
        // Removing the old line first also kills its timer, which would otherwise cut the new line
        // short. The lookup after it reuses a subtitle child if one is still found.
        RemoveSubtitle();
        FrId subtitle = Child(GM_CINE_CHILD_SUBTITLE);
        if (!subtitle) {
          subtitle = FrCreate(frameId, kGmCineSubtitleStyle, GM_CINE_CHILD_SUBTITLE, CtlTextMlProc, 0, nullptr);
          FrSetLayer(subtitle, kGmCineLayerTop);
          FrSetTextStyle(subtitle, kGmCineSubtitleTextStyle);
          FrSendMsg(subtitle, kGmCineSubtitleMsgFlags, kGmCineSubtitleFlags, 0);
        }
        CtlTextMlSetText(subtitle, rec->text ? rec->text : TextFromId(TextIdEmpty));
        // Milliseconds become seconds: 3500 gives a timer of 3.5, after which OnTimer removes the
        // line.
        FrSetTimer(frameId, kGmCineTimerSubtitle, float(rec->milliseconds) * 0.001f);
        return 0;
      }
      case GameEvtCinematicTextPair::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCinematicTextPair>(p);
        Label(rec->first, rec->second, float(rec->value) * 0.001f);
        return 0;
      }
      case GameEvtCinematicLetterbox::kNumber:
        Letterbox(GameEvtRecordOf<GameEvtCinematicLetterbox>(p)->flag != 0);
        return 0;
      case GameEvtCinematicEnded::kNumber:
        End();
        return 0;
      case GameEvtCinematicEmptyBegun::kNumber:
        // The button stays in place, disabled, until End removes it or the next Begin replaces it.
        if (const FrId skip = Child(GM_CINE_CHILD_SKIP)) FrEnable(skip, 0);
        return 0;
      case GameEvtCinematicTimed::kNumber:
        FadeOut(GameEvtRecordOf<GameEvtCinematicTimed>(p)->seconds);
        return 0;
      case GameEvtCinematicFade::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCinematicFade>(p);
        ColourFade(rec->colour, rec->mode, rec->seconds);
        return 0;
      }
      case GameEvtMissionPathFlags::kNumber:
        // Cleared before registering again, so the key is not added twice and is gone when the
        // flag is now off.
        FrClearHotkeys(frameId);
        RegisterHotkey();
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  void RegisterHotkey() {
    if (GmNoticePeersGet().MissionFlag2()) FrAddHotkey(frameId, GM_CINE_HOTKEY, GM_CINE_HOTKEY_FLAGS);
  }

  // Old skip button and counter go first because every later lookup is by child id and expects one
  // of each. An unscripted cinematic has no script to dress the screen, so it gets an instant
  // black overlay and a stock title here; scripted_ is kept because End must know whether that
  // title is its own to remove.
  void Begin(bool scripted) {
    for (int32_t id : {GM_CINE_CHILD_SKIP, GM_CINE_CHILD_COUNTER})
      if (const FrId old = Child(id)) {
        // A start while the last one runs: its skip button and counter give way.
        LogOnce(GM_NOTICE_CINE_RESTART, "a cinematic started while one runs; its skip button and counter replaced");
        FrDestroy(old);
      }
    const FrId skip = FrCreate(frameId, kGmCineSkipStyle, GM_CINE_CHILD_SKIP, UiCtlBtnProc,
                               reinterpret_cast<uintptr_t>(TextFromId(GM_CINE_SKIP_TEXT)), nullptr);
    FrSetLayer(skip, kGmCineLayerTop);
    const FrId counter = FrCreate(frameId, kGmCineCounterStyle, GM_CINE_CHILD_COUNTER, CtlTextProc, 0, nullptr);
    FrSetLayer(counter, kGmCineLayerTop);
    Letterbox(true);
    scripted_ = scripted;
    if (!scripted) {
      ColourFade(kGmCineBlack, kGmCineBlackMode, 0);
      Label(TextFromId(GM_CINE_PLAIN_TITLE), TextFromId(GM_CINE_PLAIN_SUBTITLE), GM_CINE_PLAIN_HOLD);
    }
    FrRequestLayout(frameId);
  }

  // Tolerates missing pieces, so an end without a begin is logged but still clears bars and
  // subtitle. The overlay is not destroyed outright but faded over half a second. A scripted
  // cinematic's label is left to its own timers.
  void End() {
    if (!Child(GM_CINE_CHILD_SKIP) || !Child(GM_CINE_CHILD_COUNTER))
      LogOnce(GM_NOTICE_CINE_END, "a cinematic end without its skip button or counter");
    for (int32_t id : {GM_CINE_CHILD_SKIP, GM_CINE_CHILD_COUNTER})
      if (const FrId child = Child(id)) FrDestroy(child);
    Letterbox(false);
    RemoveSubtitle();
    FadeOut(kGmCineEndFade);
    if (!scripted_)
      if (const FrId label = Child(GM_CINE_CHILD_LABEL)) FrDestroy(label);
  }

  void Label(const wchar* title, const wchar* subtitle, float seconds) {
    // The zeros leave the subtitle in its plain style and the text in the style's own colour. The
    // hold is later rounded to whole seconds by GmLabelTimesWord, so 2500 ms holds for 3.
    const GmLabelCaption caption{title, subtitle, 0, seconds, 0};
    GmLabelCreateOwn(frameId, GM_CINE_CHILD_LABEL, &caption);
    // The newest label of that id is the one just made.
    FrId label = 0;
    // Creating a label only starts the fade of earlier ones, so an old child with the same id may
    // still exist and a plain lookup could return it. The walk keeps the last match. A null title
    // creates nothing, and label may then be an older one or 0.
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c))
      if (FrGetChildId(c) == GM_CINE_CHILD_LABEL) label = c;
    if (label) FrSetLayer(label, kGmCineLayerLabel);
    FrRequestLayout(frameId);
  }

  // Safe to repeat in either direction: an existing bar is kept, a missing one is made. Only a low
  // bar without its high one is logged; the opposite case is completed silently. New bars have no
  // rectangle until OnLayout runs, hence the layout request.
  void Letterbox(bool on) {
    FrId low = Child(GM_CINE_CHILD_BAR_LOW), high = Child(GM_CINE_CHILD_BAR_HIGH);
    if (!on) {
      if (low) FrDestroy(low);
      if (high) FrDestroy(high);
      return;
    }
    if (low && high) return;
    if (low && !high) LogOnce(GM_NOTICE_CINE_BAR, "a letterbox bar without the other; made whole again");
    for (int32_t id : {GM_CINE_CHILD_BAR_LOW, GM_CINE_CHILD_BAR_HIGH}) {
      if (Child(id)) continue;
      const FrId bar = FrCreate(frameId, kGmCineBarStyle, id, CtlImgProc, 0, nullptr);
      FrSetLayer(bar, kGmCineLayerBars);
      Fill(bar, kGmCineBlack, kGmCineBlackMode);
    }
    FrRequestLayout(frameId);
  }

  void RemoveSubtitle() {
    FrKillTimer(frameId, kGmCineTimerSubtitle);
    if (const FrId subtitle = Child(GM_CINE_CHILD_SUBTITLE)) FrDestroy(subtitle);
  }

  void FadeOut(float seconds) {
    // Without an overlay there is nothing to fade. A negative or non-finite time becomes 0, an
    // immediate release.
    if (const FrId overlay = Child(GM_CINE_CHILD_OVERLAY))
      FrFadeTo(overlay, FR_FADE_RELEASE, 1, 0, std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f);
  }

  // An overlay already present is reused and refilled, so a second fade replaces the colour
  // instead of stacking another layer.
  void ColourFade(uint32_t colour, uint32_t mode, float seconds) {
    FrId overlay = Child(GM_CINE_CHILD_OVERLAY);
    if (!overlay) {
      overlay = FrCreate(frameId, kGmCineOverlayStyle, GM_CINE_CHILD_OVERLAY, CtlImgProc, 0, nullptr);
      FrSetLayer(overlay, kGmCineLayerOverlay);
      // A new overlay starts invisible so that it does not show before its fade begins.
      FrSetOpacity(overlay, 0);
      FrRequestLayout(frameId);
    }
    // Codes 0 to 15 pass through; 16 and above fall back to 7, the mode the black fills use.
    if (mode > kGmCineCodeLast) {
      // A script's mode beyond the combine codes: blend by the colour's alpha.
      LogOnce(GM_NOTICE_CINE_MODE, "a colour fade mode beyond the combine codes; blended by alpha");
      mode = kGmCineBlackMode;
    }
    Fill(overlay, colour, mode);
    // A positive finite time fades from 0 to 1. Zero, negative, infinite or NaN takes the other
    // branch and shows the full colour at once.
    if (std::isfinite(seconds) && seconds > 0) FrFadeTo(overlay, 0, 0, 1, seconds);
    else FrFadeTo(overlay, FR_FADE_FROM_START, 1, 1, 0);
  }

  // An image control filled with one colour, combined by `mode`. The bars
  // take the overlay's blended material too: an opaque one is tested
  // against the depth the world's drawing left and vanished behind it.
  static void Fill(FrId image, uint32_t colour, uint32_t mode) {
    const HGrTexture texture = GrBuildSolidTexture(colour);
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &mode, &kGmCineStageFlags, nullptr, nullptr, kGmCineMaterialFlags, 0);
    CtlImgSetImage(image, material, Vec2{1, 1}, Vec2{1, 1}, Vec2{0, 0});
    // Both handles belong to this call and are closed only after the image has been given the
    // material, so nothing is kept between fills.
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
  }

  // Starts true so that an end without a begin leaves any label alone.
  bool scripted_ = true;
};

}  // namespace

float GmCinematicBarHeight(float width, float height) {
  // The picture between the bars is meant to be width * kGmCineAspect high, and the rest is split
  // in two. At 1024 by 768 the rest is about 214.5, so each bar is 107.2. At 1920 by 1080 it is
  // only about 42.2, so the lower limit of 135 applies and each bar is 67.5. A bar thus stays
  // between a sixteenth and a quarter of the height.
  const float c = std::clamp(height - width * kGmCineAspect, height / 8, height / 2);
  return c / 2;
}

uint32_t GmCinematicEffectsProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmCinematicEffects>(msg, p1, p2);
}
