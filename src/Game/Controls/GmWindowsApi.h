#pragma once
// What the game view and its shared controls call in the windows above them
// (the in-game windows, the character, inventory, guild and tournament
// windows, the map, party and observer windows, the vendor, quest and
// template windows). Those windows call the game view, so it cannot link
// them: each name below is a thin function over one table of slots, which
// the library that builds the name fills from a static initialiser, e.g.
//
//   static const bool s_gmChatFilled = (GmWindowsFill({.GmChatProc = GmChatProcOwn}), true);
//
// Until a slot is filled it answers an interim and logs once at level 1 that
// it did: a frame procedure is a placeholder class that makes and frees its
// object, draws nothing and measures 0 x 0; a service answers 0, none, text
// id 3 (TextIdPlaceholder) or "not usable", as its line below says.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// A model handle, as Engine/Model/MdlApi.h names it (the whole model API is
// more than the callers of this header need).
struct HandleRec;
using HModel = HandleRec*;

// ---- Frame procedures ----------------------------------------------------------------
// X(Name). The game windows by their row in the window registry first, then
// the HUD children and popups the game view creates.
#define GM_WINDOWS_PROCS(X)                                                                       \
  /* window rows */                                                                               \
  X(AgentCommanderProc)    /* rows 0-6 */                                                         \
  X(AnnouncementProc)      /* 7 */                                                                \
  X(AttributesProc)        /* 8 */                                                                \
  X(AutoTournProc)         /* 9 */                                                                \
  X(DeckBuilderProc)       /* 10 */                                                               \
  X(DyeProc)               /* 11 */                                                               \
  X(FeatBoardProc)         /* 12 */                                                               \
  X(FriendsProc)           /* 13 */                                                               \
  X(GuildProc)             /* 14 */                                                               \
  X(HairStyleProc)         /* 15 */                                                               \
  X(HelpGuideProc)         /* 16 */                                                               \
  X(InvProc)               /* 17 */                                                               \
  X(InvAccountProc)        /* 18 */                                                               \
  X(InvAggregateProc)      /* 19 */                                                               \
  X(InvAuxiliaryProc)      /* 20 */                                                               \
  X(InvEquipSetProc)       /* 21 */                                                               \
  X(InvUpgradeProc)        /* 22 */                                                               \
  X(MapWindowProc)         /* 23 */                                                               \
  X(MercenaryRosterProc)   /* 24 */                                                               \
  X(NPCInteractProc)       /* 25 */                                                               \
  X(ObserveSelectProc)     /* 26 */                                                               \
  X(PtBattleGuideProc)     /* 27 */                                                               \
  X(PartyMinionsProc)      /* 28 */                                                               \
  X(PartySearchProc)       /* 29 */                                                               \
  X(PetCommanderProc)      /* 30-37 */                                                            \
  X(PvpItemCreateProc)     /* 38 */                                                               \
  X(QuestLogProc)          /* 39 */                                                               \
  X(SalvageProc)           /* 40 */                                                               \
  X(ScoreChartProc)        /* 41 */                                                               \
  X(SelectMissionProc)     /* 42 */                                                               \
  X(DlgSkillCaptureProc)   /* 43 */                                                               \
  X(DlgSkillPlaceProc)     /* 44 */                                                               \
  X(SkillTomeProc)         /* 45 */                                                               \
  X(TemplatesCodeProc)     /* 46, 47 */                                                           \
  X(TemplatesLoadProc)     /* 48, 49 */                                                           \
  X(TemplatesManageProc)   /* 50 */                                                               \
  X(TemplatesSaveProc)     /* 51, 52 */                                                           \
  X(DlgTradeProc)          /* 53 */                                                               \
  X(VendorProc)            /* 54 */                                                               \
  X(VnFrameProc)           /* 55, the vendor's dialogue */                                        \
  X(VoteProc)              /* 56 */                                                               \
  /* HUD children and popups */                                                                   \
  X(GmAgentStatusProc)        /* "StatEnergy", "StatHealth" */                                    \
  X(GmAnimMonitorProc)        /* the animation monitor */                                         \
  X(GmBlurbProc)              /* the notice blurb item */                                         \
  X(GmBundleProc)             /* "Bundle" */                                                      \
  X(GmChatProc)               /* "Chat" */                                                        \
  X(GmCinematicEffectsProc)   /* the cinematic effects */                                         \
  X(GmDmgMonitorProc)         /* "DamageMonitor" */                                               \
  X(GmEffectProc)             /* "Effects", "SkillUpkeep" */                                      \
  X(GmGoldSplitProc)          /* the gold amount dialog */                                        \
  X(GmHintProc)               /* the hint item */                                                 \
  X(GmItemSplitProc)          /* the item amount dialogs */                                       \
  X(GmLevelProgressProc)      /* "LevelProgress" */                                               \
  X(GmMatchOverviewProc)      /* the match overview */                                            \
  X(GmMissionProgressProc)    /* "MissionProgress" */                                             \
  X(GmMissionStatusProc)      /* the mission status window */                                     \
  X(GmNotifyTextProc)         /* the notify text item */                                          \
  X(GmOverlayProc)            /* the screen flash */                                              \
  X(GmPerfProc)               /* "Perf" */                                                        \
  X(GmQuestCompleteProc)      /* the quest complete display */                                    \
  X(GmSkBarProc)              /* "SkillBar" */                                                    \
  X(GmSkMonitorProc)          /* "SkillMonitor" */                                                \
  X(GmSkWarmupProc)           /* "SkillWarmup" */                                                 \
  X(GmStartMenuBarProc)       /* "StartMenuBar" */                                                \
  X(GmStartMenuIconProc)      /* the start-menu shortcut icons */                                 \
  X(GmTargetProc)             /* "Target" */                                                      \
  X(GmUnlockBlurbProc)        /* the unlock blurb item */                                         \
  X(GmAgentDialogueProc)      /* the agent dialogue item */                                       \
  X(GmWeaponBarProc)          /* "WeaponBar" */                                                   \
  X(BkBookProc)               /* "Book" */                                                        \
  X(CreditsProc)              /* the credits */                                                   \
  X(GmMapWorldProc)           /* the world map overlay */                                         \
  X(ObGameSelectHudProc)      /* "ObserveAuto" */                                                 \
  X(ObservedPartiesHudProc)   /* "ObservedPartiesHud" */                                          \
  X(PtPartyProc)              /* the party window and the observer party frames */                \
  X(PtRedirectProc)           /* "DlgRedirect" */                                                 \
  X(ScoreSummaryProc)         /* the score summary */                                             \
  X(UiDistrictSelectProc)     /* "District", the district selector */                             \
  X(ScoreBoxProc)             /* the mission status window's score box */                        \
  /* controls the shared controls host */                                                         \
  X(GmTipSkillProc)           /* the skill tool tip */                                            \
  X(GmTipItemProc)            /* item tip: {item, 255} */                                         \
  X(GmTipItemQuantityProc)    /* item tip: {item, quantity, 255} */                               \
  X(GmTipItemPvpProc)         /* PvP item tip */                                                  \
  X(GmTipItemUnlockProc)      /* PvP entry tip */                                                 \
  X(GmTipItemPairProc)        /* item tip of two: {weapon, off-hand, 255} */                      \
  X(GmTipItemBatchProc)       /* item tip of a batch: {item, batch size, 255} */                  \
  X(PtMemberProc)             /* a party marker's member control */                               \
  X(TemplatesStorageMenuProc) /* the template storage menu (70 the agent, 71 the kind) */         \
  X(AttribListProc)           /* the deck builder's attribute list; message 70 sets the agent */

