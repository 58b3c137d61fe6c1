// Preference values: access with checks and clamping, defaults, change
// notices, the local profile and the delayed save of each storage group.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/ProfileApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Platform/Os/OsLocaleApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrInternal.h"

#include <cstring>

namespace {

constexpr uint32_t kSaveDelayMs[2] = {3000, 30000};  // by delay kind: values, windows
constexpr uint32_t kPrefsFileId = 3;
constexpr const wchar* kSection = u"Prefs";
constexpr const wchar* kDefaultStorePath = u"Prefs.ini";
// The position of an id in this list is its slot in PrState::mapped, as found by MappedSlot: id 17
// has slot 2.
constexpr uint32_t kMappedIds[] = {0, 16, 17, 18};
constexpr uint32_t kMappedCount = sizeof kMappedIds / sizeof kMappedIds[0];

// Save state of one storage group. ScheduleSave sets dirty and scheduled together and MarkSaved
// clears both. firstChangeMs has a meaning only while dirty, dueMs only while scheduled.
struct PrGroupState {
  bool dirty;
  bool scheduled;
  uint32_t firstChangeMs;
  uint32_t dueMs;  // of the pending save, while scheduled
  uint32_t lastSaveMs;
};

// The translation of one mapped number. PrState::values keeps the stored number; the result of the
// translation is kept here by SetMappedRaw, which runs when a number is stored, not when the pairs
// are replaced.
struct PrMapped {
  Array<PrValuePair> pairs;
  bool recorded;     // the mapped value differs from the stored value
  uint32_t mapped;
};

struct PrState {
  bool loaded;
  uint32_t bools[PR_BOOL_COUNT];
  uint32_t values[PR_VALUE_COUNT];
  uint32_t options[PR_OPTION_COUNT];  // indexes
  wchar texts[PR_STRING_COUNT][PR_STRING_CHARS];
  PrWindowPlacement windows[PR_WINDOW_COUNT];
  uint32_t keyMap[PR_KEYMAP_WORDS];
  PrGroupState groups[PR_GROUP_COUNT];
  PrMapped mapped[kMappedCount];
  wchar storePath[260];
};

PrState s_pr;
PrHost s_given;  // as the modules set it, null where they set nothing
PrHost s_host;   // in use: s_given with the defaults filled in

// ---- Host fall-backs -------------------------------------------------------------

void NoTimerKill(EvtHandlerFn, uintptr_t) {}
int IsPlaybackDefault() { return EvtIsPlayback(); }
void NoBroadcast(uint32_t, uintptr_t, uintptr_t) {}
void NoKeyMap(const uint32_t*) {}
void ZeroKeyMap(uint32_t* words) { std::memset(words, 0, PR_KEYMAP_WORDS * sizeof *words); }
// With no capabilities and no memory, PrDeviceDefaults arrives at its lowest levels, and at 2 for
// the texture LOD.
void NoDevice(uint32_t* caps, uint64_t* memory) { *caps = 0, *memory = 0; }
uint64_t NoDeviceOption(uint32_t) { return 0; }
uint32_t NoTerritory() { return 0; }
void NoSave(const void*, uint32_t) {}
uint32_t UserLanguageDefault() { return uint32_t(OsGetUserLanguage()); }
int LangIsSupportedDefault(uint32_t language) { return language <= 5 || language == 7; }
uint32_t LangChooseDefault(uint32_t language) { return LangIsSupportedDefault(language) ? language : 0; }

// Fills the null entries only. setTimer must be settled before killTimer, whose default depends on
// it: timers set through a host's own function are unknown to EvtKillTimer, so without a matching
// kill function nothing is called.
void FillHost(PrHost* h) {
  if (!h->nowMs) h->nowMs = TimeGetMs;
  if (!h->setTimer) h->setTimer = EvtSetTimer;
  if (!h->killTimer) h->killTimer = h->setTimer == EvtSetTimer ? EvtKillTimer : NoTimerKill;
  if (!h->isPlayback) h->isPlayback = IsPlaybackDefault;
  if (!h->broadcastMsg) h->broadcastMsg = NoBroadcast;
  if (!h->setKeyMap) h->setKeyMap = NoKeyMap;
  if (!h->getDefaultKeyMap) h->getDefaultKeyMap = ZeroKeyMap;
  if (!h->deviceQuery) h->deviceQuery = NoDevice;
  if (!h->deviceGetOption) h->deviceGetOption = NoDeviceOption;
  if (!h->getTerritory) h->getTerritory = NoTerritory;
  if (!h->saveAccountData) h->saveAccountData = NoSave;
  if (!h->saveCharacterPrefs) h->saveCharacterPrefs = NoSave;
  if (!h->userLanguage) h->userLanguage = UserLanguageDefault;
  if (!h->langIsSupported) h->langIsSupported = LangIsSupportedDefault;
  if (!h->langChooseSupported) h->langChooseSupported = LangChooseDefault;
}

// Fills the table during static initialisation, so that the calls through s_host need no null
// checks even if no module ever sets a host. It must stay below s_host, as objects in one source
// file are initialised in order of definition.
struct HostInit {
  HostInit() { FillHost(&s_host); }
} s_hostInit;

// ---- Checks ------------------------------------------------------------------------

void CheckLoaded(const char* op) { EDASSERTMSG(s_pr.loaded, op); }

// The op argument must be a string literal, because the messages are built by joining literals.
// The do-while makes the two checks one statement, so that the macro can stand under an if without
// braces.
#define PR_CHECK(id, count, op)                        \
  do {                                                 \
    CheckLoaded(op ": preferences not loaded");        \
    EDASSERTMSG((id) < (count), op ": id out of range"); \
  } while (0)

// Gives -1 for ids that have no translation, which callers must test before using the result as an
// index.
int MappedSlot(uint32_t id) {
  for (uint32_t i = 0; i < kMappedCount; ++i)
    if (kMappedIds[i] == id) return int(i);
  return -1;
}

// The first pair doubles as the default: its stored number is used at reset and when PrUnmapValue
// finds no match. Without pairs it is 0.
uint32_t FirstPairStored(uint32_t slot) {
  const auto& pairs = s_pr.mapped[slot].pairs;
  return pairs.IsEmpty() ? 0 : pairs[0].stored;
}

// ---- Save scheduling -----------------------------------------------------------------

void SaveTimerProc(const EvtDispatchInfo*, const void* data);

// Only updates the bookkeeping. A timer that is still running is not stopped, but SaveTimerProc
// ignores it once scheduled is false.
void MarkSaved(uint32_t group) {
  PrGroupState& g = s_pr.groups[group];
  g.dirty = g.scheduled = false;
  g.lastSaveMs = s_host.nowMs();
}

// Drops the pending save without writing anything; callers that want the changes kept write the
// group themselves afterwards.
void StopGroup(uint32_t group) {
  s_host.killTimer(SaveTimerProc, group);
  MarkSaved(group);
}

// Writes the group to its store: the profile or the owner of the block.
void WriteGroup(uint32_t group) {
  // The local group goes to the profile through PrSave. The other groups are encoded into one
  // block and handed to the host, whose functions get a pointer into the local array, valid only
  // during the call.
  if (group == PR_GROUP_LOCAL) {
    PrSave();
    return;
  }
  Array<uint8_t> block;
  PrEncodeBlock(group, &block);
  if (group == PR_GROUP_ACCOUNT)
    s_host.saveAccountData(block.Data(), block.Count());
  else
    s_host.saveCharacterPrefs(block.Data(), block.Count());
}

void SaveTimerProc(const EvtDispatchInfo*, const void* data) {
  EvtTimerInfo info;
  // The event data arrives as an untyped pointer, so it is copied into a proper object before
  // being read. userData is the group number that ScheduleSave gave to the timer.
  std::memcpy(&info, data, sizeof info);
  uint32_t group = uint32_t(info.userData);
  // A timer may still fire after its group was stopped, for instance when the host has no kill
  // function; there is nothing to write then.
  if (group >= PR_GROUP_COUNT || !s_pr.groups[group].scheduled) return;
  WriteGroup(group);
  MarkSaved(group);
}

// Delay kind 0: 3 s after the group's first unsaved change, kind 1: 30 s.
// A save already due sooner keeps its time.
void ScheduleSave(uint32_t group, uint32_t kind) {
  // During playback the group is not even marked dirty, so replayed changes never lead to a save.
  if (s_host.isPlayback()) return;
  PrGroupState& g = s_pr.groups[group];
  uint32_t now = s_host.nowMs();
  int64_t elapsed = 0;
  if (!g.dirty) {
    g.dirty = true;
    g.firstChangeMs = now;
  } else {
    // The signed difference stays right when the millisecond counter wraps between the two
    // readings.
    elapsed = int32_t(now - g.firstChangeMs);
  }
  // The delay counts from the first unsaved change, so a stream of changes can't put the save off
  // for ever. A window change at 0 ms is due at 30000; a value change at 5000 gives 3000 - 5000 =
  // -2000, raised to 0, and the whole group is saved at once.
  int64_t wait = int64_t(kSaveDelayMs[kind]) - elapsed;
  if (wait < 0) wait = 0;
  if (g.scheduled) {
    int64_t pending = int32_t(g.dueMs - now);
    if (pending < 0) pending = 0;
    // A slower kind of change must not postpone a faster one: with a value save due in 1000 ms, a
    // window change that asks for 28000 keeps the 1000.
    if (wait > pending) wait = pending;
  }
  // The old timer is removed first, so that a group has one pending timer. The timer takes
  // seconds, while the bookkeeping stays in milliseconds.
  s_host.killTimer(SaveTimerProc, group);
  s_host.setTimer(SaveTimerProc, group, float(wait) / 1000.0f);
  g.scheduled = true;
  g.dueMs = now + uint32_t(wait);
}

// ---- Defaults ----------------------------------------------------------------------

PrWindowPlacement DefaultWindow(uint32_t id) { return PrWindowPlacement{kPrWindows[id].defFlags, 0, 0, 0, 0}; }

void ResetAllWindows() {
  for (uint32_t id = 0; id < PR_WINDOW_COUNT; ++id) s_pr.windows[id] = DefaultWindow(id);
}

// Splits the bools between the two default functions: those in these ranges, both ends included,
// are set by ApplyAccountDefaults, the others by ApplyTableDefaults. So 18 belongs to the account
// set and 17 does not. A new bool must be placed on the proper side.
bool InFirstDefaultSet(uint32_t boolId) {
  static constexpr uint8_t kRanges[][2] = {{0, 16}, {18, 18}, {21, 24}, {36, 43}, {47, 53},
                                           {57, 64}, {66, 66}, {70, 70}, {79, 79}, {85, 91}};
  for (const auto& r : kRanges)
    if (boolId >= r[0] && boolId <= r[1]) return true;
  return false;
}

void SetMappedRaw(uint32_t id, uint32_t value);

// The defaults that belong to the account: applied at load and again when
// the account changes.
void ApplyAccountDefaults() {
  s_pr.texts[PR_STRING_SLOT_ORDER][0] = 0;
  // Defaults are written straight into the state, without a save or a change message, since they
  // are not changes made by the user.
  for (uint32_t id = 0; id < PR_BOOL_COUNT; ++id)
    if (InFirstDefaultSet(id)) s_pr.bools[id] = kPrBools[id].def;
  // Through SetMappedRaw rather than by plain assignment, so that the kept translation matches the
  // new number.
  for (uint32_t i = 0; i < kMappedCount; ++i) SetMappedRaw(kMappedIds[i], FirstPairStored(i));
  s_pr.values[PR_VALUE_CLOCK_MODE] = 0;
  s_host.getDefaultKeyMap(s_pr.keyMap);
  s_host.setKeyMap(s_pr.keyMap);
}

// A value that is not in the list gives index 0, so the first entry of each list serves as the
// fallback.
uint32_t OptionIndexOf(uint32_t id, int32_t value) {
  const PrOptionRow& row = kPrOptions[id];
  for (uint32_t i = 0; i < row.count; ++i)
    if (row.values[i] == value) return i;
  return 0;
}

// Sets what ApplyAccountDefaults leaves out. Device-dependent entries are worked out once from the
// device query and then picked by their index in the array.
void ApplyTableDefaults() {
  uint32_t device[PR_DEVICE_DEFAULT_COUNT];
  PrDeviceDefaults(false, device);
  for (uint32_t id = 0; id < PR_BOOL_COUNT; ++id) {
    if (InFirstDefaultSet(id)) continue;
    uint8_t def = kPrBools[id].def;
    // PR_DEFAULT_DEVICE in the table is a marker, not a value to store; it stands for the
    // post-process result.
    s_pr.bools[id] = def == PR_DEFAULT_DEVICE ? device[PR_DEVICE_POST_PROCESS] : def;
  }
  uint32_t language = s_host.userLanguage();
  for (uint32_t id = 0; id < PR_VALUE_COUNT; ++id) {
    const PrValueRow& row = kPrValues[id];
    switch (row.defKind) {
      case PR_DEFAULT_VALUE: s_pr.values[id] = row.def; break;
      case PR_DEFAULT_LANGUAGE: s_pr.values[id] = PrClampValue(id, language); break;
      case PR_DEFAULT_DEVICE: s_pr.values[id] = device[PR_DEVICE_TEXTURE_LOD]; break;
      default: break;  // mapped numbers: set with the account defaults
    }
  }
  for (uint32_t id = 0; id < PR_OPTION_COUNT; ++id) {
    const PrOptionRow& row = kPrOptions[id];
    // Both sources give a value, not an index; OptionIndexOf then looks up its place in the
    // option's list.
    int32_t value = row.device == PR_NO_DEVICE_DEFAULT ? row.def : int32_t(device[row.device]);
    s_pr.options[id] = OptionIndexOf(id, value);
  }
  s_pr.texts[PR_STRING_EMAIL][0] = 0;
  s_pr.texts[PR_STRING_SECURITY_CHARACTER_NAME][0] = 0;
}

// ---- The local profile --------------------------------------------------------------

// Archive file 3 when a data archive is open, else the disk stand-in.
void StorePath(wchar* path, size_t size) {
  // Used for reading and writing alike, so both go to the same place as long as the archive state
  // and the set path don't change in between.
  if (FileHasDefaultArchive()) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kPrefsFileId, name);
    StrCopyW(path, name, size);
  } else {
    StrCopyW(path, s_pr.storePath[0] ? s_pr.storePath : kDefaultStorePath, size);
  }
}

