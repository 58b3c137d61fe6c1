// The unlock blurb: a hero, an unlock with a portrait, a mission or a skill
// just gained, with a heading, the name, a description and a picture, and a
// chat line when it shows.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Windows/Timed/GmTimedNoticeInternal.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlMissionImageApi.h"

#include <algorithm>

namespace {

// A timed notice is built once from a creation record, whose kind decides how the record's data is
// read and which picture, if one can be had, stands beside the three texts. Attaching makes the
// picture first, then the texts, and leaves the frame transparent. Layout and measuring share one
// lookup for the picture and its size, so both reserve the same space. When the notice is shown,
// the name is read back from its text child and posted to chat if it is encoded text.
constexpr uint32_t kGmUnlockHeadStyle = 0x80300, kGmUnlockDescStyle = 768, kGmUnlockPictureStyle = 8192;
constexpr uint32_t kGmUnlockHeadText = 9, kGmUnlockNameText = 8, kGmUnlockDescText = 0;
constexpr uint32_t kGmUnlockMsgSpanColour = 77;
constexpr uint32_t kGmUnlockPlacePicture = 148, kGmUnlockPlaceText = 304, kGmUnlockPlaceDesc = 96;
constexpr float kGmUnlockPictureGap = 8, kGmUnlockHeadGap = 2, kGmUnlockNameGap = 4, kGmUnlockDescWidest = 200;
constexpr uint32_t kGmTextParamEncoded = 10;

class GmUnlockBlurb : public GmTimedNoticeItem {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return GmTimedNoticeClassQuery(msg, p1, p2, UiCtlTipProc, true);
  }

