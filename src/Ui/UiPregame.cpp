// The pre-game frame: its screens (login, character selection, the
// play-type choice) as children, the character list that stands on its
// stage, the relay of its children's notifications to the Game frame and the
// requests of character creation. The stage and camera are in
// UiPregameScene.cpp.
#include "Ui/UiPregameInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Model/MdlApi.h"
#include "AgentView/CpsApi.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Ui/ActLoginApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiPvpPvmChoiceApi.h"

namespace {

// Styles, timings, ids and limits used below. The profession and chapter limits guard table
// lookups, and kUiPregameVariantMax decides whether a stored appearance is applied at all.
constexpr uint32_t kUiPregameChildStyle = 128;
constexpr int32_t kUiPregameStatusLayer = 1;
constexpr uint32_t kUiPregameStopSoundsMs = 500;
constexpr uint32_t kUiPregameMouseMask = 38;
constexpr uint32_t kUiPregameStartFile = 134812, kUiPregameStartFileFlags = 17;
constexpr uint32_t kUiPregamePartFileFlags = 16;
constexpr uint32_t kUiPregameHotkeys[] = {28, 29, 30, 31};
constexpr uint32_t kUiPregameHotkeyFlags = 4;
constexpr float kUiPregamePendingSeconds = 1.0f, kUiPregameLoginFadeSeconds = 0.25f;
constexpr uint32_t kUiPregamePlaceholderDye = 14;
constexpr uint32_t kUiPregameItemKindFlagged = 17, kUiPregameItemKindFlagged2 = 19;
constexpr uint32_t kUiPregameDefaultItemKind = 17, kUiPregameDefaultItemSlots = 4;
constexpr uint32_t kUiPregameVariantField = 4, kUiPregameVariantMax = 2, kUiPregameProfessionField = 3;
constexpr uint32_t kUiPregameLastProfession = 10, kUiPregameLastChapter = 5;
constexpr uint32_t kUiPregameItemComposite = 0x4;  // the item's file id is a composite id
constexpr const wchar* kUiPregameForm = u"UiPregame";

// The select screen's own messages.
constexpr uint32_t kUiPregameSelectGetSlot = 70, kUiPregameSelectName = 72, kUiPregameSelectQuery = 73;

// Every attached pre-game object, added on FR_MSG_ATTACH and removed on FR_MSG_DETACH. UiPregameOf
// searches it, so a frame handle of any other kind gives null there instead of a wrong cast.
Array<UiPregame*> g_uiPregameLive(4);

// Kept const and apart from g_uiPregameChildProcs, which starts as a copy of it. Replacing a
// procedure there leaves these defaults intact to put back.
const UiPregameChildProcs kUiPregameDefaultChildren = {ActFrLoginProc, UiChSelectProc, UiPvpPvmChoiceProc,
                                                       LdStatusIndicatorProc};

FrId UiPregameChild(const UiPregame* p, int32_t id) { return FrGetChild(p->frame, id); }
// Answers 0 both for an absent child and for one already being destroyed. Code that acts on a
// screen or asks which one is open uses this form, so a screen on its way out does not count as
// open.
FrId UiPregameLiveChild(const UiPregame* p, int32_t id) {
  const FrId child = FrGetChild(p->frame, id);
  return child && !FrIsDestroying(child) ? child : 0;
}
// Takes 0 without complaint, so callers can pass a lookup's result directly. Visibility and input
// change together, so a hidden screen takes no input.
void UiPregameShowChild(FrId child, int on) {
  if (!child) return;
  FrShow(child, on);
  FrEnable(child, on);
}
void UiPregameDestroyChild(const UiPregame* p, int32_t id) {
  if (const FrId child = UiPregameChild(p, id)) FrDestroy(child);
}
void UiPregameNotify(const UiPregame* p, uint32_t code, uintptr_t value) { FrNotifyParent(p->frame, code, value, 0); }

// Gives the first entry with that name, or -1 for a null name or no match. Callers must test for
// -1 before they index the list.
int32_t UiPregameFind(const UiPregame* p, const wchar* name) {
  if (!name) return -1;
  for (uint32_t i = 0; i < p->list.Count(); ++i)
    if (StrCmpW(p->list[i].name, name, UI_PREGAME_NAME_CHARS) == 0) return int32_t(i);
  return -1;
}

// Copies the parts of a summary that dress a model into a small value that can wait in the pending
// queue after the summary is gone. Items are read in order up to the first index the summary does
// not have, so `count` is also the number of valid entries in `items`.
UiPregameLook UiPregameLookOf(const UiChSummary& s) {
  UiPregameLook look;
  look.appearance = s.appearance;
  look.chapter = s.campaign;
  look.flag = s.flag;
  for (uint32_t i = 0; i < UI_CH_SUMMARY_ITEMS; ++i) {
    uint32_t id = 0, dye = 0, colour = 0;
    if (!UiChSummaryGetItem(s, i, &id, &dye, &colour)) break;
    look.items[look.count++] = {id, uint16_t(dye), uint8_t(colour)};
  }
  return look;
}

uint32_t UiPregameProfession(const UiPregameLook& look) {
  return ChCliUnpackField(kUiPregameProfessionField, look.appearance);
}
// The stored chapter wins when it is not 0. Otherwise the profession decides, but only up to
// kUiPregameLastProfession, and 1 is the last resort. For example, chapter 0 with profession 12
// skips the table, gets 0 and so answers 1.
uint32_t UiPregameChapter(const UiPregameLook& look) {
  if (look.chapter) return look.chapter;
  const uint32_t profession = UiPregameProfession(look);
  const uint32_t chapter = profession <= kUiPregameLastProfession ? ConstGetProfessionChapter(profession) : 0;
  return chapter ? chapter : 1;
}

// The item a character of the profession wears in place of one the catalogue
// does not know: its default item of the composite kind that allows it.
void UiPregameAttachDefault(UiChModel* model, const UiPregameLook& look) {
  const uint32_t profession = UiPregameProfession(look);
  const uint32_t chapter = UiPregameChapter(look);
  // Both values index constant tables, so one out of range leaves the model without a default
  // item. Profession 11 or chapter 6 stops here.
  if (profession > kUiPregameLastProfession || chapter > kUiPregameLastChapter) return;
  // Tries slots 0 to 3 and stops at the first item of the wanted kind, so at most one item is put
  // on. An item id of 0 marks a slot without a default.
  for (uint32_t slot = 0; slot < kUiPregameDefaultItemSlots; ++slot) {
    const ConstDefaultItem item = ConstGetDefaultItem(chapter, profession, slot);
    if (item.itemId && CpsGetKind(item.itemId) == kUiPregameDefaultItemKind) {
      g_uiPregameModelCalls.setItem(model, item.itemId, 0, item.customDye);
      return;
    }
  }
}

void UiPregameAttachItems(UiChModel* model, const UiPregameLook& look) {
  for (uint32_t i = 0; i < look.count; ++i) {
    const UiChSummaryItem& item = look.items[i];
    const uint32_t kind = CpsGetKind(item.id);
    // Items of these two kinds are shown only when the character's flag is set. The test comes
    // before the catalogue test, so a skipped item does not bring in the default item either.
    if ((kind == kUiPregameItemKindFlagged || kind == kUiPregameItemKindFlagged2) && !look.flag) continue;
    if (CpsIsItem(item.id))
      g_uiPregameModelCalls.setItem(model, item.id, item.dye, item.colour);
    else
      UiPregameAttachDefault(model, look);
  }
}

// Removes every waiting record of one entry, wherever it stands in the queue. `at` points to the
// link that leads to the current record, so unlinking the head needs no special case. After a
// removal `at` stays put, because the link now leads to the next record, which must be tested too.
void UiPregameDropPending(UiPregame* p, uint32_t index) {
  for (UiPregamePending** at = &p->pending; *at;) {
    UiPregamePending* r = *at;
    if (r->index != index) {
      at = &r->next;
      continue;
    }
    *at = r->next;
    MemFree(r);
  }
}

void UiPregameFreePending(UiPregame* p) {
  while (UiPregamePending* r = p->pending) {
    p->pending = r->next;
    MemFree(r);
  }
}

// Releases the list's references but keeps the entries and their names. Clearing each pointer
// makes a second call harmless, and callers go on to empty or free the list.
void UiPregameDropModels(UiPregame* p) {
  for (UiPregameEntry& e : p->list)
    if (e.model) {
      e.model->Release();
      e.model = nullptr;
    }
}

}  // namespace