// Overlays the stored local values on the current ones. Each read passes the current value as the
// fallback, so the defaults must be in place before; if the profile can't be loaded, they all
// stay. Other groups are skipped, while options all belong to the local profile.
void ReadProfile() {
  HProfile profile = ProfileCreate();
  wchar path[260];
  StorePath(path, 260);
  if (ProfileLoad(profile, path)) {
    for (uint32_t id = 0; id < PR_BOOL_COUNT; ++id) {
      if (kPrBools[id].group != PR_GROUP_LOCAL) continue;
      s_pr.bools[id] = ProfileGetInt(profile, kSection, kPrBools[id].name, s_pr.bools[id], 0);
    }
    for (uint32_t id = 0; id < PR_OPTION_COUNT; ++id) {
      // Held as unsigned, so a negative number in the file becomes a large index and also falls
      // back to 0.
      uint32_t index = ProfileGetInt(profile, kSection, kPrOptions[id].name, s_pr.options[id], 0);
      // An index outside the list would read past it.
      s_pr.options[id] = index < kPrOptions[id].count ? index : 0;
    }
    for (uint32_t id = 0; id < PR_VALUE_COUNT; ++id) {
      if (kPrValues[id].group != PR_GROUP_LOCAL) continue;
      uint32_t value = ProfileGetInt(profile, kSection, kPrValues[id].name, s_pr.values[id], 0);
      s_pr.values[id] = PrClampValue(id, value);
    }
    for (uint32_t id = 0; id < PR_STRING_COUNT; ++id) {
      if (kPrStrings[id].group != PR_GROUP_LOCAL) continue;
      const wchar* text = ProfileGetString(profile, kSection, kPrStrings[id].name, s_pr.texts[id], 0);
      // The same pointer means the fallback came back; copying a buffer onto itself is avoided.
      if (text != s_pr.texts[id]) StrCopyW(s_pr.texts[id], text, PR_STRING_CHARS);
    }
  }
  HandleClose(profile);
}