// ---- Services --------------------------------------------------------------------------
// X(result, Name, (parameters), (arguments), interim answer). The interim of a
// call without a result is written 0.
#define GM_WINDOWS_SERVICES(X)                                                                          \
  /* skill description helpers */                                                                       \
  X(uint32_t, GmSkGetAttributeRank, (uint32_t skill, uint32_t agent), (skill, agent), 0)                \
  X(uint32_t, GmSkIsAvailable, (uint32_t skill), (skill), 0)                                            \
  X(uint32_t, GmSkUseBarSlot, (uint32_t agent, uint32_t slot), (agent, slot), 0)                        \
  X(float, GmSkGetSeconds, (uint32_t skill), (skill), 0.0f)                                             \
  X(uint32_t, GmSkGetTypeTextId, (uint32_t skill, uint32_t shortForm), (skill, shortForm), 3)          \
  X(const wchar*, GmSkGetAttributeText, (uint32_t skill), (skill), GmWinPlaceholderText())              \
  X(const wchar*, GmSkGetTypeText, (uint32_t skill), (skill), GmWinPlaceholderText())                   \
  X(const wchar*, GmSkGetDescription, (uint32_t skill), (skill), GmWinPlaceholderText())                \
  X(const wchar*, GmSkGetDescriptionAtRank, (uint32_t skill, uint32_t rank), (skill, rank),              \
    GmWinPlaceholderText())                                                                             \
  X(const wchar*, GmSkGetDescriptionRange, (uint32_t skill, uint32_t concise), (skill, concise),         \
    GmWinPlaceholderText())                                                                             \
  X(const wchar*, GmSkBuildDescription, (uint32_t skill, uint32_t lowRank, uint32_t highRank, uint32_t concise), \
    (skill, lowRank, highRank, concise), GmWinPlaceholderText())                                        \
  X(const wchar*, GmSkFormatQuarters, (float value), (value), GmWinPlaceholderText())                   \
  /* help guide */                                                                                      \
  X(void, GmHelpGuideNoteMission, (uint32_t mission, uint32_t mapFlag), (mission, mapFlag), 0)          \
  X(void, GmHelpGuideNoteSkill, (uint32_t skill), (skill), 0)                                           \
  X(void, GmHelpCreateContext, (), (), 0)                                                               \
  X(void, GmHelpClearContext, (), (), 0)                                                                \
  X(void, GmHelpDestroyContext, (), (), 0)                                                              \
  /* person status notices */                                                                           \
  X(void, GmPersonSetFriendAlias, (uint32_t kind, const wchar* alias, const wchar* name), (kind, alias, name), 0) \
  X(void, GmPersonSetGuildAlias, (uint32_t kind, const wchar* alias, const wchar* name), (kind, alias, name), 0) \
  X(void, GmPersonTick, (float seconds), (seconds), 0)                                                  \
  X(void, GmPersonClear, (), (), 0)                                                                     \
  X(void, GmPersonDestroy, (), (), 0)                                                                   \
  X(void, GmPersonCreate, (), (), 0)                                                                    \
  /* screen title labels */                                                                             \
  X(void, GmLabelShowMapName, (FrId view), (view), 0)                                                   \
  X(void, GmLabelCreate, (FrId parent, int32_t childId, const GmLabelCaption* caption), (parent, childId, caption), 0) \
  X(void, GmLabelFadeAll, (), (), 0)                                                                    \
  /* start menu */                                                                                      \
  X(const wchar*, GmStartMenuEntryText, (uint32_t entry), (entry), GmWinPlaceholderText())              \
  X(uint32_t, GmStartMenuEntryShown, (uint32_t entry), (entry), 0)                                      \
  X(uint32_t, GmStartMenuEntryEnabled, (uint32_t entry), (entry), 0)                                    \
  X(uint32_t, GmStartMenuEntryUsable, (uint32_t entry), (entry), 0)                                     \
  X(uint32_t, GmStartMenuIconShown, (uint32_t entry), (entry), 0)                                       \
  X(void, GmStartMenuPlaceIcon, (uint32_t entry, FrId parent, uint32_t child), (entry, parent, child), 0) \
  X(void, GmStartMenuDropIcon, (uint32_t entry, FrId parent, uint32_t child, Vec2 point),               \
    (entry, parent, child, point), 0)                                                                   \
  X(void, GmStartMenuRemoveIcon, (uint32_t entry, FrId parent, uint32_t child), (entry, parent, child), 0) \
  X(void, GmStartMenuToggle, (FrId bar), (bar), 0)                                                      \
  X(void, GmStartMenuEntryAction, (uint32_t entry, uint32_t* action, uint32_t* key), (entry, action, key), 0) \
  X(uint32_t, GmStartMenuFindEntryByAction, (uint32_t action, uint32_t* counter), (action, counter),     \
    GM_START_MENU_ENTRY_NONE)                                                                           \
  /* core actions */                                                                                    \
  X(uint32_t, GmAnnounceKeyHeld, (), (), 0)                                                             \
  X(uint32_t, GmCoreActionKind, (uint32_t agent), (agent), 0)                                           \
  X(void, GmCoreActionPerform, (uint32_t kind, uint32_t agent, uint32_t quiet), (kind, agent, quiet), 0) \
  /* hero commander slots */                                                                            \
  X(GmHeroCmdEntry*, GmHeroCmdAssign, (uint32_t hero), (hero), nullptr)                                 \
  X(GmHeroCmdEntry*, GmHeroCmdFind, (uint32_t hero), (hero), nullptr)                                   \
  X(GmHeroCmdEntry*, GmHeroCmdBySlot, (uint32_t slot), (slot), nullptr)                                 \
  X(GmHeroCmdEntry*, GmHeroCmdNext, (uint32_t* iterator), (iterator), nullptr)                          \
  X(void, GmHeroCmdSync, (), (), 0)                                                                     \
  X(void, GmHeroCmdRemove, (uint32_t hero), (hero), 0)                                                  \
  X(GmHeroCmdEntry*, GmHeroCmdAdd, (uint32_t hero), (hero), nullptr)                                    \
  X(int32_t, GmPartyHeroIndex, (uint32_t hero), (hero), -1)                                             \
  /* shared item functions */                                                                           \
  X(uint32_t, GmItemAgentBag, (uint32_t agent), (agent), 0)                                             \
  X(uint32_t, GmItemBagOwner, (uint32_t bag), (bag), 0)                                                 \
  X(void, GmItemUseOnAgent, (uint32_t item, uint32_t agent), (item, agent), 0)                          \
  X(void, GmItemMove, (uint32_t item, uint32_t amount, uint32_t bag, uint32_t slot),                    \
    (item, amount, bag, slot), 0)                                                                       \
  X(void, GmItemMoveEquipment, (uint32_t agent, uint32_t slotKind, uint32_t bag, uint32_t slot),        \
    (agent, slotKind, bag, slot), 0)                                                                    \
  /* the contexts of the character, guild, tournament and observer windows */                           \
  X(void, AtnContextDestroy, (), (), 0)                                                                 \
  X(void, AtnContextReset, (), (), 0)                                                                   \
  X(void, GuildContextDestroy, (), (), 0)                                                               \
  X(void, GuildContextReset, (), (), 0)                                                                 \
  X(void, ObContextDestroy, (), (), 0)                                                                  \
  X(void, ObContextReset, (), (), 0)                                                                    \
  /* map and vendor */                                                                                  \
  X(HModel, GmMapBuildIconModel, (const wchar* image), (image), nullptr)                                \
  X(uint32_t, VnBagPrefId, (uint32_t bag), (bag), GM_VN_BAG_PREF_NONE)