// Calls that dress and measure models go through this table, so they can be replaced without
// touching the code that uses them.
UiPregameModelCalls g_uiPregameModelCalls = {UiChModelSetItem, UiChModelDressDefault, UiChModelMeasure};
UiPregameChildProcs g_uiPregameChildProcs = kUiPregameDefaultChildren;
const UiPregameChildProcs& UiPregameDefaultChildProcs() { return kUiPregameDefaultChildren; }

UiPregame* UiPregameOf(FrId frame) {
  for (UiPregame* p : g_uiPregameLive)
    if (p->frame == frame) return p;
  return nullptr;
}

// ---- Screens -------------------------------------------------------------------------------

void UiPregameShowCharSelect(UiPregame* p) {
  GameEvtSend<GameEvtUiSelectShown>();
  // UiPregameShowLogin clears the frame's hotkeys, so they are registered again each time a select
  // screen is built.
  for (const uint32_t key : kUiPregameHotkeys) FrAddHotkey(p->frame, key, kUiPregameHotkeyFlags);
  FrCreate(p->frame, kUiPregameChildStyle, UI_PREGAME_SELECT, g_uiPregameChildProcs.select, 0, u"CharSelect");
  UiPregameSetCameraMode(p, UI_PREGAME_CAMERA_SELECT);
}

void UiPregameOnCreate(UiPregame* p, uintptr_t accountName) {
  SndStopAll(kUiPregameStopSoundsMs);
  FrSetTransparent(p->frame, 0);
  FrListen(p->frame, FR_BCAST_LAID_OUT);
  FrSetMouseMask(p->frame, kUiPregameMouseMask, 0);
  // The scene is set up before the first screen, because opening character selection goes straight
  // on to set a camera mode.
  UiPregameSceneCreate(p);
  // An account name means the player still has to log in. Without one the frame opens directly on
  // character selection.
  if (accountName)
    FrCreate(p->frame, kUiPregameChildStyle, UI_PREGAME_LOGIN, g_uiPregameChildProcs.login, accountName, u"Login");
  else
    UiPregameShowCharSelect(p);
  // The status indicator is created after the screen and put on its own layer. It is not one of
  // the screens that UiPregameQueryScreen looks for, so it stays while they change.
  const FrId status = FrCreate(p->frame, 0, UI_PREGAME_STATUS, g_uiPregameChildProcs.status, 0, u"DnStat");
  FrSetLayer(status, kUiPregameStatusLayer);
  FrApplyForm(p->frame, kUiPregameForm);
  const uint32_t file = kUiPregameStartFile;
  WorldSvcGet().DnRequestFiles(1, &file, kUiPregameStartFileFlags);
  UiPregameStartSounds(p);
  // Both events come back to this frame as messages and are handled at the end of
  // UiPregameOnControl.
  FrListen(p->frame, GameEvtUiTravelDeclined::kNumber);
  FrListen(p->frame, GameEvtUiLeaveGame::kNumber);
}