// ---- Mapped numbers ---------------------------------------------------------------------

uint32_t MapValue(uint32_t slot, uint32_t value) {
  // The first matching pair wins, and a number without a pair stands for itself.
  for (const PrValuePair& p : s_pr.mapped[slot].pairs)
    if (p.stored == value) return p.mapped;
  return value;
}

// Keeps the stored number and its translation in step. It neither clamps nor notifies nor
// schedules a save; that is left to callers such as PrStoreValue.
void SetMappedRaw(uint32_t id, uint32_t value) {
  s_pr.values[id] = value;
  int slot = MappedSlot(id);
  if (slot < 0) return;
  uint32_t mapped = MapValue(uint32_t(slot), value);
  s_pr.mapped[slot].recorded = mapped != value;
  s_pr.mapped[slot].mapped = mapped;
}

// Edges are compared after rounding, so a shift from 10.1 to 10.2 counts as no change and causes
// neither a save nor a message. Flags must match exactly.
bool SameWindow(const PrWindowPlacement& a, const PrWindowPlacement& b) {
  return a.flags == b.flags && MathRoundToInt(a.left) == MathRoundToInt(b.left) &&
         MathRoundToInt(a.bottom) == MathRoundToInt(b.bottom) &&
         MathRoundToInt(a.right) == MathRoundToInt(b.right) && MathRoundToInt(a.top) == MathRoundToInt(b.top);
}

