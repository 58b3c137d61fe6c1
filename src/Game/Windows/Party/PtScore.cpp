// The score displays of a match: the summary line (or two team halves) over
// the game view, and the mission status window's box of score rows, each row
// kept by the mission client's score table.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Game/Compass/CompassApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Two frame controls turn score records into child frames. The summary gets its records from its
// host, as creation datum or by message, and rebuilds its text frames from each one. The box
// listens for mission score events and keeps one row frame per record, with the record's index as
// child id; a row's Update then creates, refreshes or destroys its clock, label, icon and value to
// match. Child frames are looked up by id rather than held in fields, so those ids are the shared
// state. Where rows go is worked out by the free functions at the end, from the box's size and its
// position on the root frame.
constexpr uint32_t kScoreTextFormat = 8;  // message 75: centred
// Messages sent to the text frames: 74 carries a colour, 75 the format above, and 70 fills an
// Array<wchar> with the text the frame holds.
constexpr uint32_t kScoreMsgColour = 74, kScoreMsgFormat = 75, kScoreMsgSourceText = 70;
constexpr uint32_t kScoreStyleHalfA = 0xA2300, kScoreStyleHalfB = 0xA8300, kScoreStyleSingle = 0xA4300;
constexpr uint32_t kScoreStyleFlash = 0x20, kScoreLookPlain = 8, kScoreLookStrong = 10;
constexpr uint32_t kScoreWhite = 0xFFFFFFFF;
constexpr float kScoreFlashInset = 12, kScoreFlashLeast = 24;

void ScoreTextLook(FrId text, uint32_t look) {
  FrSetTextStyle(text, look);
  FrSendMsg(text, kScoreMsgFormat, kScoreTextFormat, 0);
}

FrId ScoreMakeText(FrId parent, uint32_t style, int32_t id, uint32_t look) {
  const FrId text = FrCreate(parent, style, id, CtlTextProc, 0, nullptr);
  ScoreTextLook(text, look);
  return text;
}

// A missing child is no error, so callers use this both to remove a part and to make sure that it
// is gone.
void ScoreDestroyChild(FrId parent, int32_t id) {
  if (const FrId child = FrGetChild(parent, id)) FrDestroy(child);
}

// The terminator is stored too, so an empty string gives a count of 1 and only a null text gives
// 0. ScoreDiffers relies on this to tell "nothing stored" from "stored but empty".
void ScoreStore(Array<wchar>* stored, const wchar* text) {
  stored->SetCount(0);
  if (text) stored->Append(text, uint32_t(StrLenW(text) + 1));
}

// A text differs from a stored one; nothing stored counts as no change.
bool ScoreDiffers(const Array<wchar>& stored, const wchar* text) {
  return text && stored.Count() && StrCmpW(stored.Data(), text) != 0;
}

// A missing child measures zero, which lets the layout code add up heights without asking which
// children exist.
Vec2 ScoreChildSize(FrId child, Vec2 offered) { return child ? FrGetPreferredSize(child, offered) : Vec2{0, 0}; }

// ---- The summary ---------------------------------------------------------------------------------
class ScoreSummary : public UiCtlInstance {
 public:
  // Without a creation record no text frame is made; the first SCORE_SUMMARY_MSG_RECORD then
  // builds them. The texts are stored here without a flash, so the first values shown count as the
  // starting point for later comparisons.
  void OnAttach(uintptr_t p) override {
    FrSetMouseMask(frameId, 0, ~0u);
    const auto* rec = reinterpret_cast<const GameEvtCharScoreNoticeRec*>(CtlCreationDatum(p));
    if (!rec) return;
    ScoreStore(&textA_, rec->firstText);
    ScoreStore(&textB_, rec->secondText);
    Build(*rec);
  }