  // The data pointer has no type of its own: kind 0 reads a hero record, kind 1 a portrait record,
  // kinds 2 and 3 a bare 32-bit number. A caller that pairs the wrong data with a kind has its
  // memory misread, since nothing here can detect it.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmUnlockBlurbRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->data, "GmUnlockBlurbProc: no creation record");
    // The kind later indexes the heading and chat tables, and the switch takes whatever is not 0,
    // 1 or 2 as a skill, so a larger value must stop here.
    EDASSERTMSG(rec->kind <= 3, "GmUnlockBlurbProc: no such kind");
    kind_ = rec->kind;
    GmTimedNoticePeers& peers = GmTimedNoticePeersGet();
    const wchar* name = nullptr;
    const wchar* description = nullptr;
    switch (kind_) {
      case 0: {
        const auto& hero = *static_cast<const GmUnlockHeroData*>(rec->data);
        name = TextFromId(peers.HeroNameId(hero.hero));
        description = TextFromId(peers.HeroDescriptionId(hero.hero));
        HeroPortrait(hero);
        break;
      }
      case 1: {
        const auto& unlock = *static_cast<const GmUnlockPortraitData*>(rec->data);
        name = unlock.name;
        description = unlock.description;
        // Without a description there is no text to time the notice by, so the shortest time is
        // set at once; otherwise the time is worked out when the description's markup arrives.
        if (!description || !description[0]) seconds_ = GM_UNLOCK_SHORTEST;
        // With no material no image child is made; Picture then finds nothing and the texts get
        // the full width.
        if (HandleRec* material = peers.PortraitMaterial(unlock.portrait)) {
          const FrId image = FrCreate(frameId, kGmUnlockPictureStyle, GM_UNLOCK_CHILD_IMAGE, CtlImgProc, 0, nullptr);
          CtlImgSetImage(image, material, Vec2{52, 64}, Vec2{1, 1}, Vec2{0, 0});
          // The material is released here, after the image has been given it, so the handle must
          // not be used below.
          HandleClose(material);
        }
        break;
      }
      case 2: {
        const uint32_t mission = *static_cast<const uint32_t*>(rec->data);
        name = TextFromId(peers.MissionNameId(mission));
        description = TextFromId(peers.MissionDescriptionId(mission));
        FrCreate(frameId, kGmUnlockPictureStyle, GM_UNLOCK_CHILD_MISSION, UiMissionImageProc, mission, nullptr);
        break;
      }
      default: {
        const uint32_t skill = *static_cast<const uint32_t*>(rec->data);
        name = TextFromId(peers.SkillNameId(skill));
        // A number at or past the limit gets a placeholder description and no icon, so neither the
        // description lookup nor the icon sees it.
        if (skill >= GM_TIMED_SKILL_LIMIT) {
          GmTimedNoticeLogOnce("GmUnlockBlurbProc: a skill beyond the table", skill);
          description = TextFromId(TextIdPlaceholder);
        } else {
          description = peers.SkillDescription(skill);
          const FrId icon = FrCreate(frameId, 0, GM_UNLOCK_CHILD_SKILL, GmCtlSkImageProc, 0, nullptr);
          FrSendMsg(icon, GM_SKIMG_SKILL, skill, 0);
        }
        break;
      }
    }
    Text(GM_UNLOCK_CHILD_HEADING, kGmUnlockHeadStyle, kGmUnlockHeadText, TextFromId(GM_UNLOCK_HEADING[kind_]));
    const FrId nameText = Text(GM_UNLOCK_CHILD_NAME, kGmUnlockHeadStyle, kGmUnlockNameText, name);
    FrSendMsg(nameText, kGmUnlockMsgSpanColour, GM_UNLOCK_NAME_COLOUR, 0);
    FrSetAppValue(nameText, kind_);
    // The description child is made even when the description is null, because layout, measuring
    // and the notify handler look it up for every kind.
    Text(GM_UNLOCK_CHILD_DESCRIPTION, kGmUnlockDescStyle, kGmUnlockDescText, description ? description : u"");
    FrSetOpacity(frameId, 0);
  }

  // Only HeroPortrait listens for the tick and makes this child, so the other kinds have nothing
  // to update.
  void OnTick(uintptr_t) override {
    if (const FrId portrait = FrGetChild(frameId, GM_UNLOCK_CHILD_PORTRAIT))
      GmTimedNoticeDollOpacity(frameId, portrait);
  }

  void OnButtonDown(uintptr_t p) override {
    GmNoticeItemCloseOnClick(frameId, reinterpret_cast<const FrMouseMsgRec*>(p));
  }

  // The description's markup is reported after the child is created, so the display time is
  // computed on that notice and not in OnAttach.
  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId == GM_UNLOCK_CHILD_DESCRIPTION && rec->code == CTL_NOTIFY_MARKUP_ARRIVED)
      TimeFromText(FrGetChild(frameId, GM_UNLOCK_CHILD_DESCRIPTION), false, GM_UNLOCK_SHORTEST);
  }

  // One rectangle is used up step by step, the picture from the left and then the texts from the
  // top, so the order of the calls is the order on screen. The top is the edge with the largest y.
  // A picture 64 wide and its gap of 8 leave the texts starting at 72.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    Vec2 side{0, 0};
    if (const FrId picture = Picture(&side)) {
      FrSizeSpec spec{GM_TIMED_SIZE_EXACT, side.x, side.y, 0, 0, 0, 0};
      FrPlaceInRect(picture, kGmUnlockPlacePicture, &r, &spec);
      FrInsetRect(FR_PLACE_MIN_X, &r, kGmUnlockPictureGap);
    }
    FrPlaceInRect(FrGetChild(frameId, GM_UNLOCK_CHILD_HEADING), kGmUnlockPlaceText, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, kGmUnlockHeadGap);
    FrPlaceInRect(FrGetChild(frameId, GM_UNLOCK_CHILD_NAME), kGmUnlockPlaceText, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, FrGetLineHeight(frameId));
    FrPlaceInRect(FrGetChild(frameId, GM_UNLOCK_CHILD_DESCRIPTION), kGmUnlockPlaceDesc, &r, nullptr);
  }

  // The picture and its gap come off the offered width first, but the description is measured at
  // no less than 200. Offered 240 beside a 64 wide picture, the heading and name get 240 - 72 =
  // 168 and the description 200, so the answer can reach 272 and exceed the offer.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    Vec2 side{0, 0};
    const float pictureWidth = Picture(&side) ? side.x + kGmUnlockPictureGap : 0;
    const float offered = std::max(0.0f, rec->availWidth - pictureWidth);
    const Vec2 head = FrGetPreferredSize(FrGetChild(frameId, GM_UNLOCK_CHILD_HEADING), Vec2{offered, 0});
    const Vec2 name = FrGetPreferredSize(FrGetChild(frameId, GM_UNLOCK_CHILD_NAME), Vec2{offered, 0});
    const Vec2 desc = FrGetPreferredSize(FrGetChild(frameId, GM_UNLOCK_CHILD_DESCRIPTION),
                                         Vec2{std::max(offered, kGmUnlockDescWidest), 0});
    // The line height matches the blank line OnLayout leaves above the description. If the texts
    // add up to less than the picture's height, the picture decides: 50 beside a 64 high picture
    // gives 64.
    const float texts = head.y + name.y + kGmUnlockNameGap + FrGetLineHeight(frameId) + desc.y;
    *rec->answer = Vec2{std::max({head.x, name.x, desc.x}) + pictureWidth, std::max(texts, side.y)};
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t r) {
    uint32_t answer = 0;
    OnQueueMessage(message, r, &answer);
    return answer;
  }

 protected:
  void OnShown() override {
    Array<wchar> name(32);
    // The name pointer from OnAttach is not kept, so the text child is the source for the chat
    // line.
    CtlTextMlGetSourceText(FrGetChild(frameId, GM_UNLOCK_CHILD_NAME), &name);
    // The chat line takes the name as an encoded parameter; a name that is
    // none (an unlock's text from the server, say) gets no line.
    if (name.IsEmpty() || !TextIsEncoded(name.Data()))
      return GmTimedNoticeLogOnce("GmUnlockBlurbProc: a name that is no encoded text has no chat line", kind_);
    GmTimedNoticePeersGet().PostText(GM_UNLOCK_CHAT_CHANNEL,
                                     TextFormatId(GM_UNLOCK_CHAT[kind_], kGmTextParamEncoded, name.Data(), 0));
  }

 private:
  FrId Text(int32_t id, uint32_t style, uint32_t textStyle, const wchar* text) {
    const FrId frame = FrCreate(frameId, style, id, CtlTextMlProc, reinterpret_cast<uintptr_t>(text), nullptr);
    FrSetTextStyle(frame, textStyle);
    // The texts take no mouse input, which leaves clicks to the notice's own OnButtonDown.
    FrSetMouseMask(frame, 0, ~0u);
    return frame;
  }

  // A notice has at most one of these children, so the search order does not matter. The side is
  // written only when a picture is found, and callers must start it at zero. The 52 by 64 has to
  // stay equal to the size given to the image in OnAttach.
  FrId Picture(Vec2* side) const {
    for (int32_t id : {GM_UNLOCK_CHILD_IMAGE, GM_UNLOCK_CHILD_PORTRAIT, GM_UNLOCK_CHILD_SKILL, GM_UNLOCK_CHILD_MISSION})
      if (const FrId picture = FrGetChild(frameId, id)) {
        *side = id == GM_UNLOCK_CHILD_IMAGE ? Vec2{52, 64} : Vec2{64, 64};
        return picture;
      }
    return 0;
  }


  void HeroPortrait(const GmUnlockHeroData& hero) {
    HandleRec* composite = GmTimedNoticePeersGet().HeroComposite(hero);
    // The portrait's backdrop takes the colour below.
    const FrId portrait = FrCreate(frameId, GM_DOLL_STYLE_BACKDROP, GM_UNLOCK_CHILD_PORTRAIT, GmDollProc, 0, nullptr);
    FrAddHandler(portrait, UiWindowBackgroundProc, 1);
    // The message carries the address of the local handle, not the handle itself, and it is sent
    // even when the composite is null. The handle is closed only after the send returns.
    FrSendMsg(portrait, GM_DOLL_MSG_MODEL, reinterpret_cast<uintptr_t>(&composite), 0);
    if (composite) HandleClose(composite);
    GmTimedNoticeDollOpacity(frameId, portrait);
    const int32_t range[2] = {-1, 1};
    FrSendMsg(portrait, GM_DOLL_MSG_RANGE, reinterpret_cast<uintptr_t>(range), 0);
    const uint32_t view[3] = {0, 0, 14};
    FrSendMsg(portrait, GM_DOLL_MSG_VIEW, reinterpret_cast<uintptr_t>(view), 0);
    const uint32_t look[2] = {3, 1};
    FrSendMsg(portrait, GM_DOLL_MSG_LOOK, reinterpret_cast<uintptr_t>(look), 0);
    // OnTick depends on this to keep the portrait's opacity up to date.
    FrListen(frameId, FR_BCAST_TICK);
  }

  uint32_t kind_ = 0;
};

}  // namespace

uint32_t GmUnlockBlurbProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmUnlockBlurb>(msg, p1, p2);
}