void StoreOptionIndex(uint32_t id, uint32_t index) {
  if (s_pr.options[id] == index) return;
  // The new index is stored before the message goes out, so that a receiver that reads the option
  // back gets the new one.
  s_pr.options[id] = index;
  ScheduleSave(PR_GROUP_LOCAL, 0);
  s_host.broadcastMsg(PR_MSG_OPTION_CHANGED, id, index);
}

}  // namespace

// ---- Host and storage -----------------------------------------------------------------

void PrSetHost(const PrHost* host) {
  // A null host brings back all the defaults. The unfilled copy is kept in s_given, so that later
  // single setters can tell a default from an entry the module chose.
  s_given = host ? *host : PrHost{};
  s_host = s_given;
  FillHost(&s_host);
}

// Rebuilds the whole table from s_given instead of patching one entry. A null proc thus restores
// the default, and entries that depend on others are chosen anew: setting only setTimer also turns
// the default killTimer into the one that does nothing.
#define PR_HOST_SETTER(Name, entry)                       \
  void PrSetHost##Name(decltype(PrHost::entry) proc) {    \
    s_given.entry = proc;                                 \
    s_host = s_given;                                     \
    FillHost(&s_host);                                    \
  }
PR_HOST_SETTER(NowMs, nowMs)
PR_HOST_SETTER(SetTimer, setTimer)
PR_HOST_SETTER(KillTimer, killTimer)
PR_HOST_SETTER(IsPlayback, isPlayback)
PR_HOST_SETTER(BroadcastMsg, broadcastMsg)
PR_HOST_SETTER(SetKeyMap, setKeyMap)
PR_HOST_SETTER(GetDefaultKeyMap, getDefaultKeyMap)
PR_HOST_SETTER(DeviceQuery, deviceQuery)
PR_HOST_SETTER(DeviceGetOption, deviceGetOption)
PR_HOST_SETTER(GetTerritory, getTerritory)
PR_HOST_SETTER(SaveAccountData, saveAccountData)
PR_HOST_SETTER(SaveCharacterPrefs, saveCharacterPrefs)
PR_HOST_SETTER(UserLanguage, userLanguage)
PR_HOST_SETTER(LangIsSupported, langIsSupported)
PR_HOST_SETTER(LangChooseSupported, langChooseSupported)
#undef PR_HOST_SETTER

const PrHost& PrGetHost() { return s_host; }

