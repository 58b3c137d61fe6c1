#pragma once
// The HUD's timed notices: the hint, the notify text, the unlock blurb and
// the agent dialogue (items the game view hands to its notice queues), and
// the notice blurb (the content of the "Blurb" frame). The game view reaches
// them through the windows seam (GmHintProc, GmNotifyTextProc,
// GmUnlockBlurbProc, GmAgentDialogueProc, GmBlurbProc), whose slots they
// fill at start-up.
//
// Every item speaks one protocol with its queue (Ui/UiFrameQueueApi.h): it
// starts invisible, asks with notification 10 whether it may show once its
// display time is known, shows on message 70, fades out and notifies 7 when
// its time is up, and fades out quietly on message 71.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"
#include "Game/Controls/GmWindowsApi.h"

#include <cstdint>

uint32_t GmHintProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmNotifyTextProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmUnlockBlurbProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmAgentDialogueProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmBlurbProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmBlurbRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Shared by every item ----------------------------------------------------------------
constexpr float GM_TIMED_FADE_SECONDS = 1.0f;
constexpr uint32_t GM_TIMED_TIMER = 0;
// Messages from the queue and notifications to it.
enum : uint32_t {
  GM_TIMED_MSG_SHOW = 70,
  GM_TIMED_MSG_HIDE = 71,
  GM_TIMED_MSG_SHORTEN = 72,
};
enum : uint32_t {
  GM_TIMED_NOTIFY_CLOSE_HIDE = 6,
  GM_TIMED_NOTIFY_DONE = 7,
  GM_TIMED_NOTIFY_HIDE = 8,
  GM_TIMED_NOTIFY_REQUEUE = 9,
  GM_TIMED_NOTIFY_MAY_SHOW = 10,  // uint32_t*, preset non-zero: the queue writes 0 to refuse
  GM_TIMED_NOTIFY_OTHERS = 11,    // uint32_t*, preset non-zero: the queue writes 0 when none waits
};
// A press that closes an item: buttons held, button 0, modifier bit 0. The
// frame is destroyed at once; other presses do nothing.
void GmNoticeItemCloseOnClick(FrId frame, const FrMouseMsgRec* press);

// ---- The hint -----------------------------------------------------------------------------
// The creation record is the event's (GameEvtCharNotice122Rec): {first word,
// text, image file, milliseconds, kind}. Kinds 6-13 name bar slot kind - 6.
enum : int32_t { GM_HINT_CHILD_TEXT = 0, GM_HINT_CHILD_IMAGE = 1, GM_HINT_CHILD_SKILL = 2 };
constexpr uint32_t GM_HINT_KIND_SLOT_FIRST = 6, GM_HINT_KIND_SLOT_LAST = 13;
constexpr float GM_HINT_IMAGE_SIDE = 96, GM_HINT_SKILL_SIDE = 64, GM_HINT_GAP = 4;
constexpr uint32_t GM_HINT_TEXT_STYLE = 768, GM_HINT_IMAGE_STYLE = 0x8000;
constexpr uint32_t GM_HINT_PLACE_LEFT = 148, GM_HINT_PLACE_RIGHT = 152, GM_HINT_PLACE_TEXT = 48;

// ---- The notify text -----------------------------------------------------------------------
// The creation record: {text}. It stays at least this long.
struct GmNotifyTextRec {
  const wchar* text;
};
constexpr float GM_NOTIFY_TEXT_SHORTEST = 4.0f;
constexpr uint32_t GM_NOTIFY_TEXT_STYLE = 0x24300, GM_NOTIFY_TEXT_COLOUR = 0xFFF0F0F0;

// ---- The unlock blurb ----------------------------------------------------------------------
// Its creation record, GmUnlockBlurbRec, and the data of its kinds are in
// the windows seam (GmWindowsApi.h): the game view makes them.
enum : int32_t {
  GM_UNLOCK_CHILD_IMAGE = 0,
  GM_UNLOCK_CHILD_PORTRAIT = 1,
  GM_UNLOCK_CHILD_SKILL = 2,
  GM_UNLOCK_CHILD_MISSION = 3,
  GM_UNLOCK_CHILD_HEADING = 4,
  GM_UNLOCK_CHILD_NAME = 5,
  GM_UNLOCK_CHILD_DESCRIPTION = 6,
};
constexpr float GM_UNLOCK_SHORTEST = 6.0f;
constexpr uint32_t GM_UNLOCK_CHAT_CHANNEL = 10;
constexpr uint32_t GM_UNLOCK_NAME_COLOUR = 0xFFFFEAB8;  // 255, 234, 184
// Text ids by kind.
constexpr uint32_t GM_UNLOCK_HEADING[4] = {55785, 1154, 1155, 1156};
constexpr uint32_t GM_UNLOCK_CHAT[4] = {55786, 1157, 1158, 1159};

