// The timed notice item's shared rules, the close-on-press rule, and the
// notices' neighbours as the program has them with their seam slots.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/CpsApi.h"
#include "Game/Controls/GmTextDisplayApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Timed/GmTimedNoticeInternal.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

// ---- The shared rules -----------------------------------------------------------------------

bool GmTimedNoticeItem::MayShow() const {
  // Preset to 1, so a parent that does not answer the notification counts as allowing.
  uint32_t allowed = 1;
  FrNotifyParent(frameId, GM_TIMED_NOTIFY_MAY_SHOW, reinterpret_cast<uintptr_t>(&allowed), 0);
  return allowed != 0;
}

void GmTimedNoticeItem::ShowIfAllowed() {
  // The time is tested first, so the queue is not asked on behalf of an item that could not start
  // its timer yet.
  if (seconds_ > 0 && MayShow()) Show();
}

void GmTimedNoticeItem::Show() {
  // The queue's turn may come after the item showed itself: once is enough
  // (a second chat copy, sound or highlight would repeat the notice).
  if (showing_) return;
  // Set before OnShown runs, so a show request arising from the item's own step is turned away by
  // the guard.
  showing_ = true;
  FrKillTimer(frameId, GM_TIMED_TIMER);
  FrFadeTo(frameId, 0, 0, 1, GM_TIMED_FADE_SECONDS);
  // The fade in runs within this time; by default it is the display time plus one second.
  FrSetTimer(frameId, GM_TIMED_TIMER, TimerSeconds());
  if (ToFront()) FrBringToFront(frameId);
  OnShown();
}

void GmTimedNoticeItem::Hide(bool notify) {
  // Lets a later message 70 show the item again after it was hidden.
  showing_ = false;
  FrKillTimer(frameId, GM_TIMED_TIMER);
  FrFadeTo(frameId, FR_FADE_RELEASE, 1, 0, GM_TIMED_FADE_SECONDS);
  // Sent as the fade begins, not when it ends.
  if (notify) FrNotifyParent(frameId, GM_TIMED_NOTIFY_DONE, 0, 0);
}

void GmTimedNoticeItem::TimeFromText(FrId text, bool plain, float shortest) {
  // A time from the creation record takes precedence, and a second arrival of the text neither
  // changes the time nor asks the queue again.
  if (seconds_ != 0 || !text) return;
  // The displayed text: markup and parameters resolved, as the player reads it.
  const uint32_t n = GmTimedNoticeDisplayedLength(text, plain);
  // Only the length counts: a run of n letters x stands in for the displayed text when the reading
  // time is worked out. The result is never below shortest.
  seconds_ = std::max(shortest, GmTextDisplaySeconds(std::u16string(n, u'x').c_str()));
  ShowIfAllowed();
}

void GmTimedNoticeItem::OnTimer(uintptr_t p) {
  if (reinterpret_cast<const FrTimerRec*>(p)->id == GM_TIMED_TIMER) Hide(true);
}

bool GmTimedNoticeItem::OnQueueMessage(uint32_t message, uintptr_t r, uint32_t* answer) {
  *answer = 0;
  if (message == GM_TIMED_MSG_SHOW) {
    // A vacant item gives its turn back by notifying 7. An item still waiting for its time does
    // nothing here, yet the message counts as handled; TimeFromText asks the queue itself later.
    if (vacant_)
      Hide(true);
    else if (seconds_ > 0)
      Show();
    return true;
  }
  if (message == GM_TIMED_MSG_HIDE) {
    // No 7 is sent, because the queue itself asked for the hiding.
    Hide(false);
    // Still visible while it fades: the queue must not hide it at once.
    if (r) *reinterpret_cast<uint32_t*>(r) = 0;
    return true;
  }
  return false;
}

void GmNoticeItemCloseOnClick(FrId frame, const FrMouseMsgRec* press) {
  // All the conditions must hold together: a button held, button 0, and modifier bit 0. A null
  // press is ignored.
  if (press && press->held != 0 && press->value == 0 && (press->modifiers & 1)) FrDestroy(frame);
}

uint32_t GmTimedNoticeClassQuery(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, FrProc base, bool style20) {
  // Everything but the class query goes on down the chain with its arguments unchanged.
  if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
  const auto* q = reinterpret_cast<const FrClassQueryRec*>(p1);
  CtlClassSetBase(p1, base);
  // The query's output pointers may be null, and bits are added to what is already there instead
  // of replacing it.
  if (style20 && q->style) *q->style |= 0x20;
  if (q->baseFlags) *q->baseFlags |= 1;
  return 0;
}

uint32_t GmTimedNoticeDisplayedLength(FrId text, bool plain) {
  Array<wchar> shown(64);
  if (plain)
    CtlTextGetDisplayText(text, &shown);
  else
    CtlTextMlGetDisplayText(text, &shown);
  // Counts up to the terminating zero, not the array's size; an array left empty gives 0 without
  // its data being read.
  return shown.IsEmpty() ? 0 : uint32_t(StrLenW(shown.Data()));
}

void GmTimedNoticeLogOnce(const char* what, uint32_t value) {
  static std::set<std::string> logged;
  // The key is the message alone. The same message with another value is not logged again, so the
  // log shows just the first value met.
  if (!logged.insert(what).second) return;
  LOG_AT(2, "%s (%u): shown without it", what, value);
}

// ---- Neighbours -------------------------------------------------------------------------------