// Takes effect at the next load or save, and only while no default archive is open. Null returns
// to kDefaultStorePath.
void PrSetLocalStorePath(const wchar* path) {
  if (path)
    StrCopyW(s_pr.storePath, path, 260);
  else
    s_pr.storePath[0] = 0;
}

// ---- Stores ------------------------------------------------------------------------------

void PrStoreBool(uint32_t id, uint32_t value, bool save) {
  // Only the truth value counts: storing 2 over 1 is no change. On a real change the number is
  // kept as given, and PrSave writes it as 0 or 1.
  if ((s_pr.bools[id] != 0) == (value != 0)) return;
  s_pr.bools[id] = value;
  if (save) ScheduleSave(kPrBools[id].group, 0);
  s_host.broadcastMsg(PR_MSG_BOOL_CHANGED, id, value);
}

void PrStoreValue(uint32_t id, uint32_t value, bool save) {
  // Clamped before the comparison, so a value out of range that clamps to the current one causes
  // no message and no save. The message carries the stored number, not its translation.
  value = PrClampValue(id, value);
  if (s_pr.values[id] == value) return;
  SetMappedRaw(id, value);
  if (save) ScheduleSave(kPrValues[id].group, 0);
  s_host.broadcastMsg(PR_MSG_VALUE_CHANGED, id, value);
}

void PrStoreString(uint32_t id, const wchar* text, bool save) {
  // For strings that ignore case, a change of case alone is not stored. The comparison covers only
  // as many characters as a slot can hold, so text that differs beyond that counts as the same.
  bool same = kPrStrings[id].ignoreCase ? StrCmpIW(s_pr.texts[id], text, PR_STRING_CHARS - 1) == 0
                                        : StrCmpW(s_pr.texts[id], text, PR_STRING_CHARS - 1) == 0;
  if (same) return;
  StrCopyW(s_pr.texts[id], text, PR_STRING_CHARS);
  if (save) ScheduleSave(kPrStrings[id].group, 0);
}

void PrStoreWindow(uint32_t id, const PrWindowPlacement* placement, bool save) {
  if (SameWindow(s_pr.windows[id], *placement)) return;
  s_pr.windows[id] = *placement;
  if (save) ScheduleSave(kPrWindows[id].group, 1);
  // The message points at the live entry, not at a copy; a receiver that keeps the pointer will
  // see later changes.
  s_host.broadcastMsg(PR_MSG_WINDOW_CHANGED, id, reinterpret_cast<uintptr_t>(&s_pr.windows[id]));
}

void PrStoreDefaultWindow(uint32_t id, bool save) {
  PrWindowPlacement def = DefaultWindow(id);
  PrStoreWindow(id, &def, save);
}

void PrStoreKeyMap(const uint32_t* words, bool save) {
  if (std::memcmp(s_pr.keyMap, words, sizeof s_pr.keyMap) == 0) return;
  // memmove, as the source may overlap the stored map, to which PrGetKeyMap hands out a pointer.
  std::memmove(s_pr.keyMap, words, sizeof s_pr.keyMap);
  if (save) ScheduleSave(PR_GROUP_ACCOUNT, 0);
  s_host.setKeyMap(s_pr.keyMap);
}

// The reverse of MapValue. With the pairs 1 to 10 and 2 to 20, 20 gives 2 and an unknown 30 gives
// 1, the stored number of the first pair. Without pairs the number comes back unchanged.
uint32_t PrUnmapValue(uint32_t id, uint32_t mapped) {
  int slot = MappedSlot(id);
  if (slot < 0 || s_pr.mapped[slot].pairs.IsEmpty()) return mapped;
  for (const PrValuePair& p : s_pr.mapped[slot].pairs)
    if (p.mapped == mapped) return p.stored;
  return FirstPairStored(uint32_t(slot));
}

// ---- Loading and saving -----------------------------------------------------------------

void PrLoad() {
  if (s_pr.loaded) return;
  // Set before the work starts, so that host callbacks reached from the steps below can already
  // use the checked accessors.
  s_pr.loaded = true;
  for (uint32_t g = 0; g < PR_GROUP_COUNT; ++g) MarkSaved(g);
  ResetAllWindows();
  ApplyAccountDefaults();
  ApplyTableDefaults();
  // Last, so that stored values replace the defaults. The switch keeps the defaults for this run
  // and leaves the stored profile alone until the next save.
  if (!ParamGetFlag(PARAM_PREFRESETLOCAL)) ReadProfile();
}

bool PrIsLoaded() { return s_pr.loaded; }

bool PrSave() {
  // Starts from a new profile and doesn't load the old one, so what is saved is exactly the local
  // values set below. The group's dirty and scheduled marks are left to the callers.
  HProfile profile = ProfileCreate();
  for (uint32_t id = 0; id < PR_BOOL_COUNT; ++id)
    if (kPrBools[id].group == PR_GROUP_LOCAL)
      ProfileSetInt(profile, kSection, kPrBools[id].name, s_pr.bools[id] ? 1 : 0, 0);
  for (uint32_t id = 0; id < PR_OPTION_COUNT; ++id)
    ProfileSetInt(profile, kSection, kPrOptions[id].name, s_pr.options[id], 0);
  for (uint32_t id = 0; id < PR_VALUE_COUNT; ++id)
    if (kPrValues[id].group == PR_GROUP_LOCAL)
      ProfileSetInt(profile, kSection, kPrValues[id].name, s_pr.values[id], 0);
  for (uint32_t id = 0; id < PR_STRING_COUNT; ++id)
    if (kPrStrings[id].group == PR_GROUP_LOCAL)
      ProfileSetString(profile, kSection, kPrStrings[id].name, s_pr.texts[id], 0);
  wchar path[260];
  StorePath(path, 260);
  bool ok = ProfileSave(profile, path) != 0;
  if (!ok) LogMsgW(2, u"Failed to write preferences file to archive.");
  HandleClose(profile);
  return ok;
}

