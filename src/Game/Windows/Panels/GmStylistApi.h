#pragma once
// The stylist ("HairStyle", row 15) and the mercenary roster
// ("MercenaryRoster", row 24): a turning character preview over a row of
// turning swatches, each a character doll. The stylist changes the player's
// look for a styling credit; the roster keeps copies of the player's
// characters as the mercenary heroes. Both read the world through
// GmStylistPeers, so that a test gives them a look, credits, slots and
// equipment and reads what they ask for.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

struct ChCliHeroEntry;

// Appearance fields of the character word.
enum : uint32_t {
  GM_STYLIST_FIELD_FACE = 0,
  GM_STYLIST_FIELD_HAIR_COLOUR = 1,
  GM_STYLIST_FIELD_HAIR_STYLE = 2,
  GM_STYLIST_FIELD_PROFESSION = 3,
  GM_STYLIST_FIELD_HEIGHT = 5,
  GM_STYLIST_FIELD_SEX = 6,
  GM_STYLIST_FIELD_SKIN = 7,
};
constexpr uint32_t GM_STYLIST_NONE = 0xFFFFFFFFu;  // a choice not made yet
constexpr uint32_t GM_STYLIST_HEIGHT_HIGHEST = 15;
// Account values: the styling credits, and the counts of unlocked mercenary slots.
constexpr uint32_t GM_STYLIST_CREDIT = 101, GM_STYLIST_CREDIT_EXTENDED = 102;
constexpr uint32_t GM_ROSTER_SLOT_VALUES[3] = {121, 120, 119};
constexpr uint32_t GM_ROSTER_SLOTS_MOST = 8;
constexpr uint32_t GM_ROSTER_CHATTERS = 14;
constexpr uint32_t GM_STYLIST_SOUND_APPLY = 144759;
constexpr uint32_t GM_STYLIST_FRAME_SELECTED = 257163, GM_STYLIST_FRAME_PLAIN = 144524;

// The stylist's children.
enum : int32_t {
  GM_STYLIST_APPLY = 0, GM_STYLIST_CANCEL = 1, GM_STYLIST_RANDOM = 3, GM_STYLIST_PREVIEW = 4,
  GM_STYLIST_INFO = 10, GM_STYLIST_COST = 11, GM_STYLIST_SEX = 12, GM_STYLIST_HELM = 13,
  GM_STYLIST_PICK_HAIR_STYLE = 14, GM_STYLIST_PICK_HAIR_COLOUR = 15, GM_STYLIST_PICK_FACE = 16,
  GM_STYLIST_PICK_SKIN = 17, GM_STYLIST_HEIGHT = 18, GM_STYLIST_DIALOG = 19,
  GM_STYLIST_LABEL_FIRST = 20,  // the five labels, 20-24
};
// The roster's children; the dismiss dialog's.
enum : int32_t {
  GM_ROSTER_DISMISS = 0, GM_ROSTER_CANCEL = 1, GM_ROSTER_STORE = 2, GM_ROSTER_PREVIEW = 3,
  GM_ROSTER_CHATTER_SPIN = 4, GM_ROSTER_CHATTER = 5, GM_ROSTER_INFO = 6, GM_ROSTER_PICKER = 7,
  GM_ROSTER_DIALOG = 8,
  GM_ROSTER_DLG_TEXT = 0, GM_ROSTER_DLG_EDIT = 1, GM_ROSTER_DLG_CONFIRM = 2, GM_ROSTER_DLG_CANCEL = 3,
};
// A picker's scroll view.
constexpr int32_t GM_STYLIST_PICKER_VIEW = 0;

// Preview messages (the stylist's; the roster's preview takes 85 as the slot).
enum : uint32_t {
  GM_PREVIEW_FACE = 85, GM_PREVIEW_SEX = 86, GM_PREVIEW_HAIR_COLOUR = 87, GM_PREVIEW_HAIR_STYLE = 88,
  GM_PREVIEW_HEIGHT = 89, GM_PREVIEW_SKIN = 90, GM_PREVIEW_HELM = 91,
  GM_PREVIEW_SLOT = 85,
};
// Picker messages. The stylist's picker: 86 the highest index, 87 the field,
// 88 rebuild; the roster's: 86 the slot count, 87 rebuild.
enum : uint32_t {
  GM_PICKER_BASE = 84, GM_PICKER_SELECT = 85, GM_PICKER_COUNT = 86, GM_PICKER_FIELD = 87,
  GM_PICKER_REBUILD = 88, GM_PICKER_ROSTER_REBUILD = 87,
};
// Swatch message 84: selected (1) or not.
constexpr uint32_t GM_SWATCH_SELECT = 84;
// Notifications: a swatch's press, a picker's choice (value: the index).
constexpr uint32_t GM_STYLIST_NOTIFY_CHOSEN = 8;