uint32_t GmTimedNoticePeers::PlayerAgent() { return ChCliGetPlayerChar(); }
uint32_t GmTimedNoticePeers::SlotSkill(uint32_t agent, uint32_t slot) {
  uint32_t copy = 0;
  return ChCliSkillQuery(agent, slot, &copy);
}
HandleRec* GmTimedNoticePeers::ImageMaterial(uint32_t file) {
  // The archive is asked first, so a missing file ends here without a load attempt. Later failures
  // also give null, which callers have to expect.
  if (!FileArchiveHasStream(nullptr, file, 0)) return nullptr;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  HGrTexture texture = GrTextureLoad(name, 16);
  if (!texture) return nullptr;
  const uint32_t code = 7, stage = 18;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, 992, 0);
  // The texture handle is closed whether or not the material was made; the caller receives only
  // the material, which may be null.
  HandleClose(texture);
  return material;
}
void GmTimedNoticePeers::PlaySound(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  UiPlaySound(name, 0);
}
void GmTimedNoticePeers::PostText(uint32_t channel, const wchar* text) { CommCliPostText(channel, text); }
int GmTimedNoticePeers::NextNotice(uint32_t* cursor, const wchar** text, uint32_t* flags) {
  ChCliTextItem item{};
  // At the end of the notices *text and *flags are left untouched, so callers must go by the
  // return value.
  if (!ChCliNextNotice(cursor, &item)) return 0;
  *text = item.text;
  *flags = item.value;
  return 1;
}
bool GmTimedNoticePeers::EntryFlag4(uint32_t agent) { return AvCharEntryFlag4(agent) != 0; }
uint32_t GmTimedNoticePeers::AgentSlot(uint32_t agent) { return ChCliGetAgentSlot(agent); }
uint32_t GmTimedNoticePeers::AgentSlotWord(uint32_t agent, uint32_t i) { return ChCliGetAgentSlotWord(agent, i); }
uint32_t GmTimedNoticePeers::AgentSlotObject(uint32_t agent, uint32_t i) { return ChCliGetAgentSlotObject(agent, i); }
uint32_t GmTimedNoticePeers::HeroNameId(uint32_t hero) {
  const ConstHeroRec* h = ConstGetHero(hero);
  // An unknown hero yields the placeholder text id, so the caller always has an id to work with.
  return h ? h->nameId : TextIdPlaceholder;
}
uint32_t GmTimedNoticePeers::HeroDescriptionId(uint32_t hero) {
  const ConstHeroRec* h = ConstGetHero(hero);
  return h ? h->textB : TextIdPlaceholder;
}
uint32_t GmTimedNoticePeers::MissionNameId(uint32_t mission) {
  const ConstMissionRec* m = ConstGetMission(mission);
  return m ? m->words[MISSION_W_NAME] : TextIdPlaceholder;
}
uint32_t GmTimedNoticePeers::MissionDescriptionId(uint32_t mission) {
  const ConstMissionRec* m = ConstGetMission(mission);
  return m ? m->words[MISSION_W_DESC] : TextIdPlaceholder;
}
uint32_t GmTimedNoticePeers::SkillNameId(uint32_t skill) {
  // The range is checked before the table is read, because the record is dereferenced without a
  // null test.
  return skill < CONST_SKILL_COUNT ? ConstGetSkill(skill)->nameId : TextIdPlaceholder;
}
const wchar* GmTimedNoticePeers::SkillDescription(uint32_t skill) { return GmSkGetDescription(skill); }
HandleRec* GmTimedNoticePeers::HeroComposite(const GmUnlockHeroData& data) {
  // The first model list is required, both its pointer and a non-zero count. The second is
  // optional, and 0 is passed in its place.
  if (!data.models[0] || !data.modelCounts[0]) return nullptr;
  const float at[3] = {0, 0, 0};
  HModel model = nullptr;
  float scale = 1;
  HComposite composite = CpsCreateComposite(data.models[0][0], data.models[1] && data.modelCounts[1] ? data.models[1][0] : 0,
                                            at, &model, &scale);
  // The doll takes the model from the composite.
  HandleCloseSafe(model);
  return composite;
}
HandleRec* GmTimedNoticePeers::PortraitMaterial(uint32_t portrait) {
  // Same ownership as ImageMaterial: the texture is closed here, the material is the caller's to
  // close.
  HGrTexture texture = CpsLoadUiTexturePortrait(portrait);
  if (!texture) return nullptr;
  const uint32_t code = 7, stage = 18;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, 992, 0);
  HandleClose(texture);
  return material;
}

namespace {
GmTimedNoticePeers s_gmTimedNoticeProgramPeers;
// Points at the program's own object unless a test has set another. The pointer is not owned, so a
// test's object must outlive its use.
GmTimedNoticePeers* s_gmTimedNoticePeers = &s_gmTimedNoticeProgramPeers;

// The comma expression runs the fill while statics are initialised, before main; the bool exists
// only to carry that call and is always true.
const bool s_gmWinTimedFilled = (GmWindowsFill({
                                      .GmBlurbProc = GmBlurbProcOwn,
                                      .GmHintProc = GmHintProcOwn,
                                      .GmNotifyTextProc = GmNotifyTextProcOwn,
                                      .GmUnlockBlurbProc = GmUnlockBlurbProcOwn,
                                      .GmAgentDialogueProc = GmAgentDialogueProcOwn,
                                  }),
                                  true);
}  // namespace

GmTimedNoticePeers& GmTimedNoticePeersGet() { return *s_gmTimedNoticePeers; }
void GmTimedNoticeTestSetPeers(GmTimedNoticePeers* peers) {
  s_gmTimedNoticePeers = peers ? peers : &s_gmTimedNoticeProgramPeers;
}

void GmTimedNoticeDollOpacity(FrId item, FrId portrait) {
  // Copies the opacity as it is at the moment of the call, so a fading item has to call this
  // repeatedly for the portrait to keep up.
  FrSendMsg(portrait, GM_DOLL_MSG_OPACITY, GmDollOpacityBits(FrGetOpacity(item)), 0);
}