void UiPregameAutoLogin(UiPregame* p, const UiPregameAutoLoginRec* rec) {
  EDASSERTMSG(!UiPregameLiveChild(p, UI_PREGAME_SELECT), "UiPregameAutoLogin: character selection is open");
  if (!rec) return;
  // The character name is stored before the login is submitted, so it is in place for whatever the
  // login sets off. It is stored even when no login screen is live, and a null string is passed on
  // as an empty one.
  ParamSetString(PARAM_CHARACTER, rec->character ? rec->character : u"");
  if (const FrId login = UiPregameLiveChild(p, UI_PREGAME_LOGIN))
    ActFrLoginAutoSubmit(login, rec->password ? rec->password : u"");
}

void UiPregameOnSignedIn(UiPregame* p) {
  // Any earlier select screen goes first, since the new one takes the same child id.
  UiPregameDestroyChild(p, UI_PREGAME_SELECT);
  if (const FrId login = UiPregameLiveChild(p, UI_PREGAME_LOGIN)) {
    // The login screen stays visible for the quarter second of its fade while selection is already
    // being built. Disabling it first keeps it from taking input in that time.
    FrEnable(login, 0);
    FrFadeTo(login, FR_FADE_RELEASE, 1.0f, 0.0f, kUiPregameLoginFadeSeconds);
  }
  UiPregameShowCharSelect(p);
}

// ---- The character list ---------------------------------------------------------------------

bool UiPregameRequestFiles(const UiPregameLook& look, bool request) {
  // Answers whether every file the look's known items need is already in the archive. With
  // `request` set it also asks for the whole manifest, but the answer still describes the archive
  // as it is now. The array cannot overflow, because UiPregameLookOf collects at most
  // UI_CH_SUMMARY_ITEMS items.
  uint32_t ids[UI_CH_SUMMARY_ITEMS];
  uint32_t count = 0;
  for (uint32_t i = 0; i < look.count; ++i)
    if (CpsIsItem(look.items[i].id)) ids[count++] = look.items[i].id;
  // With no item the catalogue knows there is nothing to wait for, so the look counts as ready and
  // the caller attaches default items at once.
  if (!count) return true;
  Array<uint32_t> files(16);
  CpsCollectManifest(count, ids, &files);
  if (request && files.Count()) WorldSvcGet().DnRequestFiles(files.Count(), files.Data(), kUiPregamePartFileFlags);
  for (const uint32_t file : files) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(file, name);
    if (!FileArchiveHasName(nullptr, name)) return false;
  }
  return true;
}

// Dresses an entry's model at once when its files are present. Otherwise it queues the look and
// puts placeholder clothes on the model until UiPregameOnTimer finds the files. The entry must
// already have its model.
void UiPregameLoadCharacter(UiPregame* p, uint32_t index, const UiPregameLook& look) {
  UiChModel* model = index < p->list.Count() ? p->list[index].model : nullptr;
  EDASSERTMSG(model, "UiPregameLoadCharacter: the entry has no model");
  if (!model) return;
  if (UiPregameRequestFiles(look, true)) return UiPregameAttachItems(model, look);
  // Must be tested before the new record is linked. A queue that is not empty already has a timer
  // running, and setting it again for each character would keep pushing the first check back.
  if (!p->pending) FrSetTimer(p->frame, UI_PREGAME_TIMER_PENDING, kUiPregamePendingSeconds);
  auto* r = static_cast<UiPregamePending*>(MemAlloc(sizeof(UiPregamePending), 0, __FILE__, __LINE__));
  *r = {index, look, nullptr};
  // Appends at the tail, so characters are checked in the order they were added.
  UiPregamePending** tail = &p->pending;
  while (*tail) tail = &(*tail)->next;
  *tail = r;
  g_uiPregameModelCalls.dressDefault(model, UiPregameChapter(look), kUiPregamePlaceholderDye);
}

// Adds one entry for each card, empty cards included, so that an index here matches the slot
// number the select screen uses. UiPregameOpenChoice and UiPregameReturnToSelect both rely on
// this.
void UiPregameAddCharacter(UiPregame* p, const GcCharacterEntry* entry, UiChModel* model) {
  if (!entry || !model) {
    p->list.Add(UiPregameEntry{});
    return;
  }
  // The list holds its own reference, given back when the entry is removed, cleared or freed.
  model->AddRef();
  UiPregameEntry e = {model, {}};
  StrCopyW(e.name, entry->name, UI_PREGAME_NAME_CHARS);
  // Add answers the new count, so the first entry gives 1 and has index 0.
  const uint32_t index = p->list.Add(e) - 1;
  UiPregamePlaceCharacter(p, model);
  UiChSummary summary;
  if (!UiChSummaryDecodeEntry(&summary, *entry, nullptr))
    LogMsgW(2, u"Character summary invalid for '%s'.  Please log in with this character to correct the problem.",
            e.name);
  const UiPregameLook look = UiPregameLookOf(summary);
  // An appearance whose variant field is above 2 is not applied, and the model keeps the look it
  // came with. Its items are still loaded below.
  if (ChCliUnpackField(kUiPregameVariantField, look.appearance) <= kUiPregameVariantMax)
    UiChModelSetAppearance(model, look.appearance);
  UiPregameLoadCharacter(p, index, look);
}

