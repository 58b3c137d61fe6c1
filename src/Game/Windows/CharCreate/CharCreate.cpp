// The character creation window: owns the creation context, shows the step
// controls of the current step, carries out the navigation buttons, and runs
// the create request to the game server and the play request to the
// authentication server that follow the last step.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/TimeApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/CpsApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiArtDrawApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiIconApi.h"
#include "Ui/UiPregameApi.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Drives a six-step wizard from two tables: one says which child controls appear in which steps,
// the other gives each step its form and title. Button and page notifications change the step
// number in a context shared with the children, and the step event then makes, shows or hides
// children to match. Create stores the typed name, disables the controls and sends the request. A
// refusal opens a dialog that can send it again; a success starts the play request, whose posted
// answer ends in a notification to the parent or in an error dialog. Profession and dye requests
// that have to wait are sent from the draw pass.
struct CharCreateRow {
  const wchar* name;
  FrProc proc;
  uint32_t steps;  // bit n: shown in step n
  // Zero leaves the frame's layer as created; Make sets any other value.
  int32_t layer;
  // A focus row gets the group handler when made and takes the focus whenever its step is shown.
  // No step has two such rows, so the choice is never ambiguous.
  bool focus;
};
constexpr uint32_t kCharCreateAllSteps = 0x3F;
// Indexed by child id, so the row order must match the CR_CHILD_ values. A steps mask is tested
// against 1 << step: 0x1F shows Next in steps 0 to 4, 0x3E shows Prev in steps 1 to 5, and Cancel
// takes Prev's place in step 0.
const CharCreateRow kCharCreateRows[CR_CHILD_TABLE_COUNT] = {
    {u"Appearance", CrAppearanceProc, 1u << 3, 0, false},
    {u"BodyScale", CrBodyScaleProc, 1u << 4, 0, false},
    {u"CameraHelp", CharCreateCameraHelpProc, 1u << 5, 0, false},
    {u"Chapter", CrChapterProc, 1u << 0, 0, false},
    {u"Doll", CrAppearanceDollProc, (1u << 3) | (1u << 4) | (1u << 5), 0, false},
    {u"ItemColor", CrItemColorProc, 1u << 4, 0, false},
    {u"Name", CrNameProc, 1u << 5, 0, true},
    {u"Profession", CrProfessionProc, 1u << 1, 0, false},
    {u"Sex", CrSexProc, 1u << 2, 0, true},
    {u"State", CrStateProc, kCharCreateAllSteps, 0, false},
    {u"StateCancel", CharCreateBtnCancelProc, 1u << 0, 2, false},
    {u"StateCreate", CharCreateBtnCreateProc, 1u << 5, 2, false},
    {u"StateNext", CharCreateBtnNextProc, 0x1F, 2, false},
    {u"StatePrev", CharCreateBtnPrevProc, 0x3E, 2, false},
    {u"StateTitle", UiTitleTextProc, kCharCreateAllSteps, 1, false},
};

struct CharCreateStepLook {
  const wchar* form;
  uint32_t title;
};
// Indexed by the step number, in the same order as the bits of the steps masks. The title is a
// text id that ShowStep resolves whenever it shows the step.
const CharCreateStepLook kCharCreateSteps[CR_STEP_COUNT] = {
    {u"CharCreate-StateChapterSelection", 362}, {u"CharCreate-StateProfession", 364},
    {u"CharCreate-StateSex", 366},              {u"CharCreate-StateAppearance", 360},
    {u"CharCreate-StateBody", 361},             {u"CharCreate-StateName", 365},
};

// Bits of flags_. Cancelled is set by the Cancel button and never cleared; PlayPending is set from
// the sending of the play request until its answer arrives.
constexpr uint32_t kCharCreateFlagCancelled = 0x1, kCharCreateFlagPlayPending = 0x2;
constexpr uint32_t kCharCreatePrefOrder = 1, kCharCreatePrefLastName = 2;
// The longest order string in bytes, without its terminator; the buffers below are sized from it.
constexpr uint32_t kCharCreateOrderMax = 255;
constexpr uint32_t kCharCreatePlayKind = GC_EVENT_CHARACTER_PLAY;  // 35
constexpr uint32_t kCharCreatePlayCancelled = 1;
// The buttons' captions and looks.
constexpr uint32_t kCharCreateTextBack = 27, kCharCreateTextNext = 28, kCharCreateTextCreate = 447;
constexpr uint32_t kCharCreateBtnBack = 0x2000, kCharCreateBtnForward = 0x4000, kCharCreateBtnDisabled = 0x2;
// The camera help child.
constexpr uint32_t kCharCreateHelpText = 438, kCharCreateHelpTexture = 175120, kCharCreateHelpTextStyle = 256,
                   kCharCreateHelpColour = 0xFFFFFFFF, kCharCreateHelpTextFlags = 16;
