// The vote dialog: six answers about a named player, the chosen one kept in
// a preference from one vote to the next, and the send of it to the server.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Game/Windows/Dialogs/GmDialogsInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kGmVoteStyleAnswer = 0x40300, kGmVoteStyleCancel = 0x22300, kGmVoteStyleSend = 0x20300;
constexpr uint32_t kGmVoteBtnUser = 2;
constexpr uint32_t kGmVoteParamLiteral = 7;
// Placement flags: the picture at the left, full-width rows from the top,
// the buttons from the bottom right.
constexpr uint32_t kGmVotePlacePicture = 134, kGmVotePlaceRow = 304, kGmVotePlaceButton = 137;
constexpr uint32_t kGmVoteEdgeLeft = 0x4, kGmVoteEdgeRight = 0x8, kGmVoteEdgeTop = 0x10;
constexpr float kGmVoteWidthMin = 450, kGmVoteExplanationMin = 80, kGmVotePictureRoom = 56, kGmVotePictureSide = 64;
constexpr uint32_t kGmVoteTipFrameAlign = 10, kGmVoteTipAlign = 5;

// Shared by all pictures and null until OnClass has had it filled. OnPaint draws nothing while it
// is null.
HFrameImageList g_gmVotePictures = nullptr;

// The picture: one cell of the shared sheet.
class GmVotePicture : public UiCtlInstance {
 public:
  // The class query is answered here and goes no further. Other messages that reach this hook are
  // offered to the image list helper first and then passed on.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) {
      CtlClassSetBase(p1, CtlDefProc);
      return 0;
    }
    FrImgListForClass(msg, &g_gmVotePictures, {PixelFormat(2), 7, 18, 64, 64, 256, 64, GM_VOTE_FILE_PICTURE, 3});
    return FrCallNextProc(msg, p1, p2);
  }
  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    if (!paint || !(paint->mask & 1) || !g_gmVotePictures) return;
    FrAddImageListCell(frameId, &paint->client, g_gmVotePictures, GM_VOTE_PICTURE_CELL, 0, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    *reinterpret_cast<const FrPreferredSizeRec*>(p)->answer = Vec2{kGmVotePictureSide, kGmVotePictureSide};
  }
};

uint32_t GmVotePictureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmVotePicture>(msg, p1, p2);
}