void PrSaveOnExit() {
  if (!s_pr.loaded || !s_pr.groups[PR_GROUP_LOCAL].scheduled || s_host.isPlayback()) return;
  // The timer is stopped first, so that it can't write the same changes a second time.
  StopGroup(PR_GROUP_LOCAL);
  PrSave();
}

void PrFlushStores() {
  if (!s_pr.loaded || s_host.isPlayback()) return;
  for (uint32_t g = 0; g < PR_GROUP_COUNT; ++g) {
    if (!s_pr.groups[g].scheduled) continue;
    // Stopped before writing: if the host changes a preference while it saves the block, that
    // change is scheduled afresh and not wiped by the bookkeeping.
    StopGroup(g);
    WriteGroup(g);
  }
}

void PrResetAccountPrefs() {
  CheckLoaded("PrResetAccountPrefs: preferences not loaded");
  // Pending changes of both groups are dropped, not written; otherwise the timer would later save
  // the defaults set below over the stored data. Call PrFlushStores first if the changes must
  // survive.
  StopGroup(PR_GROUP_ACCOUNT);
  StopGroup(PR_GROUP_CHARACTER);
  ResetAllWindows();
  ApplyAccountDefaults();
}

// ---- Values ----------------------------------------------------------------------------------

uint32_t PrGetBool(uint32_t id) {
  PR_CHECK(id, PR_BOOL_COUNT, "PrGetBool");
  return s_pr.bools[id];
}

void PrSetBool(uint32_t id, uint32_t value) {
  PR_CHECK(id, PR_BOOL_COUNT, "PrSetBool");
  PrStoreBool(id, value, true);
}

uint32_t PrGetValue(uint32_t id) {
  PR_CHECK(id, PR_VALUE_COUNT, "PrGetValue");
  return s_pr.values[id];
}

