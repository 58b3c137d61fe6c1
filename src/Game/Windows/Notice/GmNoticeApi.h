#pragma once
// What the game view shows over the world by itself: the screen title labels
// (the map's name on arrival, captions of game events and cinematics), the
// cinematic effects (letterbox bars, colour fade, skip button, counter,
// subtitles) and the quest complete display (a model, a headline and the
// rewards). The game view reaches them through the windows seam
// (GmLabelShowMapName, GmLabelCreate, GmLabelFadeAll, GmCinematicEffectsProc,
// GmQuestCompleteProc), whose slots they fill at start-up.
//
// Server values (map ids, counts, tiers, kinds, sequence lengths) never end
// the program: a value a branch has no answer for is logged once per kind
// and that piece is left out.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"
#include "Game/Controls/GmWindowsApi.h"

#include <cstdint>

struct ConstMissionRec;

uint32_t GmLabelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmCinematicEffectsProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmQuestCompleteProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void GmLabelShowMapNameOwn(FrId view);
void GmLabelCreateOwn(FrId parent, int32_t childId, const GmLabelCaption* caption);
void GmLabelFadeAllOwn();

// ---- Screen title labels ---------------------------------------------------------------
// A label frame's creation record. Texts are encoded strings; the subtitle
// may be null (an empty line).
struct GmLabelRec {
  const wchar* title;
  const wchar* subtitle;
  uint32_t subtitleStyle;  // text style 8 or 9
  uint32_t hasColour;
  uint32_t colour;         // 0xAARRGGBB, both lines
  float delay;             // before the title fades in
  float hold;              // from the title's fade-in to the whole label's fade-out
  float fade;              // each fade
};
constexpr int32_t GM_LABEL_CHILD_TITLE = 0, GM_LABEL_CHILD_SUBTITLE = 1;
constexpr uint32_t GM_LABEL_LINE_STYLE = 0x24100, GM_LABEL_TITLE_TEXT_STYLE = 10;
constexpr uint32_t GM_LABEL_TIMER_TITLE = 0, GM_LABEL_TIMER_SUBTITLE = 1, GM_LABEL_TIMER_FADE = 2;
constexpr float GM_LABEL_LINE_GAP = 12;
// The hold and fade a label keeps, rounded to whole seconds: hold high, fade low.
uint32_t GmLabelTimesWord(float hold, float fade);
// The live labels, ascending by frame id.
uint32_t GmLabelListCount();
FrId GmLabelListAt(uint32_t index);
// The map title's subtitle text id by display type (0: none; 4 is the guild hall's own).
uint32_t GmLabelMapSubtitleId(uint32_t displayType);
constexpr uint32_t GM_LABEL_NO_TITLE_MAP = 646;

// ---- Cinematic effects -----------------------------------------------------------------
enum : int32_t {
  GM_CINE_CHILD_SKIP = 0,
  GM_CINE_CHILD_BAR_LOW = 1,   // bar 1, along the bottom edge (y-up)
  GM_CINE_CHILD_BAR_HIGH = 2,  // bar 2, along the top edge
  GM_CINE_CHILD_OVERLAY = 3,
  GM_CINE_CHILD_LABEL = 4,
  GM_CINE_CHILD_COUNTER = 5,
  GM_CINE_CHILD_SUBTITLE = 6,
};
constexpr uint32_t GM_CINE_HOTKEY = 66, GM_CINE_HOTKEY_FLAGS = 41;
constexpr uint32_t GM_CINE_SKIP_TEXT = 755, GM_CINE_COUNTER_TEXT = 756;
constexpr uint32_t GM_CINE_PLAIN_TITLE = 47340, GM_CINE_PLAIN_SUBTITLE = 47341;
constexpr float GM_CINE_PLAIN_HOLD = 5000;
// The letterbox bars' height on a W x H screen (a 1.85 picture between them).
float GmCinematicBarHeight(float width, float height);

// ---- Quest complete display ----------------------------------------------------------------
constexpr int32_t GM_QUEST_CHILD_HEADLINE = 0, GM_QUEST_CHILD_REWARDS = 1;
constexpr uint32_t GM_QUEST_CHAT_CHANNEL = 10;
constexpr float GM_QUEST_TEXT_SECONDS = 7;
constexpr float GM_QUEST_FOV = 1.309f, GM_QUEST_FAR = 1000;
// A reward entry as the events carry it: the kind and three numbers.
struct GmQuestReward {
  uint32_t kind, a, b, c;
};
// What one of the events 0x10000150-0x10000154 asks for, read from its record.
struct GmQuestEvent {
  const wchar* headline;  // null: none
  uint32_t count;
  const GmQuestReward* rewards;
  uint32_t bitsA, bitsB;  // 0x10000153
  uint32_t tier;          // 0x10000152
};
// The model file and sequence the event plays (0 and 0: none), and whether
// the reward lines go to chat. Logs what has no model.
struct GmQuestShow {
  uint32_t file, sequence;
  bool rewardsToChat;
};
GmQuestShow GmQuestChoose(uint32_t event, const GmQuestEvent& rec, uint32_t partyFlag4, uint32_t missionKind);
// The reward text (null when the list shows nothing).
const wchar* GmQuestRewardText(const GmQuestReward* rewards, uint32_t count);