// VnBagPrefId's answer for a bag without a preference.
constexpr uint32_t GM_VN_BAG_PREF_NONE = 93;
// The start menu's "no entry".
constexpr uint32_t GM_START_MENU_ENTRY_NONE = 17;

// A hero's commander slot: its party position (-1 until known), its slot 0
// to 6 and the hero.
struct GmHeroCmdEntry {
  int32_t partyPosition;
  uint32_t slot;
  uint32_t hero;
};
static_assert(sizeof(GmHeroCmdEntry) == 12);

// A screen title label's caption: the title, a subtitle (or null) with its
// flag, the seconds it holds (0 or less: 4) and its colour (0xAARRGGBB).
struct GmLabelCaption {
  const wchar* title;
  const wchar* subtitle;
  uint32_t subtitleFlag;
  float holdSeconds;
  uint32_t colour;
};

// The skill tooltip's record (GmTipSkillProc): the skill, the hint flags (1
// or 2 add a hint naming the key of action 208), the mode of the description
// (0 at the agent's rank, 1 the general one, 2 at the rank in `value`), the
// agent and the value. Callers pass all five words.
struct GmTipSkillRec {
  uint32_t skill;
  uint32_t hints;
  uint32_t mode;
  uint32_t agent;
  uint32_t value;
};
static_assert(sizeof(GmTipSkillRec) == 20);