  // The order matters: the comparison needs the old texts, so it must come before they are stored,
  // and Flash reads the halves' geometry as it stands before Build touches them. Flashes belong to
  // the team form only, when at least one of the two team numbers is set.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != SCORE_SUMMARY_MSG_RECORD || !p) return 0;
    const auto& rec = *reinterpret_cast<const GameEvtCharScoreNoticeRec*>(p);
    if (rec.first || rec.second) {
      if (ScoreDiffers(textA_, rec.firstText)) Flash(0);
      if (ScoreDiffers(textB_, rec.secondText)) Flash(1);
    }
    // A null text means "unchanged": the stored text stays, as does the one on screen, and the
    // next real text is compared with it.
    if (rec.firstText) ScoreStore(&textA_, rec.firstText);
    if (rec.secondText) ScoreStore(&textB_, rec.secondText);
    Build(rec);
    return 0;
  }

  // The halves start below the single line, at its height h4, which is 0 when there is no single
  // line. Both get the same height, the larger of the two, so their bottoms line up.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0];
    const FrId single = FrGetChild(frameId, SCORE_SUMMARY_SINGLE);
    const float h4 = ScoreChildSize(single, Vec2{w, 0}).y;
    if (single) FrSetRect(single, Vec2{0, 0}, Vec2{w, h4});
    const float half = HalvesHeight(w);
    if (const FrId a = FrGetChild(frameId, SCORE_SUMMARY_HALF_A)) FrSetRect(a, Vec2{0, h4}, Vec2{w / 2, half});
    if (const FrId b = FrGetChild(frameId, SCORE_SUMMARY_HALF_B)) FrSetRect(b, Vec2{w / 2, h4}, Vec2{w / 2, half});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const float w = rec->availWidth;
    const float h4 = ScoreChildSize(FrGetChild(frameId, SCORE_SUMMARY_SINGLE), Vec2{w, 0}).y;
    *rec->answer = Vec2{w, h4 + HalvesHeight(w)};
  }

 private:
  // Each half is measured at half the width, since text that wraps there may need more height than
  // at full width.
  float HalvesHeight(float w) const {
    const Vec2 half{w / 2, 0};
    return std::max(ScoreChildSize(FrGetChild(frameId, SCORE_SUMMARY_HALF_A), half).y,
                    ScoreChildSize(FrGetChild(frameId, SCORE_SUMMARY_HALF_B), half).y);
  }

  // With a team number on either side both halves are made, even if the other number is 0. With
  // none, the halves are destroyed and the first text goes into the single line; the second text
  // is not shown.
  void Build(const GameEvtCharScoreNoticeRec& rec) {
    if (rec.first || rec.second) {
      Half(SCORE_SUMMARY_HALF_A, kScoreStyleHalfA, rec.first, rec.firstText);
      Half(SCORE_SUMMARY_HALF_B, kScoreStyleHalfB, rec.second, rec.secondText);
    } else {
      ScoreDestroyChild(frameId, SCORE_SUMMARY_HALF_A);
      ScoreDestroyChild(frameId, SCORE_SUMMARY_HALF_B);
      FrId single = FrGetChild(frameId, SCORE_SUMMARY_SINGLE);
      if (!single) single = FrCreate(frameId, kScoreStyleSingle, SCORE_SUMMARY_SINGLE, CtlTextProc, 0, nullptr);
      if (rec.firstText) CtlTextSetText(single, rec.firstText);
      FrSendMsg(single, kScoreMsgColour, kScoreWhite, 0);
      ScoreTextLook(single, kScoreLookPlain);
    }
    FrRequestLayout(frameId);
  }

  // Reuses the half if it exists. A null text or a team of 0 leaves the half's present text or
  // colour alone.
  void Half(int32_t id, uint32_t style, uint32_t team, const wchar* text) {
    FrId half = FrGetChild(frameId, id);
    if (!half) half = FrCreate(frameId, style, id, CtlTextProc, 0, nullptr);
    if (text) CtlTextSetText(half, text);
    if (team) FrSendMsg(half, kScoreMsgColour, ConstGetTeamColor2(team), 0);
    ScoreTextLook(half, kScoreLookStrong);
  }

  // The side number serves directly as the child id of the half and as an offset from
  // SCORE_SUMMARY_FLASH_A, so the ids of the halves and of the flashes must keep to that
  // numbering. If the half does not exist yet, position and size stay zero.
  void Flash(int32_t side) {
    Vec2 pos{0, 0}, size{0, 0};
    if (const FrId half = FrGetChild(frameId, side)) FrGetGeometry(half, &pos, &size, nullptr, nullptr);
    // Removing a flash that is still there frees its id and lets the new one start from the
    // beginning.
    ScoreDestroyChild(frameId, side + SCORE_SUMMARY_FLASH_A);
    // Twice the half's height, but reckoned with at least 24: a height of 20 gives 48, a height of
    // 30 gives 60. The local's address is handed over as creation datum, so it is good only while
    // FrCreate runs.
    float effect = 2 * std::max(size.y, kScoreFlashLeast);
    const FrId fx = FrCreate(frameId, kScoreStyleFlash, side + SCORE_SUMMARY_FLASH_A, CompassQuestEffectProc,
                             reinterpret_cast<uintptr_t>(&effect), nullptr);
    // The flash is anchored near the outer end of its half: 12 in from the left edge for side 0,
    // 12 in from the right edge for side 1. A second half at x 200 and 200 wide puts it at 388.
    const float x = side == 0 ? pos.x + kScoreFlashInset : pos.x + size.x - kScoreFlashInset;
    FrSetRect(fx, Vec2{x, pos.y + size.y / 2}, Vec2{1, 1});
  }

  Array<wchar> textA_, textB_;
};