constexpr uint32_t kCharCreateHelpMsgColour = 74, kCharCreateHelpMsgFlags = 75;
constexpr float kCharCreateHelpSide = 64;
constexpr uint32_t kCharCreateHelpOp = 7, kCharCreateHelpStage = 18, kCharCreateHelpMaterial = 992;

// Null means the play request goes out through GcQueueNameCommand.
CharCreatePlayCommand s_charCreatePlay = nullptr;

void CharCreatePlayClick() {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(CR_SOUND_CLICK, name);
  UiPlaySound(name, 0);
}

// The order preference with the new character's byte placed among the
// characters that sort before it by name.
void CharCreateStoreOrder(const wchar* newName, uint32_t slotIndex) {
  // Zeroed first, so strlen finds an end even if no preference has been written.
  char old[kCharCreateOrderMax + 1] = {};
  PrGetStringBytes(kCharCreatePrefOrder, old, sizeof old);
  const size_t oldLength = std::strlen(old);
  std::vector<GcCharacterSummary> listed;
  GcCharacterSummary summary{};
  // Indices are read until the first one that gives no character, and only characters with status
  // 0 count towards the position.
  for (uint32_t i = 0; GcGetCharacter(i, &summary); ++i)
    if (summary.status == 0) listed.push_back(summary);
  std::sort(listed.begin(), listed.end(), [](const GcCharacterSummary& a, const GcCharacterSummary& b) {
    return StrCmpW(a.name, b.name, GC_CHARACTER_NAME_CHARS) < 0;
  });
  // Counts the listed names that sort before or equal to the new one, so an equal name stays ahead
  // of it. With Ann and Cid listed and Bob new, the count is 1.
  size_t at = 0;
  while (at < listed.size() && StrCmpW(listed[at].name, newName, GC_CHARACTER_NAME_CHARS) <= 0) ++at;
  // The stored string can be shorter than the list; the cap then appends the new byte instead of
  // reading past the end of the old ones.
  at = std::min(at, oldLength);
  char order[kCharCreateOrderMax + 2] = {};
  size_t n = 0;
  for (size_t i = 0; i < at; ++i) order[n++] = old[i];
  // The slot is stored plus one because a zero byte would end the string: slot 0 becomes byte 1.
  // Continuing the example, old bytes 2, 1 and a new slot 2 give 2, 3, 1.
  order[n++] = char(uint8_t(slotIndex + 1));
  for (size_t i = at; i < oldLength && n < kCharCreateOrderMax; ++i) order[n++] = old[i];
  // The terminator sits at index 255 at the latest, which keeps the stored string within the
  // limit. The spare element in the buffer is for n reaching 256, when a full old string is copied
  // whole before the new byte.
  order[std::min<size_t>(n, kCharCreateOrderMax)] = 0;
  PrSetStringBytes(kCharCreatePrefOrder, order);
}