void UiPregameOnTimer(UiPregame* p, uint32_t id) {
  if (id == UI_PREGAME_TIMER_SOUND) return UiPregameSoundTimer(p);
  if (id != UI_PREGAME_TIMER_PENDING) return;
  EDASSERTMSG(p->pending, "UiPregameOnTimer: no character waits for its files");
  for (UiPregamePending** at = &p->pending; *at;) {
    UiPregamePending* r = *at;
    // Only checks, since the files were requested when the record was queued. A look still lacking
    // a file stays in place and the walk moves on, so one slow character does not hold up those
    // behind it.
    if (!UiPregameRequestFiles(r->look, false)) {
      at = &r->next;
      continue;
    }
    UiChModel* model = r->index < p->list.Count() ? p->list[r->index].model : nullptr;
    EDASSERTMSG(model, "UiPregameOnTimer: the waiting entry has no model");
    if (model) {
      // Takes off the placeholder clothes before the real items go on, so the two do not mix.
      UiChModelResetItems(model);
      UiPregameAttachItems(model, r->look);
    }
    *at = r->next;
    MemFree(r);
  }
  // The timer is set again only while something still waits, so it stops by itself when the queue
  // runs empty.
  if (p->pending) FrSetTimer(p->frame, UI_PREGAME_TIMER_PENDING, kUiPregamePendingSeconds);
}

// Index -1 means no character. Choosing the current index again does nothing: the camera does not
// move and the select screen is not told, even with `notify` set.
void UiPregameSelect(UiPregame* p, int32_t index, bool notify) {
  EDASSERTMSG(index == -1 || (index >= 0 && uint32_t(index) < p->list.Count()), "UiPregameSelect: bad index");
  if (index == p->selected) return;
  // Stored before the camera call, which receives only the object and so can learn of the new
  // selection only from it.
  p->selected = index;
  UiChModel* model = index >= 0 ? p->list[uint32_t(index)].model : nullptr;
  if (model) UiPregameFocusModel(p, model);
  UiPregameFrameCamera(p, true);
  // Used when the selection changes from this side. The select screen gets the character's name,
  // or 0 when nothing is selected.
  if (notify)
    if (const FrId select = UiPregameLiveChild(p, UI_PREGAME_SELECT))
      FrSendMsg(select, kUiPregameSelectName, index >= 0 ? uintptr_t(p->list[uint32_t(index)].name) : 0, 0);
}

void UiPregameRemoveCharacter(UiPregame* p, const wchar* name) {
  const int32_t index = UiPregameFind(p, name);
  if (index < 0) return;
  // The selection is dropped while the entry is still intact, so that `selected` never points to
  // an emptied entry.
  if (p->selected == index) UiPregameSelect(p, -1, false);
  UiPregameEntry& e = p->list[uint32_t(index)];
  if (e.model) e.model->Release();
  // The entry is blanked, not taken out of the list. The indexes in `selected`, `saved`,
  // `creationIndex` and the pending queue all stay right for the other characters, and
  // UiPregameOpenCreation can reuse the empty place.
  e = UiPregameEntry{};
  // Without this a waiting look would later find its entry without a model, or dress a different
  // character put there since.
  UiPregameDropPending(p, uint32_t(index));
}

void UiPregameRenameCharacter(UiPregame* p, const UiChSelectorRenameRec* rec) {
  if (!rec) return;
  const int32_t index = UiPregameFind(p, rec->oldName);
  // The list follows the server's answers: a name it does not hold is stale.
  if (index < 0) {
    LogMsg(2, "UiPregameRenameCharacter: no character of that name is listed");
    return;
  }
  StrCopyW(p->list[uint32_t(index)].name, rec->newName, UI_PREGAME_NAME_CHARS);
}

void UiPregameClearCharacters(UiPregame* p) {
  // The models must be released before the storage that holds their pointers is freed, and the
  // waiting looks go with them because they refer to entries by index.
  UiPregameDropModels(p);
  UiPregameFreePending(p);
  p->list.FreeStorage();
  // Indexes into the freed list mean nothing any more.
  p->selected = p->saved = p->creationIndex = -1;
}

// A null or unlisted name becomes index -1 and so clears the selection. The select screen is not
// notified, because it is the one that sent the name.
void UiPregameSelectByName(UiPregame* p, const wchar* name) { UiPregameSelect(p, UiPregameFind(p, name), false); }

// ---- Choice and creation -----------------------------------------------------------------------

void UiPregameOpenChoice(UiPregame* p, int32_t slot) {
  // The select screen is disabled and hidden but kept alive, so UiPregameReturnToSelect can ask
  // for its slot and show it again.
  if (const FrId select = UiPregameChild(p, UI_PREGAME_SELECT)) {
    FrEnable(select, 0);
    FrShow(select, 0);
  }
  EDASSERTMSG(slot >= 0 && uint32_t(slot) < p->list.Count(), "UiPregameOpenChoice: slot beyond the list");
  // Remembered for UiPregameOpenCreation, which prefers this slot for the new character's model.
  p->creationSlot = slot;
  FrCreate(p->frame, kUiPregameChildStyle, UI_PREGAME_CHOICE, g_uiPregameChildProcs.choice, 0, u"PvpPvm");
  UiPregameSetCameraMode(p, UI_PREGAME_CAMERA_STAGE);
  p->selected = -1;
}