// ---- A row of the box ----------------------------------------------------------------------------
constexpr FrImgListFile kScoreIcons{PixelFormat(2), 7, 0, 52, 52, 512, 128, SCORE_ICON_FILE, SCORE_ICON_CELLS};
// One icon list shared by all rows, set on the class's first use and null again after its last.
// Update checks it before drawing an icon.
HFrameImageList s_scoreIcons = nullptr;

constexpr uint32_t kRowFlagStrong = 0x1, kRowFlagClock = 0x2, kRowFlagTip = 0x4;
constexpr uint32_t kRowStyleFlash = 256, kRowStyleIcon = 0x300, kRowStyleClock = 0x80300, kRowStyleLabel = 0x20300,
                   kRowStyleValue = 0x4300;
constexpr uint32_t kRowIconCode = 7, kRowIconStage = 18, kRowIconFlags = 992, kRowIconSort = 0;
constexpr float kRowIcon = 52, kRowIconHalf = 26, kRowValueInset = 4, kRowTick = 0.5f;
constexpr uint32_t kRowPlaceValue = 304, kRowPlaceAlone = 274, kRowPlaceBeside = 148, kRowMeasureBeside = 20;
constexpr uint32_t kRowInsetTop = 16;

class ScoreRow : public UiCtlInstance {
 public:
  // The same helper is given both messages with the same list description. The pointer is cleared
  // afterwards so that the assertion holds if the class comes into use again.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) {
      EDASSERTMSG(!s_scoreIcons, "ScoreBoxRow: the icon list loaded twice");
      FrImgListForClass(msg, &s_scoreIcons, kScoreIcons);
    } else if (msg->message == FR_MSG_CLASS_LAST_GONE) {
      FrImgListForClass(msg, &s_scoreIcons, kScoreIcons);
      s_scoreIcons = nullptr;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  // The creating record fills the row without a flash; records that arrive later through OnControl
  // may flash.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GameEvtMissionScoreRec*>(CtlCreationDatum(p));
    if (rec) Update(*rec, false);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == SCORE_ROW_MSG_RECORD && p) Update(*reinterpret_cast<const GameEvtMissionScoreRec*>(p), true);
    return 0;
  }

  void OnTimer(uintptr_t p) override {
    const auto* timer = reinterpret_cast<const FrTimerRec*>(p);
    if (timer && timer->id == 0) Tick(false);
  }

  // Works from the top down, with r as the space still free: first the value, then the text and
  // icon in what is left below it.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    const float w = size[0];
    if (const FrId value = Kid(SCORE_ROW_VALUE)) {
      FrSizeSpec spec{};
      FrPlaceInRect(value, kRowPlaceValue, &r, &spec);
      FrInsetRect(kRowInsetTop, &r, kRowValueInset);
    }
    const FrId text = Text(), icon = Kid(SCORE_ROW_ICON), flash = Kid(SCORE_ROW_FLASH);
    if (!text) {
      if (icon) {
        FrSizeSpec spec{9, kRowIcon, kRowIcon, 0, 0, 0, 0};
        FrPlaceInRect(icon, kRowPlaceAlone, &r, &spec);
      }
      return;
    }
    if (icon) {
      // With a tooltip the text is offered the row's width less the icon; otherwise it is offered
      // 0.
      const Vec2 t = FrGetPreferredSize(text, Vec2{tip_ ? std::max(0.0f, w - kRowIcon) : 0, 0});
      // Moves the left edge so that the content comes out centred. In a row 200 wide with a text
      // of 60, the tooltip form starts at 70 - 26 = 44, which centres text and icon together (112
      // wide). Without a tooltip it starts at 70, which centres the text alone.
      r.x0 += (w - t.x) / 2 - (tip_ ? kRowIconHalf : 0);
      FrSizeSpec spec{9, t.x, t.y, 0, 0, 0, 0};
      FrPlaceInRect(text, kRowPlaceBeside, &r, &spec);
      // FrPlaceInRect has written the final place into spec, so the flash covers the text exactly.
      // This must come after the placing.
      if (flash) FrSetRect(flash, Vec2{spec.x, spec.y}, Vec2{spec.outWidth, spec.outHeight});
      FrSizeSpec iconSpec{9, kRowIcon, kRowIcon, 0, 0, 0, 0};
      FrPlaceInRect(icon, kRowPlaceBeside, &r, &iconSpec);
      FrInsetRect(kRowInsetTop, &r, std::max(spec.outHeight, iconSpec.outHeight));
      return;
    }
    const Vec2 t = FrGetPreferredSize(text, Vec2{tip_ ? w : 0, 0});
    FrSizeSpec spec{9, t.x, t.y, 0, 0, 0, 0};
    FrPlaceInRect(text, kRowPlaceAlone, &r, &spec);
    if (flash) FrSetRect(flash, Vec2{spec.x, spec.y}, Vec2{spec.outWidth, spec.outHeight});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // An available size of 0 is taken as no limit.
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
             rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
    Vec2 running{0, 0};
    if (const FrId value = Kid(SCORE_ROW_VALUE)) {
      FrSizeSpec spec{};
      FrMeasureInRect(value, kRowPlaceValue, &r, &running, &spec);
      FrInsetRectAccum(kRowInsetTop, &r, kRowValueInset, &running);
    }
    const FrId text = Text(), icon = Kid(SCORE_ROW_ICON);
    if (text && !icon) {
      FrSizeSpec spec{};
      FrMeasureInRect(text, kRowPlaceAlone, &r, &running, &spec);
    } else if (text) {
      // Keeps room for the icon beside the text. The max stops the rectangle from turning inside
      // out when less than 52 is available: a width of 30 gives an empty strip, not -22.
      FrRect narrower{r.x0, r.y0, std::max(r.x0, r.x1 - kRowIcon), r.y1};
      Vec2 inner{0, 0};
      FrSizeSpec spec{};
      FrMeasureInRect(text, kRowMeasureBeside, &narrower, &inner, &spec);
      // The value and the line below it are stacked, so widths take the larger and heights add up.
      // A text of 80 by 20 beside the icon needs a width of 132 and adds 52 to the height.
      running.x = std::max(running.x, inner.x + kRowIcon);
      running.y += std::max(inner.y, kRowIcon);
    } else if (icon) {
      running.x = std::max(running.x, kRowIcon);
      running.y += kRowIcon;
    }
    *rec->answer = running;
  }

  void OnDetach() override { FrKillTimer(frameId, 0); }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }
  // The label takes precedence over the clock. If both exist, only the label is measured and
  // placed.
  FrId Text() const {
    const FrId label = Kid(SCORE_ROW_LABEL);
    return label ? label : Kid(SCORE_ROW_CLOCK);
  }

  // Brings the row in line with the record, part by part: what the record has is created or
  // refreshed, what it lacks is destroyed. It may run any number of times, with any mix of parts
  // coming and going.
  void Update(const GameEvtMissionScoreRec& rec, bool flash) {
    // Must be set before the clock part, because Tick asks for the score clock by this key.
    key_ = rec.index;
    // The tooltip frame.
    const bool tip = (rec.flags & kRowFlagTip) != 0;
    // tip_ makes sure the handler is added once and popped once, with the index it was given,
    // however often the flag is repeated.
    if (tip && !tip_) {
      tipIndex_ = FrAddHandler(frameId, UiCtlTipProc, 0);
      tip_ = true;
    } else if (!tip && tip_) {
      FrPopHandler(frameId, tipIndex_);
      tip_ = false;
    }
    FrRequestLayout(frameId);
    // The clock.
    FrKillTimer(frameId, 0);
    if (rec.flags & kRowFlagClock) {
      seconds_ = 0;
      if (!Kid(SCORE_ROW_CLOCK)) ScoreMakeText(frameId, kRowStyleClock, SCORE_ROW_CLOCK, kScoreLookPlain);
      // Forced, because a clock that stands at 0 equals the seconds_ just reset and would
      // otherwise get no text.
      Tick(true);
    } else {
      ScoreDestroyChild(frameId, SCORE_ROW_CLOCK);
    }
    // The label, flashing when it changed.
    if (rec.text2 && rec.text2[0]) {
      FrId label = Kid(SCORE_ROW_LABEL);
      // A label made just now counts as changed, so it flashes too unless the row itself is being
      // created.
      bool changed = true;
      if (label) {
        Array<wchar> shown;
        // The comparison is with the text the label holds, so the row needs no copy of its own. It
        // has to come before the new text is set.
        FrSendMsg(label, kScoreMsgSourceText, 0, reinterpret_cast<uintptr_t>(&shown));
        changed = !shown.Count() || StrCmpW(shown.Data(), rec.text2) != 0;
      } else {
        label = FrCreate(frameId, kRowStyleLabel, SCORE_ROW_LABEL, CtlTextProc, 0, nullptr);
        FrSendMsg(label, kScoreMsgFormat, kScoreTextFormat, 0);
      }
      CtlTextSetText(label, rec.text2);
      FrSendMsg(label, kScoreMsgColour, rec.value2, 0);
      FrSetTextStyle(label, (rec.flags & kRowFlagStrong) ? kScoreLookStrong : 0);
      if (flash && changed) {
        ScoreDestroyChild(frameId, SCORE_ROW_FLASH);
        // Twice the line height, read after the style is set, since the style may change the font.
        float effect = 2 * FrGetLineHeight(label);
        const FrId fx = FrCreate(frameId, kRowStyleFlash, SCORE_ROW_FLASH, CompassQuestEffectProc,
                                 reinterpret_cast<uintptr_t>(&effect), nullptr);
        FrSetLayer(fx, 1);
      }
    } else {
      ScoreDestroyChild(frameId, SCORE_ROW_LABEL);
    }
    // The icon, tinted by its colour entry.
    if (ScoreRowIconShown(rec.value3) && s_scoreIcons) {
      Vec2 texSize{0, 0}, texOrigin{0, 0};
      HGrTexture texture = FrImgListCellTexture(s_scoreIcons, rec.value3, &texSize, &texOrigin);
      // Stays null if the cell yields no texture; the icon frame is still made and is sent a null
      // material.
      HGrMaterial material = nullptr;
      if (texture) {
        // Colour entry 0 is no team: the server's 0 leaves the picture untinted.
        if (rec.value4)
          if (const ConstColorRecord* c = ConstGetColor(rec.value4))
            GrTextureAdjustColor(texture, c->v[0], c->v[1], c->v[2], c->v[3], c->v[4]);
        material = GrMaterialCreate(1, &texture, &kRowIconCode, &kRowIconStage, nullptr, nullptr, kRowIconFlags,
                                    kRowIconSort);
        // The row gives up its own texture handle once the material has been built from it, and
        // the material handle after the image has been sent. Both are fetched afresh on each
        // update.
        HandleClose(texture);
      }
      FrId icon = Kid(SCORE_ROW_ICON);
      if (!icon) icon = FrCreate(frameId, kRowStyleIcon, SCORE_ROW_ICON, CtlImgProc, 0, nullptr);
      // A local record, so its address is valid only for the length of the send.
      CtlImgRec image{material, texSize, texOrigin, Vec2{kRowIcon, kRowIcon}};
      FrSendMsg(icon, 72, reinterpret_cast<uintptr_t>(&image), 0);
      HandleCloseSafe(material);
    } else {
      ScoreDestroyChild(frameId, SCORE_ROW_ICON);
    }
    // The value text.
    if (rec.text1 && rec.text1[0]) {
      FrId value = Kid(SCORE_ROW_VALUE);
      if (!value) value = ScoreMakeText(frameId, kRowStyleValue, SCORE_ROW_VALUE, kScoreLookPlain);
      CtlTextSetText(value, rec.text1);
      FrSendMsg(value, kScoreMsgColour, rec.value1, 0);
    } else {
      ScoreDestroyChild(frameId, SCORE_ROW_VALUE);
    }
  }

  // Shows whole seconds, so 61999 gives 61, and sets the text only when that number changes. Each
  // call arms timer 0 for the next one, which keeps the clock running until Update or OnDetach
  // kills the timer.
  void Tick(bool forced) {
    const uint32_t seconds = MsCliGetScoreClock(key_) / 1000;
    if (forced || seconds != seconds_) {
      seconds_ = seconds;
      if (const FrId clock = Kid(SCORE_ROW_CLOCK)) CtlTextSetText(clock, ConstFormatClock(seconds));
    }
    FrSetTimer(frameId, 0, kRowTick);
  }

  // The index of the record last shown, which is also the key of its score clock.
  uint32_t key_ = 0;
  uint32_t seconds_ = 0;
  bool tip_ = false;
  // Meaningful only while tip_ is true.
  uint32_t tipIndex_ = 0;
};