// Creation data: a picker varies one field of the stylist's word, or shows
// the roster's slots.
constexpr uint32_t GM_PICKER_ROSTER = 0xFF;

// ---- Rules ---------------------------------------------------------------------------------
// The choices of the stylist; GM_STYLIST_NONE leaves a field as it is.
struct GmStylistChoices {
  uint32_t hairStyle = GM_STYLIST_NONE, hairColour = GM_STYLIST_NONE, skin = GM_STYLIST_NONE,
           face = GM_STYLIST_NONE, height = GM_STYLIST_NONE;
  bool sexToggle = false;
};
// The word `current` with the choices set in it (values past a field's range
// leave it) and, with the toggle, the other sex.
uint32_t GmStylistCompose(uint32_t current, const GmStylistChoices& c);
// A chosen value against the highest index: one past wraps to 0, anything
// further (GM_STYLIST_NONE included) becomes the highest.
uint32_t GmStylistClampChoice(uint32_t value, uint32_t highest);
// The choices a profession and sex offer (faces summed over the three
// variants; none for a profession outside the tables) and the highest
// indexes they give (count - 1, 0 for none).
struct GmStylistCounts {
  uint32_t face, hairColour, hairStyle, skin;
};
using GmStylistHighest = GmStylistCounts;
GmStylistCounts GmStylistCountsOf(uint32_t profession, uint32_t sex);
GmStylistHighest GmStylistHighestOf(uint32_t profession, uint32_t sex);
// The hair style a hair-colour swatch shows for a style whose colour hardly
// shows.
uint32_t GmStylistPreviewHair(uint32_t profession, uint32_t sex, uint32_t hairStyle);
// A roster chatter's text id (0-13).
uint32_t GmRosterChatterText(uint32_t chatter);

// ---- Neighbours ------------------------------------------------------------------------------
class GmStylistPeers {
 public:
  virtual ~GmStylistPeers() = default;
  // The player's look (0 without a player composite).
  virtual uint32_t Appearance();
  // Equipment of the first bag: the item of slot 0-8 (0: none), its type,
  // and the character's display flags.
  virtual uint32_t EquipItem(uint32_t slot);
  virtual uint32_t ItemType(uint32_t item);
  virtual uint32_t DisplayFlags();
  // Account values: what is left of a feature, the total of an item value.
  virtual uint32_t Feature(uint32_t id);
  virtual uint32_t ItemValue(uint32_t id);
  virtual bool DeveloperMode();
  // The mercenary hero of slot 0-7, null when the pool lacks it.
  virtual const ChCliHeroEntry* Mercenary(uint32_t slot);
  virtual const wchar* PlayerName();
  // Requests.
  virtual void SendAppearance(uint32_t word);
  // A copy of the player with look word `word` into the slot, with its chatter (1-14).
  virtual void StoreMercenary(uint32_t slot, uint32_t word, uint32_t chatter);
  virtual void DismissMercenary(uint32_t slot);
  virtual void PlaySound(uint32_t file);
  // A random number of 15 bits.
  virtual uint32_t Random();
};
GmStylistPeers& GmStylistPeersGet();
void GmStylistTestSetPeers(GmStylistPeers* peers);  // null: the program's

// Logs once for each distinct `what` (the mends' reports); tests forget them.
void GmStylistLogOnce(const char* what, uint32_t value);
void GmStylistTestForgetLogs();

uint32_t HairStyleProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t MercenaryRosterProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The shared parts: the preview (creation datum: 0 the stylist's, 1 the
// roster's), the picker (datum: the field, or GM_PICKER_ROSTER) and the swatch.
uint32_t GmStylistPreviewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmStylistPickerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmStylistSwatchProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The roster's dismiss dialog; its creation datum: the mercenary's name.
uint32_t GmRosterDismissProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