void UiPregameReturnToSelect(UiPregame* p) {
  UiPregameDestroyChild(p, UI_PREGAME_CHOICE);
  for (const uint32_t key : kUiPregameHotkeys) FrAddHotkey(p->frame, key, kUiPregameHotkeyFlags);
  const FrId select = UiPregameLiveChild(p, UI_PREGAME_SELECT);
  // Stays -1 when there is no live select screen or it writes no answer.
  int32_t slot = -1;
  if (select) FrSendMsg(select, kUiPregameSelectGetSlot, uintptr_t(&slot), 0);
  // The list may not cover the slot the screen names. With 4 entries, slot 4 or -2 becomes -1, so
  // the indexing below stays in range.
  if (slot < -1 || slot >= int32_t(p->list.Count())) slot = -1;
  // The select screen dropped its selected name when creation was asked
  // for; the card still shows selected, so its name goes back with its
  // buttons (Play, Delete, the status list).
  UiPregameSelect(p, slot, true);
  if (slot >= 0)
    if (UiChModel* model = p->list[uint32_t(slot)].model; model && model->model)
      UiChModelStartIdle(model, 1, MODEL_PLAY_NO_FADE);
  UiPregameShowChild(select, 1);
  UiPregameSetCameraMode(p, UI_PREGAME_CAMERA_SELECT);
}

void UiPregameOpenCreation(UiPregame* p) {
  if (p->creationSlot < 0) return;
  UiPregameShowChild(UiPregameChild(p, UI_PREGAME_CHOICE), 0);
  UiPregameShowChild(UiPregameChild(p, UI_PREGAME_SELECT), 0);
  // A creation already under way keeps its model and entry, so opening the creation screen again
  // does not start a second one.
  if (p->creationIndex < 0) {
    EDASSERTMSG(uint32_t(p->creationSlot) < p->list.Count(), "UiPregameOpenCreation: slot beyond the list");
    int32_t index = p->creationSlot;
    // The chosen slot may already hold a character, and then the first entry without a model is
    // used. With models in entries 0 and 1, entry 2 empty and slot 1 chosen, the new character
    // goes to entry 2. If no entry is free, no model is made.
    if (p->list[uint32_t(index)].model) {
      index = -1;
      for (uint32_t i = 0; i < p->list.Count() && index < 0; ++i)
        if (!p->list[i].model) index = int32_t(i);
      EDASSERTMSG(index >= 0, "UiPregameOpenCreation: no empty entry for the new character");
      if (index < 0) return;
    }
    UiChModel* model = UiChModelInit();
    UiPregamePlaceCharacter(p, model);
    // The reference from UiChModelInit passes to the list, so there is no AddRef here as there is
    // for a card's model. UiPregameCloseCreation releases it.
    p->list[uint32_t(index)] = UiPregameEntry{model, {}};
    p->creationIndex = index;
  }
  p->selected = -1;
}

void UiPregameCloseCreation(UiPregame* p) {
  // Leads back one step. With the play-type choice still open, the unfinished character is thrown
  // away and the choice is shown again; without it the frame goes back to character selection.
  if (const FrId choice = UiPregameLiveChild(p, UI_PREGAME_CHOICE)) {
    UiPregameShowChild(choice, 1);
    if (p->creationIndex >= 0) {
      UiPregameEntry& e = p->list[uint32_t(p->creationIndex)];
      EDASSERTMSG(e.model, "UiPregameCloseCreation: the creation entry is empty");
      // Done while `creationIndex` is still valid, so no waiting look stays behind for an entry
      // about to be emptied.
      UiPregameDropPending(p, uint32_t(p->creationIndex));
      if (e.model) e.model->Release();
      e = UiPregameEntry{};
      p->creationIndex = -1;
      p->selected = -1;
    }
  } else {
    UiPregameReturnToSelect(p);
  }
  p->selected = -1;
}

// Null unless a creation is under way and its index lies within the list. The creation messages go
// through here, so each can arrive at any time and must handle null.
UiChModel* UiPregameCreationModel(const UiPregame* p) {
  return p->creationIndex >= 0 && uint32_t(p->creationIndex) < p->list.Count()
             ? p->list[uint32_t(p->creationIndex)].model
             : nullptr;
}

void UiPregameSetAppearance(UiPregame* p, uint32_t appearance) {
  UiChModel* model = UiPregameCreationModel(p);
  EDASSERTMSG(model, "UiPregameSetAppearance: no creation model");
  if (!model) return;
  UiChModelSetAppearance(model, appearance);
  // The model is brought up to date before the camera is framed and its scale is read, so both
  // follow the new appearance and not the old one.
  CpsPollComposites();
  UiChModelUpdate(model, 0, nullptr);
  // The two creation camera modes keep their view while the player changes the appearance. Other
  // modes are framed again around the changed model.
  if (p->cameraMode != UI_PREGAME_CAMERA_CREATE_WIDE && p->cameraMode != UI_PREGAME_CAMERA_CREATE_CLOSE)
    UiPregameFrameCamera(p, true);
  if (p->stage[UI_PREGAME_PEDESTAL]) ModelSetScale(p->stage[UI_PREGAME_PEDESTAL], UiChModelGetScale(model));
}

void UiPregameShowItem(UiPregame* p, uint32_t itemId, uint32_t slot) {
  // Every check that fails logs and leaves the slot as it was. Item 0 is not a failure: it empties
  // the slot, but only after the model and slot number have been checked.
  UiChModel* model = UiPregameCreationModel(p);
  if (!model || !model->composite) {
    LogMsg(2, "UiPregameShowItem (item %u, slot %u): no creation model", itemId, slot);
    return;
  }
  if (slot >= UI_CH_MODEL_PARTS) {
    LogMsg(2, "UiPregameShowItem (item %u, slot %u): no such slot", itemId, slot);
    return;
  }
  if (!itemId) return CpsSetSlotItem(model->composite, slot, 0, 0);
  const ItCliItemData* data = ItCliItemExists(itemId) ? ItCliGetItemData(itemId) : nullptr;
  // Only an item whose data marks its file id as a composite id can be placed in a slot.
  if (!data || !(data->flags & kUiPregameItemComposite)) {
    LogMsg(2, "UiPregameShowItem (item %u, slot %u): not a composite item", itemId, slot);
    return;
  }
  CpsSetSlotItem(model->composite, slot, itemId, data->auxShort);
}