// ---- The box -------------------------------------------------------------------------------------
constexpr uint32_t kBoxRightHalf = 0x1, kBoxLowerY = 0x2, kBoxTall = 0x4;
constexpr uint32_t kBoxRowStyle = 256;

class ScoreBox : public UiCtlInstance {
 public:
  // The events listened for here arrive in OnControl, with the event number as the message.
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    FrListen(frameId, GameEvtMissionScore::kNumber);
    FrListen(frameId, GameEvtMissionScoreRemoved::kNumber);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GameEvtMissionScore::kNumber) {
      const auto* rec = GameEvtRecordOf<GameEvtMissionScore>(p);
      if (!rec) return 0;
      // The record's index is the row's child id, so a known index updates its row in place and a
      // new one makes a row. OnLayout finds rows by the same ids.
      if (const FrId row = FrGetChild(frameId, int32_t(rec->index))) {
        FrSendMsg(row, SCORE_ROW_MSG_RECORD, reinterpret_cast<uintptr_t>(rec), 0);
        return 0;
      }
      // A row without a place is still created, but hidden. Later records reach it as usual, and
      // OnLayout never visits its id.
      if (rec->index >= SCORE_BOX_PLACES)
        LogMsg(1, "ScoreBox: score entry %u has no place in the box; its row stays hidden", rec->index);
      const FrId row = FrCreate(frameId, kBoxRowStyle, int32_t(rec->index), ScoreBoxRowProc,
                                reinterpret_cast<uintptr_t>(rec), nullptr);
      if (rec->index >= SCORE_BOX_PLACES) FrShow(row, 0);
      FrRequestLayout(frameId);
    } else if (message == GameEvtMissionScoreRemoved::kNumber) {
      // For this event p is the index itself, not a pointer. The remaining rows keep their cells,
      // as a cell depends on the row's own key and not on how many rows there are.
      ScoreDestroyChild(frameId, int32_t(uint32_t(p)));
    }
    return 0;
  }

  // Works out which part of the root frame (frame 0) the box's centre lies in. A new layout is
  // requested only if the answer changed, so being placed again in the same region costs nothing.
  void OnPlaced(uintptr_t) override {
    Vec2 size{0, 0}, root{0, 0};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    FrGetGeometry(0, nullptr, &root, nullptr, nullptr);
    const Vec2 centre = FrMapPoint(frameId, Vec2{size.x / 2, size.y / 2}, 0);
    const uint32_t sides = ScoreBoxSides(centre, root, size);
    if (sides == sides_) return;
    sides_ = sides;
    FrRequestLayout(frameId);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = ScoreBoxMeasure(Vec2{rec->availWidth, rec->availHeight});
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    for (int32_t key = 0; key < int32_t(SCORE_BOX_PLACES); ++key) {
      const FrId row = FrGetChild(frameId, key);
      if (!row) continue;
      const Vec2 cell = ScoreBoxCell(uint32_t(key), sides_, Vec2{size[0], size[1]});
      const float h = FrGetPreferredSize(row, Vec2{SCORE_BOX_CELL_WIDTH, SCORE_BOX_CELL_HEIGHT}).y;
      // Rows stand on the bottom of their cell: one that is 30 shorter than the cell starts 30
      // lower, and one taller than the cell reaches above its top.
      FrSetRect(row, Vec2{cell.x, cell.y + SCORE_BOX_CELL_HEIGHT - h}, Vec2{SCORE_BOX_CELL_WIDTH, h});
    }
  }

 private:
  uint32_t sides_ = 0;
};

}  // namespace