// The chosen answer is not a member: it lives in the preference GM_VOTE_PREF, and Chosen turns
// that value into a button index each time it is needed. A click on an answer writes the
// preference and ShowSelection reads it back, so the buttons, the explanation and the sent vote
// all follow from the same lookup.
class GmVote : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return GmDlgClassBase(msg, p1, p2); }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GameEvtCharNotice254Rec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->text, "GmVote: created without a player's name");
    // A kind of 0 makes the last answer unavailable for this vote. The dialog is otherwise the
    // same.
    open_ = rec->kind != 0;
    // The name is copied because Send needs it long after this method. Append takes the characters
    // without their terminator, so the zero is added separately: a name of 3 characters gives an
    // array of 4. A null text leaves an empty, terminated name.
    if (rec->text) name_.Append(rec->text, uint32_t(StrLenW(rec->text)));
    name_.Add(0);
    FrCreate(frameId, 0, GM_VOTE_PICTURE, GmVotePictureProc, 0, u"ImgVote");
    const FrId name = FrCreate(frameId, 0, GM_VOTE_NAME, CtlTextMlProc, 0, u"TxtName");
    CtlTextMlSetText(name, TextFormatId(GM_VOTE_TEXT_NAME, kGmVoteParamLiteral, name_.Data(), 0));
    // An answer button's id is its index in GM_VOTE_ANSWER_TABLE. The click handler, the layout
    // and Chosen all use the one as the other.
    for (uint32_t i = 0; i < GM_VOTE_ANSWERS; ++i) {
      const FrId answer = FrCreate(frameId, kGmVoteStyleAnswer, int32_t(i), UiCtlBtnProc, 0, nullptr);
      CtlBtnSetText(answer, TextFromId(GM_VOTE_ANSWER_TABLE[i].caption));
    }
    // Created without text; ShowSelection fills it in for the chosen answer.
    FrCreate(frameId, 0, GM_VOTE_EXPLANATION, CtlTextMlProc, 0, u"TxtExplanation");
    const FrId cancel = FrCreate(frameId, kGmVoteStyleCancel, GM_VOTE_CANCEL, UiCtlBtnProc, 0, u"BtnCancel");
    CtlBtnSetText(cancel, TextFromId(GM_VOTE_TEXT_CANCEL));
    const FrId send = FrCreate(frameId, kGmVoteStyleSend, GM_VOTE_SEND, UiCtlBtnProc, 0, u"BtnSend");
    CtlBtnSetText(send, TextFromId(GM_VOTE_TEXT_SEND));
    for (FrId button : {cancel, send}) FrAddHandler(button, UiCtlBtnProc, kGmVoteBtnUser);
    if (!open_) {
      const FrId last = Child(GM_VOTE_ANSWER_LAST);
      FrEnable(last, 0);
      const wchar* tip = TextFromId(GM_VOTE_TEXT_UNAVAILABLE);
      // The tip's size is in bytes and includes the terminator: 10 characters take (10 + 1) * 2 =
      // 22.
      FrSetTooltip(last, 0, UiTipProc, tip, uint32_t((StrLenW(tip) + 1) * sizeof(wchar)));
      FrSetTooltipPlacement(last, kGmVoteTipFrameAlign, kGmVoteTipAlign, Vec2{0, 0});
    }
    // Must come after the last answer has been disabled. Chosen asks whether a button is enabled,
    // and run earlier it would show a stored last answer as selected although it cannot be given.
    ShowSelection();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != kGmDlgNotifyClick) return;
    if (n->childId >= GM_VOTE_ANSWER_FIRST && n->childId <= GM_VOTE_ANSWER_LAST) {
      // Kept at once: a cancelled dialog remembers the answer for the next vote.
      PrSetValue(GM_VOTE_PREF, GM_VOTE_ANSWER_TABLE[n->childId].value);
      // Reads the preference just written, so it has to follow PrSetValue.
      ShowSelection();
    } else if (n->childId == GM_VOTE_SEND) {
      // Goes through Chosen and not straight to the preference, so the vote sent is the one shown
      // as selected, even where the stored value is unknown or its button is disabled.
      ChCliSendVote(name_.Data(), GM_VOTE_ANSWER_TABLE[Chosen()].value);
      FrDestroy(frameId);
    } else if (n->childId == GM_VOTE_CANCEL) {
      FrDestroy(frameId);
    }
  }

  // Places the children in order out of one shrinking rectangle. The picture comes first so that
  // the rows start to the right of it. Cancel is placed before Send and so takes the outer right
  // position. Changes to the gaps here need the matching change in OnPreferredSize.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float line = FrGetLineHeight(frameId), g = line / 2;
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(Child(GM_VOTE_PICTURE), kGmVotePlacePicture, &r, nullptr);
    FrInsetRect(kGmVoteEdgeLeft, &r, line);
    FrPlaceInRect(Child(GM_VOTE_NAME), kGmVotePlaceRow, &r, nullptr);
    FrInsetRect(kGmVoteEdgeTop, &r, g);
    for (uint32_t i = 0; i < GM_VOTE_ANSWERS; ++i) {
      // This gap adds to the one below the name, so the first answer stands a whole line below it
      // and the others half a line apart.
      FrInsetRect(kGmVoteEdgeTop, &r, g);
      FrPlaceInRect(Child(int32_t(i)), kGmVotePlaceRow, &r, nullptr);
    }
    FrInsetRect(kGmVoteEdgeTop, &r, g);
    FrPlaceInRect(Child(GM_VOTE_EXPLANATION), kGmVotePlaceRow, &r, nullptr);
    FrInsetRect(kGmVoteEdgeTop, &r, g);
    FrPlaceInRect(Child(GM_VOTE_CANCEL), kGmVotePlaceButton, &r, nullptr);
    FrInsetRect(kGmVoteEdgeRight, &r, g);
    FrPlaceInRect(Child(GM_VOTE_SEND), kGmVotePlaceButton, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const float g = FrGetLineHeight(frameId) / 2;
    const Vec2 none{0, 0};
    float inner = kGmVoteWidthMin;
    for (uint32_t i = 0; i < GM_VOTE_ANSWERS; ++i)
      inner = std::max(inner, FrGetPreferredSize(Child(int32_t(i)), none).x + 4 * g);
    const Vec2 cancel = FrGetPreferredSize(Child(GM_VOTE_CANCEL), none);
    const Vec2 send = FrGetPreferredSize(Child(GM_VOTE_SEND), none);
    inner = std::max(inner, cancel.x + send.x + g);
    // The width has to be final here, since the heights below are asked for at this width and
    // wrapped text depends on it.
    const Vec2 at{inner, 0};
    float height = FrGetPreferredSize(Child(GM_VOTE_NAME), at).y + g;
    for (uint32_t i = 0; i < GM_VOTE_ANSWERS; ++i) height += g + FrGetPreferredSize(Child(int32_t(i)), at).y;
    // A short explanation still reserves the minimum height, so switching between short ones does
    // not change the size asked for.
    height += g + std::max(kGmVoteExplanationMin, FrGetPreferredSize(Child(GM_VOTE_EXPLANATION), at).y);
    // With six answers the gaps add up to ten half lines: one under the name, six above the
    // answers, one above the explanation and two here. At a line height of 16 that is 80.
    height += 2 * g + send.y;
    *rec->answer = Vec2{inner + g + kGmVotePictureRoom, height};
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // The button of the stored answer; a stored value no button has (a
  // preference file's), or the unavailable answer, shows the first button.
  uint32_t Chosen() const {
    const uint32_t value = PrGetValue(GM_VOTE_PREF);
    // The first table entry with the stored value decides. If its button is disabled, the fallback
    // is used without a log line. The preference itself is not corrected, so the stored answer
    // shows again in a later vote where it is available.
    for (uint32_t i = 0; i < GM_VOTE_ANSWERS; ++i)
      if (GM_VOTE_ANSWER_TABLE[i].value == value) return FrIsEnabled(Child(int32_t(i))) ? i : GM_VOTE_FALLBACK_BUTTON;
    static bool s_gmVoteLoggedValue = false;
    if (!s_gmVoteLoggedValue) LogMsg(2, "GmVote: a stored answer of %u; the first answer shows", value);
    s_gmVoteLoggedValue = true;
    return GM_VOTE_FALLBACK_BUTTON;
  }

  void ShowSelection() const {
    const uint32_t chosen = Chosen();
    // Tells all the buttons their state, on or off, so the previous choice is cleared without
    // having to be remembered.
    for (uint32_t i = 0; i < GM_VOTE_ANSWERS; ++i) CtlSendMsg71(Child(int32_t(i)), i == chosen ? 1 : 0);
    CtlTextMlSetText(Child(GM_VOTE_EXPLANATION), TextFromId(GM_VOTE_ANSWER_TABLE[chosen].explanation));
  }

  // Ends with a zero from OnAttach on, so Data() can be passed as a string.
  Array<wchar> name_;
  bool open_ = false;
};

}  // namespace

uint32_t VoteProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmVote>(msg, p1, p2);
}