// ---- The agent dialogue --------------------------------------------------------------------
// The creation record is the event's (GameEvtCharAgentSaysNamedRec): {agent,
// name, line, display milliseconds, queue value}.
enum : int32_t { GM_DIALOGUE_CHILD_NAME = 0, GM_DIALOGUE_CHILD_LINE = 1, GM_DIALOGUE_CHILD_PORTRAIT = 2 };
constexpr float GM_DIALOGUE_CUT = 4.0f, GM_DIALOGUE_PORTRAIT_SIDE = 70, GM_DIALOGUE_GAP = 4;
constexpr uint32_t GM_DIALOGUE_SOUND = 175322, GM_DIALOGUE_CHAT_CHANNEL = 11;
constexpr uint32_t GM_DIALOGUE_PORTRAIT_STYLE = 0x8000, GM_DIALOGUE_PORTRAIT_STYLE_FLAG4 = 0x28000;

// ---- The notice blurb ----------------------------------------------------------------------
enum : int32_t { GM_BLURB_CHILD_LIST = 0 };
enum : int32_t { GM_BLURB_ROW_TEXT = 0, GM_BLURB_ROW_BULLET = 1 };
constexpr float GM_BLURB_SECONDS = 21.0f, GM_BLURB_MAX_HEIGHT = 500.0f;
constexpr uint32_t GM_BLURB_SOUND = 144773;
constexpr uint32_t GM_BLURB_NOTICE_HIGHLIGHT = 0x1;  // a notice's flag: highlighted, no bullet
constexpr uint32_t GM_BLURB_NOTICE_REPLACE = 0x2;    // a notice's flag: it replaces the list
constexpr uint32_t GM_BLURB_HIGHLIGHT_COLOUR = 0xFFFFEAB8;
constexpr uint32_t GM_BLURB_ROW_MSG_BULLET = 70;  // 1 shows the bullet

// ---- Neighbours ----------------------------------------------------------------------------
// What the notices read and ask of the clients, the sound and the agent
// view; a test puts its own in force.
struct HandleRec;
class GmTimedNoticePeers {
 public:
  virtual ~GmTimedNoticePeers() = default;
  virtual uint32_t PlayerAgent();
  // The skill in the player's bar slot (0 none).
  virtual uint32_t SlotSkill(uint32_t agent, uint32_t slot);
  // A hint image's material, or null when the archive lacks it or no
  // material can be made (the caller closes it).
  virtual HandleRec* ImageMaterial(uint32_t file);
  virtual void PlaySound(uint32_t file);
  virtual void PostText(uint32_t channel, const wchar* text);
  // The character client's notices: 1 and one more each call, 0 at the end.
  virtual int NextNotice(uint32_t* cursor, const wchar** text, uint32_t* flags);
  // The agent's doll composite (null: none can be built; the caller closes
  // it) and its entry flag 4.
  virtual HandleRec* DollModel(uint32_t agent);
  virtual bool EntryFlag4(uint32_t agent);
  // The character client's slot entry of an agent (0 none), its words and objects.
  virtual uint32_t AgentSlot(uint32_t agent);
  virtual uint32_t AgentSlotWord(uint32_t agent, uint32_t i);
  virtual uint32_t AgentSlotObject(uint32_t agent, uint32_t i);
  // Constant tables: name and description text ids (3 beyond the table).
  virtual uint32_t HeroNameId(uint32_t hero);
  virtual uint32_t HeroDescriptionId(uint32_t hero);
  virtual uint32_t MissionNameId(uint32_t mission);
  virtual uint32_t MissionDescriptionId(uint32_t mission);
  virtual uint32_t SkillNameId(uint32_t skill);
  virtual const wchar* SkillDescription(uint32_t skill);
  // The hero's portrait composite and a UI portrait texture's material (null: none; the caller closes them).
  virtual HandleRec* HeroComposite(const GmUnlockHeroData& data);
  virtual HandleRec* PortraitMaterial(uint32_t portrait);
};
GmTimedNoticePeers& GmTimedNoticePeersGet();
// Null: the program's again.
void GmTimedNoticeTestSetPeers(GmTimedNoticePeers* peers);