// Accepts 0 to 10, 14, 16 and 17. Index 0 is a real icon, not "none"; 11, 12, 13, 15 and
// everything from 18 up show nothing.
bool ScoreRowIconShown(uint32_t index) { return index <= 10 || index == 14 || index == 16 || index == 17; }

// All three tests are strict, so a centre exactly in the middle sets neither position flag and a
// square box counts as wide. kBoxLowerY means the smaller y values. With a root of 1000 by 800, a
// centre at (700, 100) and a box of 400 by 200, the result is kBoxRightHalf | kBoxLowerY = 3.
uint32_t ScoreBoxSides(Vec2 centre, Vec2 root, Vec2 size) {
  uint32_t sides = 0;
  if (centre.x > root.x / 2) sides |= kBoxRightHalf;
  if (centre.y < root.y / 2) sides |= kBoxLowerY;
  if (size.y > size.x) sides |= kBoxTall;
  return sides;
}

// Only the shape of the offer counts, not its size: the answer is one of two fixed sizes, and
// equal sides give the wide one.
Vec2 ScoreBoxMeasure(Vec2 offered) {
  return offered.y > offered.x ? Vec2{SCORE_BOX_TALL_WIDTH, SCORE_BOX_TALL_HEIGHT}
                               : Vec2{SCORE_BOX_WIDE_WIDTH, SCORE_BOX_WIDE_HEIGHT};
}