// ---- Screens again --------------------------------------------------------------------------

void UiPregameShowLogin(UiPregame* p, uint32_t styleBit) {
  // Timer and queue go together. A timer left running would fire on an empty queue, which
  // UiPregameOnTimer asserts against.
  FrKillTimer(p->frame, UI_PREGAME_TIMER_PENDING);
  UiPregameFreePending(p);
  FrClearHotkeys(p->frame);
  UiPregameDestroyChild(p, UI_PREGAME_SELECT);
  p->selected = p->creationIndex = -1;
  // Models are released before the count drops to 0, while the entries can still be walked.
  UiPregameDropModels(p);
  p->list.SetCount(0);
  CtChatReset();
  GcLogout();
  // A login screen still fading out goes first: one login screen at a time.
  UiPregameDestroyChild(p, UI_PREGAME_LOGIN);
  FrCreate(p->frame, kUiPregameChildStyle | styleBit, UI_PREGAME_LOGIN, g_uiPregameChildProcs.login, 0, u"Login");
  UiPregameSetCameraMode(p, UI_PREGAME_CAMERA_STAGE);
  GameEvtSend<GameEvtUiLoginShown>();
}

uint32_t UiPregameQueryScreen(const UiPregame* p) {
  // The order matters: the select screen stays alive, hidden, behind the choice, so testing it
  // first would report the wrong screen.
  if (UiPregameLiveChild(p, UI_PREGAME_CHOICE)) return UI_PREGAME_SCREEN_CHOICE;
  if (UiPregameLiveChild(p, UI_PREGAME_SELECT)) return UI_PREGAME_SCREEN_SELECT;
  if (UiPregameLiveChild(p, UI_PREGAME_LOGIN)) return UI_PREGAME_SCREEN_LOGIN;
  return UI_PREGAME_SCREEN_NONE;
}

void UiPregameOnLeaveGame(UiPregame* p, uintptr_t word) {
  // A request of 0 is ignored. This is the value the frame itself sends when travel is declined,
  // so its own event does not throw the player back to the login.
  if (!word) return;
  if (UiPregameLiveChild(p, UI_PREGAME_CHOICE)) {
    // Destroyed before the return, so that UiPregameReturnToSelect finds no live select screen,
    // asks for no slot and shows nothing just before the login screen replaces it.
    UiPregameDestroyChild(p, UI_PREGAME_SELECT);
    UiPregameReturnToSelect(p);
  }
  UiPregameShowLogin(p, 0);
}

void UiPregameShowScreen(UiPregame* p, uint32_t on) {
  const uint32_t screen = UiPregameQueryScreen(p);
  const int32_t child = screen == UI_PREGAME_SCREEN_CHOICE   ? UI_PREGAME_CHOICE
                        : screen == UI_PREGAME_SCREEN_SELECT ? UI_PREGAME_SELECT
                        : screen == UI_PREGAME_SCREEN_LOGIN  ? UI_PREGAME_LOGIN
                                                             : -1;
  if (child < 0) return;
  FrShow(UiPregameChild(p, child), on ? 1 : 0);
  // For the login and choice screens only visibility changes. Character selection also puts its
  // selected index aside while hidden and takes it back when shown.
  if (child != UI_PREGAME_SELECT) return;
  if (on) {
    const int32_t saved = p->saved;
    p->saved = -1;
    // The list can shrink while the screen is hidden, so a saved index of 5 with only 3 entries
    // left becomes -1.
    UiPregameSelect(p, saved >= 0 && uint32_t(saved) < p->list.Count() ? saved : -1, false);
  } else {
    p->saved = p->selected;
    UiPregameSelect(p, -1, false);
  }
}

// ---- Children's notifications -------------------------------------------------------------------