// The amount dialogs (GmGoldSplitProc, GmItemSplitProc): their creation
// records, and what their notification 6 to the parent carries: the gold
// amount in p1, or for the item dialog a GmItemSplitAnswer* in p1. The item
// dialog keeps two values of its caller: message 71 stores them (p1: const
// uint32_t[2]), message 70 writes them back (p1: uint32_t[2]).
struct GmGoldSplitRec {
  const wchar* prompt;
  const wchar* ok;
};
struct GmItemSplitRec {
  uint32_t item;
  const wchar* ok;
  const wchar* prompt;
};
struct GmItemSplitAnswer {
  uint32_t item;
  uint32_t amount;
};
constexpr uint32_t GM_ITEM_SPLIT_MSG_GET_VALUES = 70;
constexpr uint32_t GM_ITEM_SPLIT_MSG_SET_VALUES = 71;

// The mission selection window's creation record (SelectMissionProc): the
// missions offered (ids below 877, at least one) and the variants (value,
// name text id, description text id; at least one). Its notification 6 to
// the parent carries the chosen mission in p1 and the variant value in p2.
struct GmSelectMissionVariant {
  uint32_t value, nameText, descText;
};
struct GmSelectMissionRec {
  const uint32_t* missions;
  uint32_t missionCount;
  const GmSelectMissionVariant* variants;
  uint32_t variantCount;
};