class CharCreateWindow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* data = reinterpret_cast<const UiCharCreateData*>(CtlCreationDatum(p));
    UiIconCreateImageList();
    // Raw memory without a constructor, so CrContextInit has to run before anything reads the
    // context. It must also exist before the first Make, which hands its pointer to the child.
    ctx_ = static_cast<CrContext*>(MemAlloc(sizeof(CrContext), 0, "CharCreate.cpp", __LINE__));
    CrContextInit(ctx_, data ? data->pregame : 0);
    if (data && data->playType)
      CrContextSetPvp(ctx_);
    else
      CrContextClearPvp(ctx_);
    // The doll is made up front although its row covers only steps 3 to 5. ShowStep finds it
    // existing and hides it until one of those steps comes.
    Make(CR_CHILD_DOLL);
    ShowStep();
    for (uint32_t event : {uint32_t(CR_EVT_STEP), uint32_t(CR_EVT_READY), uint32_t(FR_BCAST_DRAW_BEGIN),
                           GameEvtCharProfessions::kNumber, GameEvtMissionMsg400::kNumber,
                           GameEvtMissionMsg397::kNumber, GameEvtItemMsg353Value::kNumber,
                           GameEvtItemFreedByServer::kNumber, GameEvtItemMsg353Same::kNumber,
                           GameEvtItemMsg351::kNumber, GameEvtUiCharCreateQuery::kNumber,
                           GameEvtUiLeaveQuery::kNumber})
      FrListen(frameId, event);
  }

  void OnDetach() override {
    CpsReleaseAll();
    UiIconReleaseAll();
    MemFree(ctx_);
    ctx_ = nullptr;
  }

  // Deferred requests have no timer of their own; the draw broadcast listened for in OnAttach
  // gives them their regular chance to go out.
  void OnPreDraw(uintptr_t) override { PumpRequests(); }

  void OnNetEvent(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPostedRec*>(p);
    // Posted events of other kinds are ignored, so they cannot end the wait for the play answer.
    if (rec && rec->words[0] == kCharCreatePlayKind) OnPlayResult(rec);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    switch (rec->childId) {
      // The first three pages can advance the wizard themselves, through the same code as the Next
      // button. The step changes only in the context here; the controls follow when CR_EVT_STEP
      // reaches OnControl.
      case CR_CHILD_CHAPTER:
      case CR_CHILD_PROFESSION:
      case CR_CHILD_SEX:
      case CR_CHILD_NEXT:
        if (rec->code != CR_NOTIFY_NEXT) return;
        CharCreatePlayClick();
        if (ctx_->step < CR_STEP_NAME) CrContextSetStep(ctx_, ctx_->step + 1);
        return;
      case CR_CHILD_PREV:
        if (rec->code != CTL_NOTIFY_BTN_CLICKED) return;
        CharCreatePlayClick();
        if (ctx_->step > CR_STEP_CHAPTER) CrContextSetStep(ctx_, ctx_->step - 1);
        return;
      case CR_CHILD_CANCEL:
        if (rec->code != CTL_NOTIFY_BTN_CLICKED) return;
        CharCreatePlayClick();
        flags_ |= kCharCreateFlagCancelled;
        FrNotifyParent(frameId, CR_NOTIFY_CANCELLED, 0, 0);
        return;
      case CR_CHILD_CREATE:
        if (rec->code != CTL_NOTIFY_BTN_CLICKED) return;
        // The name is captured once here and kept in name_, so a later retry does not depend on
        // the edit field. SendCreate plays the click, which is why this case does not.
        ReadName(name_);
        SendCreate();
        return;
      case CR_CHILD_CREATE_ERROR:
        // Code 7 sends the stored name again; code 6 gives the controls back so that the player
        // can change something.
        if (rec->code == 7) SendCreate();
        if (rec->code == 6) EnableChildren(true);
        return;
      case CR_CHILD_PLAY_ERROR:
        // The character already exists at this point, so either answer leaves the window rather
        // than returning to the steps.
        if (rec->code == 6 || rec->code == 7) FrNotifyParent(frameId, CR_NOTIFY_BACK, 0, 0);
        return;
      default:
        return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case CR_MSG_GET_CONTEXT:
        if (r) *reinterpret_cast<CrContext**>(r) = ctx_;
        return 0;
      case CR_EVT_STEP:
        ShowStep();
        return 0;
      case CR_EVT_READY:
        // The Create button is made only when the name step is first shown, so it may not exist
        // yet. A pending play request keeps it disabled even if the context reports ready.
        if (const FrId create = FrGetChild(frameId, CR_CHILD_CREATE))
          FrEnable(create, CrContextIsReady(ctx_) && !(flags_ & kCharCreateFlagPlayPending));
        return 0;
      case GameEvtCharProfessions::kNumber:
        // Zero agents are rejected before the comparison; otherwise a record without an agent
        // would match while the player has none.
        if (const auto* rec = GameEvtRecordOf<GameEvtCharProfessions>(p);
            rec && rec->agent && rec->agent == ChCliGetPlayerAgentId())
          CrContextOnProfession(ctx_, rec->primary);
        return 0;
      case GameEvtMissionMsg397::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtMissionMsg397>(p)) OnCreated(*rec);
        return 0;
      case GameEvtMissionMsg400::kNumber:
        OnRefused(GameEvtValueOf<GameEvtMissionMsg400>(p));
        return 0;
      case GameEvtItemMsg353Value::kNumber:
        CrContextOnItemAdded(ctx_, GameEvtValueOf<GameEvtItemMsg353Value>(p));
        return 0;
      case GameEvtItemFreedByServer::kNumber:
        CrContextOnItemRemoved(ctx_, GameEvtValueOf<GameEvtItemFreedByServer>(p));
        return 0;
      case GameEvtItemMsg351::kNumber:
      case GameEvtItemMsg353Same::kNumber:
        // A changed item is taken out and added again under the same id, so the context handles it
        // through its ordinary remove and add paths. The order matters: adding first would let the
        // removal undo it.
        CrContextOnItemRemoved(ctx_, uint32_t(p));
        CrContextOnItemAdded(ctx_, uint32_t(p));
        return 0;
      case GameEvtUiCharCreateQuery::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtUiCharCreateQuery>(p); rec && rec->answer)
          *rec->answer = flags_ & kCharCreateFlagCancelled;
        return 0;
      case GameEvtUiLeaveQuery::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtUiLeaveQuery>(p); rec && rec->answer)
          *rec->answer = (flags_ & kCharCreateFlagPlayPending) ? 1 : 0;
        return 0;
      default:
        return 0;
    }
  }

  const CrContext* Context() const { return ctx_; }

 private:
  // Creates the child under its table index as id, which is how FrGetChild finds it later. The
  // result may be zero, and callers have to check it before use.
  FrId Make(int32_t id) {
    const CharCreateRow& row = kCharCreateRows[id];
    // The title is a text control: its creation datum would be its text,
    // which the step sets.
    const uintptr_t data = id == CR_CHILD_TITLE ? 0 : reinterpret_cast<uintptr_t>(ctx_);
    const FrId child = FrCreate(frameId, 0, id, row.proc, data, row.name);
    if (child && row.layer) FrSetLayer(child, row.layer);
    if (child && row.focus) FrAddHandler(child, CtlDefGroupProc, 0);
    return child;
  }

  void ShowStep() {
    const uint32_t step = ctx_->step;
    // The step indexes kCharCreateSteps and is a shift count below, so it has to be in range for
    // both.
    EDASSERTMSG(step < CR_STEP_COUNT, "CharCreate.cpp: showing a step above 5");
    for (int32_t id = 0; id < CR_CHILD_TABLE_COUNT; ++id) {
      const CharCreateRow& row = kCharCreateRows[id];
      FrId child = FrGetChild(frameId, id);
      if (!(row.steps & (1u << step))) {
        // Children of other steps are hidden, not destroyed, so their frames survive when the
        // player goes back and forth. A child that was never made is left unmade.
        if (child) FrShow(child, 0);
        continue;
      }
      if (child)
        FrShow(child, 1);
      else
        child = Make(id);
      if (!child) continue;
      if (row.focus) FrSetFocus(child);
      if (id == CR_CHILD_TITLE) CtlTextSetText(child, TextFromId(kCharCreateSteps[step].title));
    }
    // Applied after the loop, when the step's missing children have been created.
    FrApplyForm(frameId, kCharCreateSteps[step].form);
  }

  void EnableChildren(bool on) {
    for (int32_t id = 0; id < CR_CHILD_TABLE_COUNT; ++id)
      if (const FrId child = FrGetChild(frameId, id))
        FrEnable(child, on && (id != CR_CHILD_CREATE || CrContextIsReady(ctx_)));
  }

  // The name typed in the name step.
  void ReadName(wchar (&out)[CR_NAME_CHARS]) {
    // Clearing first makes the result an empty name when the name step has not been made. Taking
    // the array by reference makes sizeof cover the whole buffer, and the last element is forced
    // to zero after the copy.
    MemZero(out, sizeof out);
    if (const FrId name = FrGetChild(frameId, CR_CHILD_NAME))
      FrSendMsg(name, CR_MSG_NAME_COPY, CR_NAME_CHARS, reinterpret_cast<uintptr_t>(out));
    out[CR_NAME_CHARS - 1] = 0;
  }

  void SendCreate() {
    CharCreatePlayClick();
    const uint32_t word = CrContextGetWord(ctx_);
    // Disabling the controls before sending prevents a second press while the answer is
    // outstanding. The server's reply comes back as an event that leads to OnCreated or OnRefused.
    EnableChildren(false);
    // Stays 0 if there is no pre-game frame to ask for the index of the new character.
    int32_t slot = 0;
    if (ctx_->pregameFrame)
      FrSendMsg(ctx_->pregameFrame, UI_PREGAME_MSG_CREATION_INDEX, 0, reinterpret_cast<uintptr_t>(&slot));
    CharCreateStoreOrder(name_, uint32_t(slot));
    MsCliSendCreateCharacter(name_, word, 0);
  }

  void OnCreated(const GameEvtMissionMsg397Rec& rec) {
    wchar name[CR_NAME_CHARS] = {};
    if (rec.text) StrCopyW(name, rec.text, CR_NAME_CHARS);
    PrSetString(kCharCreatePrefLastName, name);
    EnableChildren(false);
    CrContextMarkCreating(ctx_);
    FrCreate(frameId, 0, CR_CHILD_NET_WAIT, DlgNetCancelProc, 0, nullptr);
    GameEvtUiPlayStateRec state{0, 0};
    GameEvtSend<GameEvtUiPlayState>(&state);
    // One message carries at most the record's room; a longer count would
    // be a parser's fault, so the record keeps what fits and says so.
    MemZero(&created_, sizeof created_);
    created_.words[0] = rec.block0, created_.words[1] = rec.block1;
    created_.words[2] = rec.block2, created_.words[3] = rec.block3;
    StrCopyW(created_.name, name, CR_NAME_CHARS);
    created_.value = rec.value;
    // A null data pointer counts as length 0 whatever the count says, so the copy below never
    // reads from it.
    created_.length = std::min<uint32_t>(rec.bytes ? rec.count : 0, CR_CREATED_DATA_MAX);
    if (rec.count > CR_CREATED_DATA_MAX)
      LogMsg(2, "CharCreate: the created character's data (%u bytes) kept to %u", rec.count, CR_CREATED_DATA_MAX);
    if (created_.length) MemCopy(created_.data, rec.bytes, created_.length);
    // Listening starts before the command is sent, so the answer cannot arrive unheard.
    // OnPlayResult stops listening again.
    FrListen(frameId, FR_BCAST_POSTED);
    (s_charCreatePlay ? s_charCreatePlay : GcQueueNameCommand)(name);
    flags_ |= kCharCreateFlagPlayPending;
  }

  void OnPlayResult(const FrPostedRec* rec) {
    // Undoes the waiting state from OnCreated before looking at the result, so the listening, the
    // flag and the wait dialog end the same way on all three outcomes.
    FrUnlisten(frameId, FR_BCAST_POSTED);
    flags_ &= ~kCharCreateFlagPlayPending;
    if (const FrId wait = FrGetChild(frameId, CR_CHILD_NET_WAIT)) FrDestroy(wait);
    GcPlayCharacterRecord answer{};
    // The third word is used as the byte length, capped to the local record; fields beyond a
    // shorter answer stay zero.
    if (rec->rest) MemCopy(&answer, rec->rest, std::min<size_t>(rec->words[2], sizeof answer));
    if (answer.result == 0) {
      // The parent gets a pointer to this window's own record, which is valid only as long as the
      // window.
      FrNotifyParent(frameId, CR_NOTIFY_CREATED, reinterpret_cast<uintptr_t>(&created_), 0);
    } else if (answer.result == kCharCreatePlayCancelled) {
      FrNotifyParent(frameId, CR_NOTIFY_BACK, 0, 0);
    } else {
      UiErrorRecord error{};
      error.code = answer.result;
      UiErrorShowDialog(frameId, CR_CHILD_PLAY_ERROR, kCharCreatePlayKind, &error);
    }
  }

  // The dialog's retry sends the name stored when Create was pressed; the
  // dialog names what the name step holds now.
  void OnRefused(uint32_t code) {
    // The controls come back before the error dialog is shown, so the name can be edited; sending
    // again disables them once more.
    EnableChildren(true);
    wchar typed[CR_NAME_CHARS];
    ReadName(typed);
    UiErrorShowForCode(frameId, CR_CHILD_CREATE_ERROR, code, typed);
  }

  void PumpRequests() {
    // Nothing deferred goes out while the context has a create request or is busy.
    if (ctx_->createRequested || ctx_->busy) return;
    const uint32_t now = TimeGetMs();
    // A waiting profession goes first and holds back the dyes even while its own delay is still
    // running, because this branch returns either way.
    if (CrContextHasPendingProfession(ctx_)) {
      if (now - ctx_->lastProfessionTime >= CR_PROFESSION_WAIT_MS)
        CrContextSendProfession(ctx_, ctx_->pendingProfession);
      return;
    }
    // Sends at most one dye a call, lowest slot first: a mask of binary 0110 sends slot 1 and
    // leaves 0100. The nonzero test here is what guarantees that the search loop ends.
    if (ctx_->deferredMask && now - ctx_->lastDyeTime >= CR_DYE_WAIT_MS) {
      uint32_t slot = 0;
      while (!((ctx_->deferredMask >> slot) & 1)) ++slot;
      // Sent first, then no longer deferred: readiness stays off throughout.
      CrContextSendDye(ctx_, slot);
      ctx_->deferredMask &= ~(1u << slot);
    }
  }

  CrContext* ctx_ = nullptr;
  uint32_t flags_ = 0;
  // The name as it was when Create was pressed; retries send this copy.
  wchar name_[CR_NAME_CHARS] = {};
  // Filled by OnCreated and handed to the parent by OnPlayResult.
  CrCreatedRecord created_{};
};