void UiPregameOnNotify(UiPregame* p, const FrNotifyRec* rec) {
  // The meaning of the value depends on the code: a record, a name, a slot number or a plain value
  // to pass on. Each case must cast it to the type its sender uses.
  const uintptr_t v = rec->p1;
  switch (rec->childId) {
    case UI_PREGAME_LOGIN:
      if (rec->code == ACT_FR_LOGIN_SIGNED_IN) return UiPregameNotify(p, UI_PREGAME_NOTIFY_SIGNED_IN, v);
      if (rec->code == ACT_FR_LOGIN_CREATE) return UiPregameNotify(p, UI_PREGAME_NOTIFY_CREATE_ACCOUNT, v);
      if (rec->code == ACT_FR_LOGIN_FORGOT) return UiPregameNotify(p, UI_PREGAME_NOTIFY_EDIT_ACCOUNT_ALT, 0);
      return;
    case UI_PREGAME_SELECT:
      // Codes 6, 12, 14 and 16 are relayed to the parent under this frame's own numbers. The
      // others change the character list, the selection or the open screen here, without the
      // parent being told.
      switch (rec->code) {
        case 6: return UiPregameNotify(p, UI_PREGAME_NOTIFY_EDIT_ACCOUNT, 0);
        case 7: {
          // The card record the select screen fills its selector with: (null, null) for an empty slot.
          const auto* card = reinterpret_cast<const UiChSelectCardRec*>(v);
          return UiPregameAddCharacter(p, card ? card->entry : nullptr, card ? card->model : nullptr);
        }
        case 8: return UiPregameOpenChoice(p, int32_t(v));
        case 9: return UiPregameClearCharacters(p);
        case 10: return UiPregameRemoveCharacter(p, reinterpret_cast<const wchar*>(v));
        case 11: return UiPregameShowLogin(p, 0);
        case 12: return UiPregameNotify(p, UI_PREGAME_NOTIFY_STORE, v);
        case 13: return UiPregameRenameCharacter(p, reinterpret_cast<const UiChSelectorRenameRec*>(v));
        case 14: return UiPregameNotify(p, UI_PREGAME_NOTIFY_PLAY, v);
        case 15: return UiPregameSelectByName(p, reinterpret_cast<const wchar*>(v));
        case 16: return UiPregameNotify(p, UI_PREGAME_NOTIFY_ACCOUNT_NAME, v);
        default: return;
      }
    case UI_PREGAME_CHOICE:
      if (rec->code == UI_PVP_PVM_NOTIFY_BACK) return UiPregameReturnToSelect(p);
      if (rec->code == UI_PVP_PVM_NOTIFY_CHOSEN) return UiPregameNotify(p, UI_PREGAME_NOTIFY_PLAY_TYPE, v);
      return;
    default:
      return;
  }
}

// ---- Mouse ----------------------------------------------------------------------------------

uint32_t UiPregameCaptureButton(uint32_t button, uint32_t held) {
  // Right and middle drags exclude each other: a press of one while the other is held captures
  // nothing, so the drag under way goes on. FrButtonCount stands for no button.
  if (button == FrButtonRight && !(held & FrMaskMiddle)) return FrButtonRight;
  if (button == FrButtonMiddle && !(held & FrMaskRight)) return FrButtonMiddle;
  return FrButtonCount;
}

void UiPregameOnMouse(const FrMouseMsgRec* rec) {
  if (UiGetScreen() == UI_SCREEN_STORE) return;
  const uint32_t button = UiPregameCaptureButton(rec->value, rec->held);
  if (button < FrButtonCount) FrCaptureMouse(button);
}

void UiPregameOnWheel(UiPregame* p, const FrMouseMsgRec* rec) {
  if (UiGetScreen() == UI_SCREEN_STORE) return;
  // The wheel step is signed but arrives in an unsigned field. Converting through int32_t turns
  // 0xFFFFFFFF into -1; a direct conversion to float would give about 4.29 billion.
  UiPregameWheel(p, float(int32_t(rec->value)));
}

void UiPregameOnDrag(UiPregame* p, const FrMouseMsgRec* rec) {
  if (UiGetScreen() == UI_SCREEN_STORE) return;
  UiPregameDragCamera(p, rec->x, rec->y, rec->held);
}

// ---- Control messages -------------------------------------------------------------------------

uint32_t UiPregameOnControl(UiPregame* p, uint32_t message, uintptr_t p1, uintptr_t p2) {
  // Messages handled here end here and are not passed to the next procedure. Results come back as
  // the return value, through the pointer in p2, or both.
  switch (message) {
    case UI_PREGAME_MSG_CLOSE_CREATION: UiPregameCloseCreation(p); return 0;
    case UI_PREGAME_MSG_OPEN_CREATION: UiPregameOpenCreation(p); return 0;
    case UI_PREGAME_MSG_HEIGHT: {
      float framing[2] = {0, 0};
      if (UiChModel* model = UiPregameCreationModel(p)) g_uiPregameModelCalls.measure(model, framing, nullptr);
      if (p2) *reinterpret_cast<float*>(p2) = framing[0] == 0 && framing[1] == 0 ? 0 : framing[0];
      return 0;
    }
    case UI_PREGAME_MSG_EXTENT: {
      // Stays zero when there is no creation model or its measurement is zero, so the caller gets
      // a defined answer in either case.
      float out[2] = {0, 0};
      if (UiChModel* model = UiPregameCreationModel(p)) {
        float framing[2] = {0, 0};
        g_uiPregameModelCalls.measure(model, framing, nullptr);
        if (framing[0] != 0 || framing[1] != 0) UiPregameScreenExtent(p, framing, out);
      }
      if (p2) {
        auto* result = reinterpret_cast<float*>(p2);
        result[0] = out[0], result[1] = out[1];
      }
      return 0;
    }
    case UI_PREGAME_MSG_APPEARANCE: UiPregameSetAppearance(p, uint32_t(p1)); return 0;
    case UI_PREGAME_MSG_IDLE: {
      UiChModel* model = UiPregameCreationModel(p);
      EDASSERTMSG(model, "UiPregameProc: an idle for no creation model");
      if (!model) return 0;
      const uint32_t id = uint32_t(p2);
      // The row comes from the sender and indexes the model's sequence rows, so an unknown row is
      // logged and dropped.
      if (p1 < UI_CH_MODEL_ROWS) UiChModelSetSequences(model, uint32_t(p1), 1, &id);
      else LogMsg(2, "UiPregameProc (idle row %u): no such row", uint32_t(p1));
      return 0;
    }
    // Sets the selection directly, without the camera move and focus that UiPregameSelect brings.
    case UI_PREGAME_MSG_FOCUS_CREATION: p->selected = p1 ? p->creationIndex : -1; return 0;
    case UI_PREGAME_MSG_CREATION_INDEX:
      // The index is given twice, and the pointer may be null. With no creation under way the
      // pointer gets -1 and the return value is the same bits, 0xFFFFFFFF.
      if (p2) *reinterpret_cast<int32_t*>(p2) = p->creationIndex;
      return uint32_t(p->creationIndex);
    case UI_PREGAME_MSG_SCREEN: return UiPregameQueryScreen(p);
    case UI_PREGAME_MSG_AUTO_LOGIN: UiPregameAutoLogin(p, reinterpret_cast<const UiPregameAutoLoginRec*>(p1)); return 0;
    case UI_PREGAME_MSG_SIGNED_IN: UiPregameOnSignedIn(p); return 0;
    case UI_PREGAME_MSG_CAMERA: UiPregameSetCameraMode(p, uint32_t(p1)); return 0;
    case UI_PREGAME_MSG_SELECT_QUERY:
      if (const FrId select = UiPregameLiveChild(p, UI_PREGAME_SELECT))
        return FrSendMsg(select, kUiPregameSelectQuery, p1, p2);
      return 0;
    case UI_PREGAME_MSG_SHOW_SCREEN: UiPregameShowScreen(p, uint32_t(p1)); return 0;
    case UI_PREGAME_MSG_CREATION_ITEM: UiPregameShowItem(p, uint32_t(p1), uint32_t(p2)); return 0;
    case GameEvtUiLeaveGame::kNumber: UiPregameOnLeaveGame(p, GameEvtRecordOf<GameEvtUiLeaveGame>(p1)->request); return 0;
    case GameEvtUiTravelDeclined::kNumber: {
      // Both fields are zero, so UiPregameOnLeaveGame returns at once when this frame receives the
      // event it sends here.
      GameEvtUiLeaveGameRec back{0, 0};
      GameEvtSend<GameEvtUiLeaveGame>(&back);
      return 0;
    }
    default: return 0;
  }
}