// The interims' encoded text: text id 3, the placeholder.
const wchar* GmWinPlaceholderText();

// One slot per name; a null member means "not this slot" to Fill and Unfill.
struct GmWindowsTable {
#define GM_WIN_PROC_MEMBER(Name) FrProc Name = nullptr;
  GM_WINDOWS_PROCS(GM_WIN_PROC_MEMBER)
#undef GM_WIN_PROC_MEMBER
#define GM_WIN_SERVICE_MEMBER(R, Name, Params, Args, Interim) R(*Name) Params = nullptr;
  GM_WINDOWS_SERVICES(GM_WIN_SERVICE_MEMBER)
#undef GM_WIN_SERVICE_MEMBER
};

// Fills every slot `filled` names. A slot already filled is a fatal assertion.
void GmWindowsFill(const GmWindowsTable& filled);
// Puts the slots `filled` names back to their interims; each must hold what
// `filled` gives (a fatal assertion otherwise). For tests that fill a slot
// with a recorder and take it out again.
void GmWindowsUnfill(const GmWindowsTable& filled);
// The table in force, and the interims.
const GmWindowsTable& GmWindows();
const GmWindowsTable& GmWindowsInterims();
// Test seam: every interim logs once again.
void GmWindowsTestForgetLogs();

// ---- The names, as the game view calls them ----------------------------------------------
#define GM_WIN_PROC_DECL(Name) uint32_t Name(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
GM_WINDOWS_PROCS(GM_WIN_PROC_DECL)
#undef GM_WIN_PROC_DECL
#define GM_WIN_SERVICE_DECL(R, Name, Params, Args, Interim) R Name Params;
GM_WINDOWS_SERVICES(GM_WIN_SERVICE_DECL)
#undef GM_WIN_SERVICE_DECL

// The amount dialogs by the names the trade cart and the inventory call them.
inline constexpr FrProc GmGoldAmountDlgProc = GmGoldSplitProc;
inline constexpr FrProc GmItemSplit = GmItemSplitProc;

// What the game view's unlock popup queues for GmUnlockBlurbProc: the kind
// (0 a hero, 1 an unlock with a portrait texture, 2 a mission, 3 a skill)
// and its data, which the view makes from the event that unlocked it.
struct GmUnlockHeroData {
  uint32_t hero;
  uint32_t unread;
  const uint32_t* models[2];  // the composite's two model id lists (null: none)
  uint32_t modelCounts[2];
};
struct GmUnlockPortraitData {
  uint32_t unread;
  const wchar* name;
  const wchar* description;
  uint32_t portrait;
};
struct GmUnlockBlurbRec {
  uint32_t kind;
  const void* data;  // GmUnlockHeroData, GmUnlockPortraitData, or a uint32_t mission or skill id
};