// The navigation buttons: the pre-game kit's button with a fixed caption.
uint32_t CharCreateButton(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, uint32_t text, uint32_t style) {
  // Only the class query is answered here; everything else passes to the next procedure in the
  // chain, which does the actual button work.
  if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
  UiBtnClassQueryText(p1, text, style);
  return 0;
}

class CharCreateCameraHelp : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId text = FrCreate(frameId, kCharCreateHelpTextStyle, 0, CtlTextProc,
                               reinterpret_cast<uintptr_t>(TextFromId(kCharCreateHelpText)), u"TxtHelp");
    FrSendMsg(text, kCharCreateHelpMsgColour, kCharCreateHelpColour, 0);
    FrSendMsg(text, kCharCreateHelpMsgFlags, kCharCreateHelpTextFlags, 0);
    const FrId image = FrCreate(frameId, 0, 1, CtlImgProc, 0, u"ImgHelp");
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kCharCreateHelpTexture, name);
    HGrTexture texture = GrTextureLoad(name, 0);
    const uint32_t op = kCharCreateHelpOp, stage = kCharCreateHelpStage;
    // If the texture does not load, no material is made and the image child stays without a
    // picture, while the help text still appears.
    HGrMaterial material =
        texture ? GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, kCharCreateHelpMaterial, 0) : nullptr;
    if (material) CtlImgSetImage(image, material, Vec2{kCharCreateHelpSide, kCharCreateHelpSide}, Vec2{1, 1}, Vec2{0, 0});
    // Both local handles are released on every path, including the ones where they are null.
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
    FrAddHandler(frameId, UiPanelBackgroundProc, 0);
    FrApplyForm(frameId, u"CharCreate-CameraHelp");
  }
};

}  // namespace