void PrSetValue(uint32_t id, uint32_t value) {
  PR_CHECK(id, PR_VALUE_COUNT, "PrSetValue");
  // Values out of range are reported only for rows marked as checked; for the others the clamping
  // in PrStoreValue is silent. If the assertion returns, the clamped value is stored here too.
  if (kPrValues[id].checked) {
    uint32_t clamped = PrClampValue(id, value);
    if (clamped != value) {
      LogMsg(2, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", id, value, clamped);
      EdAssertFail("PrSetValue: value out of range", __FILE__, __LINE__);
    }
  }
  PrStoreValue(id, value, true);
}

uint32_t PrGetValueMapped(uint32_t id) {
  PR_CHECK(id, PR_VALUE_COUNT, "PrGetValueMapped");
  int slot = MappedSlot(id);
  // recorded is false when the translation equals the stored number, so falling through gives the
  // right answer in that case as well.
  if (slot >= 0 && s_pr.mapped[slot].recorded) return s_pr.mapped[slot].mapped;
  return s_pr.values[id];
}

uint32_t PrClampValue(uint32_t id, uint32_t value) {
  EDASSERTMSG(id < PR_VALUE_COUNT, "PrClampValue: id out of range");
  const PrValueRow& row = kPrValues[id];
  switch (row.rule) {
    case PR_RULE_LANGUAGE:
      // Languages 0 to 10 and 17 are accepted, and others are replaced by the user's language. The
      // next line turns 7 into 0 in both cases: with a user language of 3, 12 gives 3; with 7, it
      // gives 0.
      if (value != 17 && value > 10) value = s_host.userLanguage();
      return value == 7 ? 0 : value;
    case PR_RULE_AUDIO_LANGUAGE:
      // An unsupported choice is dropped entirely: the replacement is chosen from the user's
      // language, not from the rejected value.
      return s_host.langIsSupported(value) ? value : s_host.langChooseSupported(s_host.userLanguage());
    default:
      // Above the range also gives the low bound.
      return value < row.low || value > row.high ? row.low : value;
  }
}

// Replaces the whole list; a count of 0 empties it, and numbers then stand for themselves. The
// order matters, because the first pair supplies the default.
void PrSetValuePairs(uint32_t id, const PrValuePair* pairs, uint32_t count) {
  int slot = MappedSlot(id);
  EDASSERTMSG(slot >= 0, "PrSetValuePairs: not a mapped number");
  EDASSERTMSG(pairs || !count, "PrSetValuePairs: null pairs");
  auto& list = s_pr.mapped[slot].pairs;
  list.SetCount(0);
  if (count) list.Append(pairs, count);
}

int32_t PrGetOption(uint32_t id) {
  PR_CHECK(id, PR_OPTION_COUNT, "PrGetOption");
  // The index needs no check here: OptionIndexOf and ReadProfile let only places within the list,
  // or 0, into the state.
  return kPrOptions[id].values[s_pr.options[id]];
}

uint32_t PrGetOptionIndex(uint32_t id) {
  PR_CHECK(id, PR_OPTION_COUNT, "PrGetOptionIndex");
  return s_pr.options[id];
}

void PrSetOption(uint32_t id, int32_t value) {
  PR_CHECK(id, PR_OPTION_COUNT, "PrSetOption");
  StoreOptionIndex(id, OptionIndexOf(id, value));
}

const wchar* PrGetString(uint32_t id) {
  PR_CHECK(id, PR_STRING_COUNT, "PrGetString");
  // A pointer to the live slot; the next store to this id changes the text behind it.
  return s_pr.texts[id];
}

void PrSetString(uint32_t id, const wchar* text) {
  PR_CHECK(id, PR_STRING_COUNT, "PrSetString");
  EDASSERTMSG(text, "PrSetString: null text");
  PrStoreString(id, text, true);
}

void PrSetStringBytes(uint32_t id, const char* bytes) {
  EDASSERTMSG(bytes, "PrSetStringBytes: null text");
  wchar text[PR_STRING_CHARS];
  size_t n = 0;
  // Each byte becomes the character of the same number, with no UTF-8 decoding. The cast through
  // uint8_t stops sign extension: 0xE9 becomes 0x00E9, not 0xFFE9. Longer input is cut to fit the
  // slot.
  for (; n < PR_STRING_CHARS - 1 && bytes[n]; ++n) text[n] = wchar(uint8_t(bytes[n]));
  text[n] = 0;
  PrSetString(id, text);
}

void PrGetStringBytes(uint32_t id, char* out, size_t size) {
  EDASSERTMSG(out && size, "PrGetStringBytes: no room");
  const wchar* text = PrGetString(id);
  size_t n = 0;
  // Stops at the first character that doesn't fit in a byte, so the rest of the text is cut, not
  // replaced. The test on n + 1 keeps room for the terminator.
  for (; n + 1 < size && text[n] && text[n] <= 0xFF; ++n) out[n] = char(text[n]);
  out[n] = 0;
}

void PrGetWindow(uint32_t id, PrWindowPlacement* out) {
  PR_CHECK(id, PR_WINDOW_COUNT, "PrGetWindow");
  *out = s_pr.windows[id];
}

void PrSetWindow(uint32_t id, const PrWindowPlacement* placement) {
  PR_CHECK(id, PR_WINDOW_COUNT, "PrSetWindow");
  PrStoreWindow(id, placement, true);
}

uint32_t PrIsWindowVisible(uint32_t id) {
  PR_CHECK(id, PR_WINDOW_COUNT, "PrIsWindowVisible");
  // Gives the flag bit itself, so test for nonzero rather than for 1.
  return s_pr.windows[id].flags & PR_WINDOW_VISIBLE;
}

void PrSetWindowVisible(uint32_t id, uint32_t on) {
  EDASSERTMSG(id < PR_WINDOW_COUNT, "PrSetWindowVisible: id out of range");
  // Changes a copy: PrStoreWindow compares with the stored entry, and an edit in place would look
  // like no change and be neither saved nor announced.
  PrWindowPlacement p = s_pr.windows[id];
  p.flags = on ? p.flags | PR_WINDOW_VISIBLE : p.flags & ~PR_WINDOW_VISIBLE;
  PrStoreWindow(id, &p, true);
}

void PrResetWindow(uint32_t id) {
  PR_CHECK(id, PR_WINDOW_COUNT, "PrResetWindow");
  PrStoreDefaultWindow(id, true);
}

uint32_t PrWindowIsDefault(uint32_t id) {
  PR_CHECK(id, PR_WINDOW_COUNT, "PrWindowIsDefault");
  return SameWindow(s_pr.windows[id], DefaultWindow(id)) ? 1 : 0;
}

namespace {
// Placement bit and frame bit, pair by pair.
constexpr uint32_t kFrameBits[][2] = {
    {PR_WINDOW_DEFAULT, 0x01},      {PR_WINDOW_ANCHOR_LEFT, 0x02},  {PR_WINDOW_ANCHOR_BOTTOM, 0x10},
    {PR_WINDOW_ANCHOR_RIGHT, 0x08}, {PR_WINDOW_ANCHOR_TOP, 0x04},
};
}  // namespace

// Translates the flags bit by bit, so left and top anchors give 0x02 | 0x04 = 0x06. The visible
// bit has no frame counterpart and is dropped. The two types order their edges differently: top
// comes second in a frame and last in a placement.
void PrWindowToFrame(const PrWindowPlacement* placement, PrFramePlacement* out) {
  uint32_t flags = 0;
  for (const auto& b : kFrameBits)
    if (placement->flags & b[0]) flags |= b[1];
  *out = PrFramePlacement{flags, placement->left, placement->top, placement->right, placement->bottom};
}

void PrWindowFromFrame(const PrFramePlacement* frame, uint32_t id, PrWindowPlacement* out) {
  PR_CHECK(id, PR_WINDOW_COUNT, "PrWindowFromFrame");
  // A frame doesn't carry visibility, so it is taken from the stored window. The result only goes
  // to out; storing it is up to the caller.
  uint32_t flags = s_pr.windows[id].flags & PR_WINDOW_VISIBLE;
  for (const auto& b : kFrameBits)
    if (frame->flags & b[1]) flags |= b[0];
  *out = PrWindowPlacement{flags, frame->left, frame->bottom, frame->right, frame->top};
}

const uint32_t* PrGetKeyMap() {
  CheckLoaded("PrGetKeyMap: preferences not loaded");
  return s_pr.keyMap;
}

void PrSetKeyMap(uint32_t count, const uint32_t* words) {
  CheckLoaded("PrSetKeyMap: preferences not loaded");
  EDASSERTMSG(count == PR_KEYMAP_WORDS && words, "PrSetKeyMap: a key map has 117 words");
  PrStoreKeyMap(words, true);
}

uint32_t PrChatFilterLevel() {
  CheckLoaded("PrChatFilterLevel: preferences not loaded");
  uint32_t territory = s_host.getTerritory();
  // These territories override the user's setting. After them the mild switch wins over the off
  // switch if both are set, and with neither the level is 1.
  if (territory == 5 || territory == 6) return 3;
  if (s_pr.bools[PR_BOOL_CHAT_FILTER_MILD]) return 2;
  return s_pr.bools[PR_BOOL_CHAT_FILTER_OFF] ? 0 : 1;
}

void PrSetChatFilterLevel(uint32_t level) {
  // Levels 1 and 3 clear both switches, so a 3 set here reads back as 1 unless the territory
  // forces it. The two stores notify separately: going from 2 to 0, a receiver of the first
  // message still reads level 1.
  PrSetBool(PR_BOOL_CHAT_FILTER_MILD, level == 2);
  PrSetBool(PR_BOOL_CHAT_FILTER_OFF, level == 0);
}

// ---- Device defaults ------------------------------------------------------------------------

void PrDeviceDefaults(bool fromDeviceOptions, uint32_t out[PR_DEVICE_DEFAULT_COUNT]) {
  uint32_t caps;
  uint64_t memory;
  // The plain device query doesn't supply these two, so they stay 1 there; results that need more
  // than 1 are then out of reach, which limits reflections to 2 and the sixth entry to 0.
  uint64_t s = 1, a = 1;
  if (fromDeviceOptions) {
    caps = uint32_t(s_host.deviceGetOption(19));
    memory = s_host.deviceGetOption(25);
    s = s_host.deviceGetOption(20);
    a = s_host.deviceGetOption(21);
  } else {
    s_host.deviceQuery(&caps, &memory);
  }
  // In 64 bits, so that four gigabytes or more do not wrap to nothing.
  uint64_t mb = (memory + 0x80000) >> 20;
  bool hasShader = caps & 0x100, hasPs2 = caps & 0x8000, hasPost = caps & 0x800000;

  // For example, with caps 0x8100, 64 megabytes and both counts at 1, this gives reflections 2,
  // terrain 3, shadows 2, and 0 for post-processing, texture LOD and the sixth entry.
  out[PR_DEVICE_REFLECTIONS] = !(hasShader && mb >= 32) ? 0 : a == 0 ? 1 : a > 1 ? 3 : 2;
  out[PR_DEVICE_TERRAIN_QUALITY] = !(mb > 15 && hasShader && (s || a)) ? 1 : (mb <= 32 || !hasPs2) ? 2 : 3;
  out[PR_DEVICE_SHADOW_QUALITY] = mb > 32 && a > 0 ? 2 : 1;
  out[PR_DEVICE_POST_PROCESS] = hasPs2 && hasPost && mb >= 64 && s > 0 ? 1 : 0;
  out[PR_DEVICE_TEXTURE_LOD] = mb <= 8 ? 2 : mb <= 16 ? 1 : 0;
  out[PR_DEVICE_SIXTH] = hasPs2 && hasPost && s > 1 ? 1 : 0;
}

// ---- Test seam ----------------------------------------------------------------------------------

void PrTestReset() {
  for (auto& m : s_pr.mapped) {
    m.pairs.SetCount(0);
    m.recorded = false;
    m.mapped = 0;
  }
  // Makes the accessors' load check fail again and lets PrLoad run a second time.
  s_pr.loaded = false;
  std::memset(s_pr.bools, 0, sizeof s_pr.bools);
  std::memset(s_pr.values, 0, sizeof s_pr.values);
  std::memset(s_pr.options, 0, sizeof s_pr.options);
  std::memset(s_pr.texts, 0, sizeof s_pr.texts);
  std::memset(s_pr.windows, 0, sizeof s_pr.windows);
  std::memset(s_pr.keyMap, 0, sizeof s_pr.keyMap);
  // Clears the scheduled marks as well, so a save timer left over from before finds nothing to do.
  std::memset(s_pr.groups, 0, sizeof s_pr.groups);
  s_pr.storePath[0] = 0;
  PrSetHost(nullptr);
}