void UiPregameFree(UiPregame* p) {
  UiPregameFreePending(p);
  UiPregameDropModels(p);
  p->list.FreeStorage();
  UiPregameSceneFree(p);
}

uint32_t UiPregameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t message = msg->message;
  // Class messages are answered before the user-data slot is looked at, since they concern the
  // class and not one frame's object.
  if (message == FR_MSG_CLASS_QUERY) {
    *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= FR_STYLE_CLIP;
    return FrCallNextProc(msg, p1, p2);
  }
  if (message == FR_MSG_CLASS_FIRST_USE || message == FR_MSG_CLASS_LAST_GONE) return FrCallNextProc(msg, p1, p2);
  EDASSERTMSG(msg->userData, "UiPregameProc: a message record without a user-data slot");
  if (message == FR_MSG_ATTACH) {
    EDASSERTMSG(!*msg->userData, "UiPregameProc: a second pre-game object");
    auto* p = new (MemAlloc(sizeof(UiPregame), 0, __FILE__, __LINE__)) UiPregame();
    p->frame = msg->frameId;
    g_uiPregameLive.Add(p);
    *msg->userData = reinterpret_cast<uintptr_t>(p);
    // The object is registered and stored in the slot before this call, because creating children
    // and setting timers can send messages that need to find it. A null p1, or a zero word behind
    // it, means no account name.
    UiPregameOnCreate(p, p1 ? *reinterpret_cast<const uintptr_t*>(p1) : 0);
    return FrCallNextProc(msg, p1, p2);
  }
  auto* p = reinterpret_cast<UiPregame*>(*msg->userData);
  EDASSERTMSG(p, "UiPregameProc: no pre-game object");
  if (!p) return FrCallNextProc(msg, p1, p2);
  if (message >= FR_MSG_FIRST_CONTROL) return UiPregameOnControl(p, message, p1, p2);
  switch (message) {
    case FR_MSG_DETACH: {
      // The next procedure runs first, while the object still exists. The answer is kept so that
      // it can be returned after the object is gone.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      UiPregameFree(p);
      for (uint32_t i = 0; i < g_uiPregameLive.Count(); ++i)
        if (g_uiPregameLive[i] == p) g_uiPregameLive.DeleteAt(i);
      // The object was built in place in memory from MemAlloc, so its destructor is called by hand
      // before the memory is freed. The slot is then zeroed, so no later message can reach the old
      // pointer.
      p->~UiPregame();
      MemFree(p);
      *msg->userData = 0;
      return answer;
    }
    case FR_MSG_ENABLED_CHANGED:
      // Enabling or disabling the frame is carried over to each of its direct children.
      for (FrId c = FrGetRelative(p->frame, 1, 0); c; c = FrGetRelative(p->frame, 5, c)) FrEnable(c, p1 ? 1 : 0);
      break;
    case FR_MSG_MOUSE_DOWN: UiPregameOnMouse(reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_MOUSE_CAPTURED_MOVE: UiPregameOnDrag(p, reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_MOUSE_WHEEL: UiPregameOnWheel(p, reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_CHILD_NOTIFY: UiPregameOnNotify(p, reinterpret_cast<const FrNotifyRec*>(p1)); break;
    case FR_MSG_CUSTOM_RENDER: UiPregameOnDraw(p, reinterpret_cast<const FrCustomRenderRec*>(p1)->dt); break;
    case FR_MSG_SIZE_CHANGED: UiPregameFrameCamera(p, false); break;
    case FR_MSG_TIMER: UiPregameOnTimer(p, reinterpret_cast<const FrTimerRec*>(p1)->id); break;
    case FR_BCAST_LAID_OUT: UiPregameOnTick(p, *reinterpret_cast<const float*>(p1)); break;
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
