#pragma once
// The child ids of the game view: every HUD piece, dialog, window and label
// it hosts, by name. Windows and HUD pieces look each other up by these ids,
// so each number names one child only.
#include <cstdint>

// ---- Ranges ----------------------------------------------------------------------------
constexpr uint32_t GM_CHILD_WINDOW_FIRST = 18;       // + window kind (0 to 56)
constexpr uint32_t GM_CHILD_WINDOW_KINDS = 57;
constexpr uint32_t GM_CHILD_WINDOW_LAST = GM_CHILD_WINDOW_FIRST + GM_CHILD_WINDOW_KINDS - 1;  // 74
constexpr uint32_t GM_CHILD_START_ICON_FIRST = 114;  // + start-menu entry (0 to 16)
constexpr uint32_t GM_CHILD_START_ICON_ENTRIES = 17;
constexpr uint32_t GM_CHILD_START_ICON_LAST = GM_CHILD_START_ICON_FIRST + GM_CHILD_START_ICON_ENTRIES - 1;  // 130
// The hide mask holds one byte for each child id up to this one.
constexpr uint32_t GM_CHILD_HIDE_MASK_SIZE = 134;
// World-attached labels: base + agent id.
constexpr uint32_t GM_CHILD_FLOAT_BASE = 0x1000000;   // floating numbers and texts
constexpr uint32_t GM_CHILD_BUBBLE_BASE = 0x2000000;  // speech bubbles
constexpr uint32_t GM_CHILD_NAME_BASE = 0x3000000;    // name plates
constexpr uint32_t GM_CHILD_PARTY_BASE = 0x4000000;   // party markers
// A label's offset stays below this (agent ids are far below it).
constexpr uint32_t GM_CHILD_LABEL_SPAN = 0x1000000;

// ---- Single HUD pieces and dialogs (0 to 17) ----------------------------------------------
constexpr uint32_t GM_CHILD_TITLE_LABEL = 0;       // screen title labels
constexpr uint32_t GM_CHILD_CINEMATIC = 1;         // cinematic effects
constexpr uint32_t GM_CHILD_CREDITS_CHAPTER = 2;   // credits of a chapter
constexpr uint32_t GM_CHILD_CREDITS = 3;           // the credits window
constexpr uint32_t GM_CHILD_ERROR_TEXT = 4;        // "TxtError" popup
// The animation monitor had shared child 0 with the title labels, and each
// refused to be created while the other stood; it takes the unused 5.
constexpr uint32_t GM_CHILD_ANIM_MONITOR = 5;
constexpr uint32_t GM_CHILD_MESSAGE_BOX = 6;       // the pre-game message box
constexpr uint32_t GM_CHILD_PERF = 7;              // "Perf"
constexpr uint32_t GM_CHILD_QUEST_COMPLETE = 8;
constexpr uint32_t GM_CHILD_SCREEN_FLASH = 9;      // the overlay
constexpr uint32_t GM_CHILD_BOOK = 10;             // "Book"
constexpr uint32_t GM_CHILD_BUNDLE = 11;           // "Bundle"
constexpr uint32_t GM_CHILD_CHAT = 12;             // "Chat"
constexpr uint32_t GM_CHILD_COMPASS = 13;          // "Compass"
constexpr uint32_t GM_CHILD_DAMAGE_MONITOR = 14;   // "DamageMonitor"
constexpr uint32_t GM_CHILD_CLOCK = 15;            // "StClock"
constexpr uint32_t GM_CHILD_DEV_SOUND = 16;        // developer sound dialog
constexpr uint32_t GM_CHILD_DEV_TEXT = 17;         // "DevText"

