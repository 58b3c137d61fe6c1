// The hint: a text with an optional picture (an archive image, or the icon
// of the skill on one of the player's bar slots) on the side of the screen
// the hint stands on.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Windows/Timed/GmTimedNoticeInternal.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// The creation record decides at attach which children exist: at most one picture and, if there is
// a text, a text child. A record with a time leaves the hint waiting for the queue's message 70;
// without one, the text child's arrival notification sets the time and asks the queue. Once
// placed, the hint works out which half of the screen it is on, and measuring and layout put the
// picture on that side.
constexpr uint32_t kGmHintTextStyleIndex = 7;

class GmHint : public GmTimedNoticeItem {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return GmTimedNoticeClassQuery(msg, p1, p2, UiCtlHintProc, true);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GameEvtCharNotice122Rec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "GmHintProc: no creation record");
    // 2500 milliseconds become 2.5 seconds; TimerSeconds adds the fade, so timer 0 runs for 3.5.
    seconds_ = float(rec->millis) * 0.001f;
    kind_ = rec->fourth;
    FrSetTextStyle(frameId, kGmHintTextStyleIndex);
    GmTimedNoticePeers& peers = GmTimedNoticePeersGet();
    if (kind_ >= GM_HINT_KIND_SLOT_FIRST && kind_ <= GM_HINT_KIND_SLOT_LAST) {
      // Kind 9 reads bar slot 3. An empty slot gives skill 0 and no picture, and for these kinds
      // the record's image is not looked at.
      const uint32_t skill = peers.SlotSkill(peers.PlayerAgent(), kind_ - GM_HINT_KIND_SLOT_FIRST);
      if (skill >= GM_TIMED_SKILL_LIMIT) {
        GmTimedNoticeLogOnce("GmHintProc: a bar skill beyond the table", skill);
      } else if (skill) {
        const FrId icon = FrCreate(frameId, 0, GM_HINT_CHILD_SKILL, GmCtlSkImageProc, 0, nullptr);
        FrSetMouseMask(icon, 0, ~0u);
        FrSendMsg(icon, GM_SKIMG_SKILL, skill, 0);
      }
    } else if (rec->third) {
      // An image the archive lacks, or whose material cannot be made, leaves the text alone.
      if (HandleRec* material = peers.ImageMaterial(rec->third)) {
        const FrId image = FrCreate(frameId, GM_HINT_IMAGE_STYLE, GM_HINT_CHILD_IMAGE, CtlImgProc, 0, nullptr);
        CtlImgSetImage(image, material, Vec2{GM_HINT_IMAGE_SIDE, GM_HINT_IMAGE_SIDE}, Vec2{1, 1}, Vec2{0, 0});
        // ImageMaterial leaves closing to its caller, so this reference is given up once the image
        // control has been handed the material.
        HandleClose(material);
      } else {
        GmTimedNoticeLogOnce("GmHintProc: an image without its file or material", rec->third);
      }
    }
    if (rec->text) {
      const FrId text = FrCreate(frameId, GM_HINT_TEXT_STYLE, GM_HINT_CHILD_TEXT, CtlTextMlProc,
                                 reinterpret_cast<uintptr_t>(rec->text), nullptr);
      FrSetMouseMask(text, 0, ~0u);
    }
    // Without a text no arrival notification can ever supply a time, so the item is marked for
    // removal at its turn. A picture with a time but no text is still a valid hint.
    if (!rec->text && seconds_ == 0) {
      GmTimedNoticeLogOnce("GmHintProc: a hint without text or time", rec->first);
      vacant_ = true;
    }
    FrSetOpacity(frameId, 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId == GM_HINT_CHILD_TEXT && rec->code == CTL_NOTIFY_MARKUP_ARRIVED)
      TimeFromText(FrGetChild(frameId, GM_HINT_CHILD_TEXT), false);
  }

  void OnPlaced(uintptr_t) override {
    Vec2 pos{0, 0}, size{0, 0};
    FrGetGeometry(frameId, &pos, &size, nullptr, nullptr);
    const Vec2 centre = FrMapPoint(frameId, Vec2{size.x / 2, size.y / 2}, 0);
    // On a screen 1600 wide a centre at 799 is left and one at 800 is right.
    const bool left = centre.x < FrGetScreenSize().x / 2;
    // A layout is requested only when the side changes; asking at every placement could keep
    // layout and placement setting each other off.
    if (left == left_) return;
    left_ = left;
    FrRequestLayout(frameId);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    float side = 0;
    if (const FrId picture = Picture(&side)) {
      FrSizeSpec spec{GM_TIMED_SIZE_EXACT, side, side, 0, 0, 0, 0};
      FrPlaceInRect(picture, left_ ? GM_HINT_PLACE_LEFT : GM_HINT_PLACE_RIGHT, &r, &spec);
      // Masking takes 148 down to 4 and 152 down to 8, the bits in which the two placements
      // differ, so the gap is cut on the picture's side.
      FrInsetRect((left_ ? GM_HINT_PLACE_LEFT : GM_HINT_PLACE_RIGHT) & ~0x10u & ~0x80u, &r, GM_HINT_GAP);
    }
    if (const FrId text = FrGetChild(frameId, GM_HINT_CHILD_TEXT)) FrPlaceInRect(text, GM_HINT_PLACE_TEXT, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    FrRect r{0, 0, rec->availWidth, GM_TIMED_UNLIMITED};
    Vec2 running{0, 0};
    float side = 0;
    if (const FrId picture = Picture(&side)) {
      FrSizeSpec spec{GM_TIMED_SIZE_EXACT, side, side, 0, 0, 0, 0};
      FrMeasureInRect(picture, left_ ? GM_HINT_PLACE_LEFT : GM_HINT_PLACE_RIGHT, &r, &running, &spec);
      FrInsetRectAccum((left_ ? GM_HINT_PLACE_LEFT : GM_HINT_PLACE_RIGHT) & ~0x10u & ~0x80u, &r, GM_HINT_GAP, &running);
    }
    if (const FrId text = FrGetChild(frameId, GM_HINT_CHILD_TEXT)) {
      FrSizeSpec spec{};
      FrMeasureInRect(text, GM_HINT_PLACE_TEXT, &r, nullptr, &spec);
      // Picture and text stand side by side, so widths add up and the greater height wins: a
      // running size of 100 by 96 and a text of 200 by 40 give 300 by 96.
      running.x += spec.outWidth;
      running.y = running.y > spec.outHeight ? running.y : spec.outHeight;
    }
    *rec->answer = running;
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t r) {
    uint32_t answer = 0;
    OnQueueMessage(message, r, &answer);
    return answer;
  }

 protected:
  // Called from the base's Show behind its showing_ guard, so the highlight event goes out once
  // for each showing.
  void OnShown() override {
    GameEvtGmHintHighlightRec rec{kind_};
    GameEvtSend<GameEvtGmHintHighlight>(&rec);
  }

 private:
  // Returns the picture's frame and sets its side length; without a picture it returns 0 and
  // leaves *side as it was.
  FrId Picture(float* side) const {
    if (const FrId image = FrGetChild(frameId, GM_HINT_CHILD_IMAGE)) return *side = GM_HINT_IMAGE_SIDE, image;
    if (const FrId icon = FrGetChild(frameId, GM_HINT_CHILD_SKILL)) return *side = GM_HINT_SKILL_SIDE, icon;
    return 0;
  }

  uint32_t kind_ = 0;
  bool left_ = true;
};

}  // namespace

uint32_t GmHintProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmHint>(msg, p1, p2);
}