// Returns the previous command so that a test can put it back; passing null restores the normal
// route.
CharCreatePlayCommand CharCreateTestSetPlayCommand(CharCreatePlayCommand send) {
  return std::exchange(s_charCreatePlay, send);
}

uint32_t CharCreateProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CharCreateWindow>(msg, p1, p2);
}
uint32_t CharCreateCameraHelpProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CharCreateCameraHelp>(msg, p1, p2);
}
uint32_t CharCreateBtnCancelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CharCreateButton(msg, p1, p2, kCharCreateTextBack, kCharCreateBtnBack);
}
uint32_t CharCreateBtnPrevProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CharCreateButton(msg, p1, p2, kCharCreateTextBack, kCharCreateBtnBack);
}
uint32_t CharCreateBtnNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CharCreateButton(msg, p1, p2, kCharCreateTextNext, kCharCreateBtnForward);
}
// Differs from the other three buttons in that its first look depends on the context: not ready,
// or no context, adds the disabled bit and gives 0x4002. This runs for the class query only; later
// changes come from the ready event and EnableChildren.
uint32_t CharCreateBtnCreateProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
  // The query carries the creation data: the context.
  const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
  // Make passes the context as creation data for every child except the title, which is what makes
  // this cast valid.
  const auto* ctx = reinterpret_cast<const CrContext*>(query->userData);
  const bool ready = ctx && CrContextIsReady(ctx);
  UiBtnClassQueryText(p1, kCharCreateTextCreate, kCharCreateBtnForward | (ready ? 0 : kCharCreateBtnDisabled));
  return 0;
}