// ---- HUD frames and dialogs (75 to 113) ------------------------------------------------
constexpr uint32_t GM_CHILD_EFFECTS = 75;             // "Effects"
constexpr uint32_t GM_CHILD_DISTRICT = 76;            // "District"
constexpr uint32_t GM_CHILD_DOWNLOAD_STATUS = 77;     // "DnStat"
constexpr uint32_t GM_CHILD_LEVEL_PROGRESS = 79;      // "LevelProgress"
constexpr uint32_t GM_CHILD_MISSION_PROGRESS = 84;    // "MissionProgress"
constexpr uint32_t GM_CHILD_MISSION_STATUS = 85;      // "MissionStatus"
constexpr uint32_t GM_CHILD_OBSERVE_AUTO = 86;        // "ObserveAuto"
constexpr uint32_t GM_CHILD_LEAVE_OBSERVING = 87;     // leave-observing dialog
constexpr uint32_t GM_CHILD_OBSERVED_PARTIES = 88;    // "ObservedPartiesHud"
constexpr uint32_t GM_CHILD_PARTY = 89;               // "Party"
constexpr uint32_t GM_CHILD_REDIRECT = 90;            // "DlgRedirect"
constexpr uint32_t GM_CHILD_DROP_CONFIRM = 91;        // item drop confirmation
constexpr uint32_t GM_CHILD_NPC_DIALOGUE1 = 92;       // "NpcDialogue1"
constexpr uint32_t GM_CHILD_NPC_DIALOGUE2 = 93;       // "NpcDialogue2"
constexpr uint32_t GM_CHILD_BLURB = 94;               // "Blurb"
constexpr uint32_t GM_CHILD_HINT = 95;                // "Hint"
constexpr uint32_t GM_CHILD_NOTIFY_TEXT = 96;         // "NotifyText"
constexpr uint32_t GM_CHILD_UNLOCK_BLURB = 97;        // "UnlockBlurb"
constexpr uint32_t GM_CHILD_SALVAGE_CONFIRM = 98;     // salvage confirmation
constexpr uint32_t GM_CHILD_SALVAGE_CONFIRM2 = 99;    // the second salvage confirmation
constexpr uint32_t GM_CHILD_SCORE_SUMMARY = 100;
constexpr uint32_t GM_CHILD_SKILL_BAR = 101;          // "SkillBar"
constexpr uint32_t GM_CHILD_SKILL_MONITOR = 102;      // "SkillMonitor"
constexpr uint32_t GM_CHILD_SKILL_UPKEEP = 103;       // "SkillUpkeep"
constexpr uint32_t GM_CHILD_SKILL_WARMUP = 104;       // "SkillWarmup"
constexpr uint32_t GM_CHILD_GOLD_AMOUNT = 105;        // gold amount dialog
constexpr uint32_t GM_CHILD_ITEM_AMOUNT = 106;        // item amount dialog (drop)
constexpr uint32_t GM_CHILD_MOVE_AMOUNT = 107;        // amount dialog (move)
constexpr uint32_t GM_CHILD_STAT_ENERGY = 108;        // "StatEnergy"
constexpr uint32_t GM_CHILD_STAT_HEALTH = 109;        // "StatHealth"
constexpr uint32_t GM_CHILD_START_MENU_BAR = 110;     // "StartMenuBar"
constexpr uint32_t GM_CHILD_TARGET = 111;             // "Target"
constexpr uint32_t GM_CHILD_BTN_TRADE = 112;          // "BtnTrade"
constexpr uint32_t GM_CHILD_WEAPON_BAR = 113;         // "WeaponBar"

// ---- After the start-menu icons -----------------------------------------------------------
// The match overview had shared child 0 with the title labels too; it takes
// the unused 131.
constexpr uint32_t GM_CHILD_MATCH_OVERVIEW = 131;
constexpr uint32_t GM_CHILD_WORLD_MAP = 133;          // world map overlay
constexpr uint32_t GM_CHILD_OBSERVER_PARTIES = 134;   // observer party frames

// The fixed children above, for the checks that no number is named twice.
constexpr uint32_t kGmViewFixedChildIds[] = {
    GM_CHILD_TITLE_LABEL, GM_CHILD_CINEMATIC, GM_CHILD_CREDITS_CHAPTER, GM_CHILD_CREDITS,
    GM_CHILD_ERROR_TEXT, GM_CHILD_ANIM_MONITOR, GM_CHILD_MESSAGE_BOX, GM_CHILD_PERF,
    GM_CHILD_QUEST_COMPLETE, GM_CHILD_SCREEN_FLASH, GM_CHILD_BOOK, GM_CHILD_BUNDLE, GM_CHILD_CHAT,
    GM_CHILD_COMPASS, GM_CHILD_DAMAGE_MONITOR, GM_CHILD_CLOCK, GM_CHILD_DEV_SOUND, GM_CHILD_DEV_TEXT,
    GM_CHILD_EFFECTS, GM_CHILD_DISTRICT, GM_CHILD_DOWNLOAD_STATUS, GM_CHILD_LEVEL_PROGRESS,
    GM_CHILD_MISSION_PROGRESS, GM_CHILD_MISSION_STATUS, GM_CHILD_OBSERVE_AUTO, GM_CHILD_LEAVE_OBSERVING,
    GM_CHILD_OBSERVED_PARTIES, GM_CHILD_PARTY, GM_CHILD_REDIRECT, GM_CHILD_DROP_CONFIRM,
    GM_CHILD_NPC_DIALOGUE1, GM_CHILD_NPC_DIALOGUE2, GM_CHILD_BLURB, GM_CHILD_HINT, GM_CHILD_NOTIFY_TEXT,
    GM_CHILD_UNLOCK_BLURB, GM_CHILD_SALVAGE_CONFIRM, GM_CHILD_SALVAGE_CONFIRM2, GM_CHILD_SCORE_SUMMARY,
    GM_CHILD_SKILL_BAR, GM_CHILD_SKILL_MONITOR, GM_CHILD_SKILL_UPKEEP, GM_CHILD_SKILL_WARMUP,
    GM_CHILD_GOLD_AMOUNT, GM_CHILD_ITEM_AMOUNT, GM_CHILD_MOVE_AMOUNT, GM_CHILD_STAT_ENERGY,
    GM_CHILD_STAT_HEALTH, GM_CHILD_START_MENU_BAR, GM_CHILD_TARGET, GM_CHILD_BTN_TRADE,
    GM_CHILD_WEAPON_BAR, GM_CHILD_MATCH_OVERVIEW, GM_CHILD_WORLD_MAP, GM_CHILD_OBSERVER_PARTIES,
};

// base + n: the child id of a window (GM_CHILD_WINDOW_FIRST, kind) or a
// label (GM_CHILD_*_BASE, agent). An n of GM_CHILD_LABEL_SPAN or more, or a
// sum past 32 bits, is a fatal assertion: the callers pass agent ids and
// kinds, which stay far below it.
uint32_t GmViewChildId(uint32_t base, uint32_t n);