// Turns a row's key into the top left corner of its cell. Keys 0, 1, 2, 4 and 5 lie on the first
// line and key 3 on the second. The sums are the same for both shapes; only the meaning of the two
// axes is swapped at the end.
Vec2 ScoreBoxCell(uint32_t key, uint32_t sides, Vec2 size) {
  const bool tall = (sides & kBoxTall) != 0;
  // Along the line the rows step by p around the centre c; across it the
  // first line lies at the edge the box is nearest to, the second beside it.
  const float p = tall ? SCORE_BOX_CELL_HEIGHT : SCORE_BOX_CELL_WIDTH;
  const float c = tall ? size.y / 2 : size.x / 2;
  float first, second;
  if (tall) {
    // At the right edge the second line lies 158 to the left of the first, otherwise 158 to its
    // right, so it always falls on the inner side. The wide form does the same with 108 up or
    // down.
    first = (sides & kBoxRightHalf) ? size.x - SCORE_BOX_CELL_WIDTH : 0;
    second = (sides & kBoxRightHalf) ? first - 158 : first + 158;
  } else {
    first = (sides & kBoxLowerY) ? 0 : size.y - SCORE_BOX_CELL_HEIGHT;
    second = (sides & kBoxLowerY) ? first + 108 : first - 108;
  }
  float along = 0, across = first;
  switch (key) {
    // Keys 1, 0 and 2 form a centred group with gaps of 8. With c = 300 and p = 150 they start at
    // 67, 225 and 383.
    case 1: along = c - (1.5f * p + 8); break;
    case 0: along = c - 0.5f * p; break;
    case 2: along = c + 0.5f * p + 8; break;
    // Keys 4 and 5 straddle the centre, 4 away from it on each side: with the same numbers they
    // start at 146 and 304.
    case 4: along = c - (p + 4); break;
    case 5: along = c + 4; break;
    case 3: along = c - 0.5f * p, across = second; break;
    default: return Vec2{0, 0};
  }
  return tall ? Vec2{across, along} : Vec2{along, across};
}

uint32_t ScoreSummaryProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ScoreSummary>(msg, p1, p2);
}
uint32_t ScoreBoxProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ScoreBox>(msg, p1, p2);
}
// ScoreBox creates its rows with this procedure, passing the score record as creation datum.
uint32_t ScoreBoxRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ScoreRow>(msg, p1, p2);
}