// ---- Neighbours --------------------------------------------------------------------------
// What these read of the clients and the engine; a test puts its own in force.
class GmNoticePeers {
 public:
  virtual ~GmNoticePeers() = default;
  virtual uint32_t MapId();
  virtual uint32_t InstanceType();
  virtual uint32_t DisplayType(uint32_t map);
  // Null beyond the table.
  virtual const ConstMissionRec* Mission(uint32_t map);
  // The guild whose hall this map is (0: none), its name and tag.
  virtual uint32_t HallGuild();
  virtual const wchar* GuildName(uint32_t guild);
  virtual const wchar* GuildTag(uint32_t guild);
  // The guild client's entry for a map: its two strings; false when none.
  virtual bool MapEntry(uint32_t map, const wchar** name, const wchar** tag);
  virtual uint32_t MissionFlag2();
  virtual void RequestSkip();
  virtual uint32_t PartyFlag4();
  virtual void PostText(uint32_t channel, const wchar* text);
  virtual uint32_t RewardKindName(uint32_t kind);
  // Makes the model of archive file `file` at the origin playing `sequence`,
  // and its light; answers the sequence's length, or false (nothing made)
  // when the file has no such sequence.
  virtual bool ModelStart(uint32_t file, uint32_t sequence, HModel* model, HandleRec** light, float* seconds);
  virtual void ModelClose(HModel model, HandleRec* light);
  // Draws the model with its light (the frame's custom render).
  virtual void ModelDraw(HModel model, HandleRec* light, float seconds);
};
GmNoticePeers& GmNoticePeersGet();

// The problems a server's values can raise, each logged once per program
// (level 2, "where: what (value)").
enum GmNoticeProblem : uint32_t {
  GM_NOTICE_CINE_COUNTER, GM_NOTICE_CINE_RESTART, GM_NOTICE_CINE_END, GM_NOTICE_CINE_BAR, GM_NOTICE_CINE_MODE,
  GM_NOTICE_QUEST_TIER, GM_NOTICE_QUEST_KIND, GM_NOTICE_QUEST_BITS, GM_NOTICE_QUEST_SEQUENCE,
  GM_NOTICE_QUEST_LIST, GM_NOTICE_QUEST_COUNT, GM_NOTICE_QUEST_TIMER, GM_NOTICE_LABEL_MAP, GM_NOTICE_LABEL_HALL,
  GM_NOTICE_LABEL_TITLE, GM_NOTICE_PROBLEMS
};
void GmNoticeLogOnce(GmNoticeProblem problem, const char* where, const char* what, uint32_t value);
// Test seam: every problem logs once again.
void GmNoticeTestForgetLogs();
// Null: the program's again.
void GmNoticeTestSetPeers(GmNoticePeers* peers);

// ---- Match overview and screen flash ------------------------------------------------------
// The match overview (the game view's child 131, GmMatchOverviewProcOwn):
// on instance type 1 and map kinds 3, 12 and 16 with more than one agent in
// the mission's table, a ring of cards (portrait, name, territory, rating
// line) fades in one after another and out again. The screen flash
// (GmOverlayProcOwn): a solid colour over the frame; its creation record
// points at the colour (ARGB).
uint32_t GmMatchOverviewProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmMatchGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmMatchCardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmOverlayProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Creates the group as child 0 of `parent` when the map qualifies.
void GmMatchCreate(FrId parent);
constexpr int32_t GM_MATCH_CHILD_GROUP = 0;
enum : int32_t {
  GM_MATCH_CARD_NAME = 0,
  GM_MATCH_CARD_TERRITORY = 1,
  GM_MATCH_CARD_RATING = 2,
  GM_MATCH_CARD_PORTRAIT = 3,
};
constexpr uint32_t GM_MATCH_GROUP_STYLE = 160, GM_MATCH_CARD_STYLE = 256;
constexpr float GM_MATCH_CARD_WIDTH = 300, GM_MATCH_CARD_HEIGHT = 96, GM_MATCH_PORTRAIT = 96;
constexpr float GM_MATCH_FIRST_DELAY = 2.0f, GM_MATCH_DELAY_STEP = 0.2f;
constexpr float GM_MATCH_FADE_IN = 1.0f, GM_MATCH_HOLD = 10.0f, GM_MATCH_FADE_OUT = 0.5f;
constexpr uint32_t GM_MATCH_TEXT_RATING = 531, GM_MATCH_TEXT_RATING_KIND16 = 61746, GM_MATCH_TEXT_NO_RANK = 537;
// A card's rating line: the entry's rank (its flag word; 0: none) and rating (0: 1000).
const wchar* GmMatchRatingText(uint32_t mapKind, uint32_t rank, uint32_t rating);
// The ring's radius for `agents` cards.
float GmMatchRadius(uint32_t agents);
constexpr uint32_t GM_OVERLAY_LAYER = 8;
