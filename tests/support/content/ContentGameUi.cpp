#include "support/content/ContentGameUi.h"
#include "support/content/ContentBookArt.h"

#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/FntInternal.h"
#include "Game/Windows/Map/GmMapTagTablesApi.h"
#include "Game/Windows/Party/ScoreChartApi.h"
#include "Ui/UiArtApi.h"
#include "support/content/ContentCharCreate.h"
#include "support/content/ContentCompassMap.h"
#include "support/content/ContentChatArt.h"
#include "support/content/ContentDialogueArt.h"
#include "support/content/ContentPartTexture.h"
#include "support/content/ContentSkImage.h"
#include "support/content/ContentUiGlyphs.h"
#include "support/content/ContentUiPlainArt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// The HUD frames the game view creates by name, placed by "GmView" and by the
// windowed and full-screen variants.
const std::vector<const char*> kContentGameUiHud = {
    "Bundle",      "Chat",        "Compass",     "DamageMonitor", "StClock",     "District",    "DnStat",
    "Effects",     "LevelProgress", "MissionProgress", "MissionStatus", "NpcDialogue1", "NpcDialogue2", "Blurb",
    "Hint",        "NotifyText",  "SkillBar",    "SkillMonitor",  "SkillUpkeep", "SkillWarmup", "StartMenuBar",
    "StatEnergy",  "StatHealth",  "Target",      "BtnTrade",      "WeaponBar",   "ObserveAuto", "ObservedPartiesHud",
    "Perf",        "Book",        "AnimMonitor", "DevText",
};

// The game windows' frame names (the window registry's rows; rows 25 and 55
// share "NPCInteract").
const std::vector<const char*> kContentGameUiWindows = {
    "AgentCommander0", "AgentCommander1", "AgentCommander2", "AgentCommander3", "AgentCommander4",
    "AgentCommander5", "AgentCommander6", "Announcement", "Attributes", "AutoTourn", "DeckBuilder", "Dye",
    "FeatBoard", "Friends", "Guild", "HairStyle", "HelpGuide", "Inventory", "InvAccount", "InvAggregate",
    "InvAuxiliary", "InvEquipSet", "InvUpgrade", "MapWindow", "MercenaryRoster", "NPCInteract", "ObserveSelect",
    "PartyBattle", "PartyMinions", "PartySearch", "PetCommanderPlayer", "PetCommanderHero0", "PetCommanderHero1",
    "PetCommanderHero2", "PetCommanderHero3", "PetCommanderHero4", "PetCommanderHero5", "PetCommanderHero6",
    "PvpItemCreate", "Quest", "Salvage", "ScoreChart", "SelectMission", "DlgSkillCapture", "DlgSkillPlace",
    "SkillTome", "TempltCodeEquip", "TempltCodeSkill", "TempltLoadEquip", "TempltLoadSkill", "TempltManage",
    "TempltSaveEquip", "TempltSaveSkill", "DlgTrade", "Vendor", "Vote", "DevText",
};

// Where the HUD frames sit on the 1024 x 768 design ("x,y,width,height,anchors,
// minWidth,minHeight"; anchors t, l, b, r, none: centred on that axis), as a
// player expects them: own bars top left, the target top centre, the compass
// and clock top right, the skill bar bottom centre with the weapon sets beside
// it, chat bottom left. Sizes are chosen so that each window's preferred size
// for them is the intended shape (the bars lie flat, the skill bar is one row
// of eight, the weapon bar one row of four, the compass square).
struct ContentGameUiPlace {
  const char* frame;
  const char* place;
};
// The store window's forms: the nav bar across the top, under the program's
// own window buttons (26 high) so that its Leave button is whole, with the
// bar under it, the logo below at the left and the shop tabs right of it
// (clear of the cart list that drops from the bar's right end), the page in
// the middle, back at the bottom left and forward at the bottom right, the
// warning between them. Every page form places the same frames.
const ContentGameUiPlace kContentStorePlaces[] = {
    {"NavBar", "0,26,1024,44,tlr,0,0"},
    {"TopBar", "0,70,1024,8,tlr,0,0"},
    {"Logo", "16,78,240,60,tl,0,0"},
    {"Categories", "280,98,352,40,t,0,0"},
    {"StartPage", "24,154,976,542,tlbr,0,0"},
    {"Store", "24,154,976,542,tlbr,0,0"},
    {"Checkout", "24,154,976,542,tlbr,0,0"},
    {"Confirm", "162,160,700,480,,0,0"},
    {"CreateLogin", "162,160,700,480,,0,0"},
    {"CreateNew", "162,160,700,480,,0,0"},
    {"LinkExisting", "162,160,700,480,,0,0"},
    {"PhonePayment", "0,0,1024,768,tlbr,0,0"},
    {"Promo", "162,160,700,480,,0,0"},
    {"Warning", "200,716,624,28,b,0,0"},
    {"BtnPrev", "24,712,150,36,bl,0,0"},
    {"BtnCancel", "24,712,150,36,bl,0,0"},
    {"BtnShopPrev", "24,712,150,36,bl,0,0"},
    {"BtnNext", "850,712,150,36,br,0,0"},
    {"NewNext", "850,712,150,36,br,0,0"},
    {"LoginNext", "850,712,150,36,br,0,0"},
    {"CheckoutNext", "850,712,150,36,br,0,0"},
};
const char* const kContentStoreForms[] = {"Store-Base", "Store-Checkout", "Store-CreateNew", "Store-Link",
                                          "Store-PhonePay"};

const ContentGameUiPlace kContentGameUiPlaceOfs[] = {
    {"StatHealth", "8,8,260,20,tl,0,0"},
    {"StatEnergy", "8,32,260,20,tl,0,0"},
    {"Effects", "8,58,300,32,tl,0,0"},
    {"LevelProgress", "8,94,260,28,tl,0,0"},
    {"MissionProgress", "8,126,260,40,tl,0,0"},
    {"NpcDialogue1", "8,180,300,140,tl,0,0"},
    {"NpcDialogue2", "8,324,300,140,tl,0,0"},
    {"Chat", "8,520,300,240,bl,0,0"},
    {"Target", "362,8,300,40,t,0,0"},
    {"BtnTrade", "668,12,72,24,t,0,0"},
    {"SkillMonitor", "362,52,300,40,t,0,0"},
    {"MissionStatus", "312,96,400,28,t,0,0"},
    {"Blurb", "312,128,400,80,t,0,0"},
    {"NotifyText", "312,220,400,40,t,0,0"},
    {"DnStat", "816,8,16,16,tr,0,0"},
    {"Compass", "840,8,176,194,tr,0,0"},
    {"StClock", "840,206,176,20,tr,0,0"},
    {"District", "664,40,172,22,tr,0,0"},
    {"DamageMonitor", "776,236,240,200,tr,0,0"},
    {"Hint", "776,444,240,120,tr,0,0"},
    {"Perf", "696,570,320,20,tr,0,0"},
    {"SkillWarmup", "412,640,200,24,b,0,0"},
    {"SkillUpkeep", "320,676,384,32,b,0,0"},
    {"SkillBar", "320,712,384,48,b,0,0"},
    {"WeaponBar", "712,712,156,48,b,0,0"},
    {"Bundle", "824,660,192,40,br,0,0"},
    {"StartMenuBar", "932,739,84,21,br,0,0"},
    {"ObserveAuto", "8,8,260,60,tl,0,0"},
    {"ObservedPartiesHud", "8,180,672,300,tl,0,0"},
    // The book viewer at its layout's own size (each layout measures), centred.
    {"Book", "512,384,0,0,,0,0"},
    {"AnimMonitor", "8,180,560,260,tl,0,0"},
    {"DevText", "340,284,344,200,,0,0"},
};

// The chat window's parts (300 x 240, as the HUD places it): the channel
// filters on top (two rows of three), the log, the tabs (two of the UI look's tab rows, as the
// six tabs wrap, ending above the edits), then the state button and the edits at
// the bottom; the input forms move only the edits.
struct ContentGameUiFormPlace {
  const char* form;
  ContentGameUiPlace place;
};
const ContentGameUiFormPlace kContentGameUiChatPlaces[] = {
    {"GmChat", {"Filters", "0,0,300,40,tlr,0,0"}},
    {"GmChat", {"Log", "0,42,300,120,tlbr,0,0"}},
    {"GmChat", {"Tabs", "0,164,300,52,blr,0,0"}},
    {"GmChat", {"BtnStateSwitch", "0,218,22,22,bl,0,0"}},
    {"GmChat", {"EditMessage", "24,218,276,22,blr,0,0"}},
    {"GmChat", {"EditName", "24,218,90,22,bl,0,0"}},
    {"GmChat-MessageOnly", {"EditMessage", "24,218,276,22,blr,0,0"}},
    {"GmChat-NameAndMessage", {"EditName", "24,218,90,22,bl,0,0"}},
    {"GmChat-NameAndMessage", {"EditMessage", "116,218,184,22,blr,0,0"}},
    // The help guide: room for its topics and groups left of the view's middle.
    {"GmView-Dialog", {"HelpGuide", "8,180,300,420,tl,0,0"}},
    // The NPC dialogue above the middle, the mission selection tall beside it.
    {"GmView-Dialog", {"NPCInteract", "332,120,360,420,t,0,0"}},
    {"GmView-Dialog", {"SelectMission", "262,60,500,640,t,0,0"}},
    // The skill place dialog above the HUD's middle, clear of the skill bar.
    {"GmView-Dialog", {"DlgSkillPlace", "312,120,400,400,t,0,0"}},
    // The vote dialog right of the middle, beside the NPC dialogue it follows.
    {"GmView-Dialog", {"Vote", "476,150,540,400,t,0,0"}},
    // The announcement above the middle, clear of the match overview's top card.
    {"GmView-Dialog", {"Announcement", "362,60,300,160,t,0,0"}},
    // The aggregate bag window right of the trade window (its offer), so a
    // trade's "All bags" covers neither the offer nor the inventory; room for
    // four bags of seven columns. From the right, so that it stays on a
    // screen of the design size, clear of the compass.
    {"GmView-Dialog", {"InvAggregate", "456,172,350,588,tr,0,0"}},
    // The account storage right of the inventory, at its measured size; the
    // auxiliary items at the right under the compass and its clock.
    {"GmView-Dialog", {"InvAccount", "308,172,0,0,tl,0,0"}},
    {"GmView-Dialog", {"InvAuxiliary", "1016,232,0,0,tr,0,0"}},
    // The pet commanders right of the middle, left of the HUD's right column
    // (its damage monitor and its hints, which come to the front over
    // windows), under the notices at the top centre: wide enough for the doll,
    // the three buttons and the pet's bar, and high enough under the title
    // bar for the buttons' 32 x 32 art. Three to a column, the player's and
    // the first two heroes' nearest the right; the other heroes' left of them.
    {"GmView-Dialog", {"PetCommanderPlayer", "528,264,240,89,tr,0,0"}},
    {"GmView-Dialog", {"PetCommanderHero0", "528,357,240,89,tr,0,0"}},
    {"GmView-Dialog", {"PetCommanderHero1", "528,450,240,89,tr,0,0"}},
    {"GmView-Dialog", {"PetCommanderHero2", "280,264,240,89,tr,0,0"}},
    {"GmView-Dialog", {"PetCommanderHero3", "280,357,240,89,tr,0,0"}},
    {"GmView-Dialog", {"PetCommanderHero4", "280,450,240,89,tr,0,0"}},
    {"GmView-Dialog", {"PetCommanderHero5", "280,543,240,89,tr,0,0"}},
    {"GmView-Dialog", {"PetCommanderHero6", "528,543,240,89,tr,0,0"}},
    // The inventory window at the left under the own bars and the mission
    // progress: the roster, the equipment pane and the bag bar (252 wide),
    // and below them the open bag's rows, as tall as they measure.
    {"GmView-Dialog", {"Inventory", "8,172,292,0,tl,0,0"}},
    // The hero commanders at the left, two above the party window and the
    // others beside it, wide enough for their titles with the key
    // ("Hero 1: Kai 10  [F2]").
    {"GmView-Dialog", {"AgentCommander0", "8,204,180,94,tl,0,0"}},
    {"GmView-Dialog", {"AgentCommander1", "8,314,180,94,tl,0,0"}},
    {"GmView-Dialog", {"AgentCommander2", "256,204,180,94,tl,0,0"}},
    {"GmView-Dialog", {"AgentCommander3", "256,314,180,94,tl,0,0"}},
    {"GmView-Dialog", {"AgentCommander4", "256,424,180,94,tl,0,0"}},
    {"GmView-Dialog", {"AgentCommander5", "256,534,180,94,tl,0,0"}},
    {"GmView-Dialog", {"AgentCommander6", "444,204,180,94,tl,0,0"}},
    // The equipment-set options beside it, level with the equipment pane.
    {"GmView-Dialog", {"InvEquipSet", "308,110,280,190,tl,0,0"}},
    // The salvage window above the middle: the header, three rows of 48, the
    // chance's two lines and the buttons; the upgrade question below it, its
    // icon and the two lines of the resulting item's name and label.
    {"GmView-Dialog", {"Salvage", "362,100,300,360,t,0,0"}},
    {"GmView-Dialog", {"InvUpgrade", "362,100,300,230,t,0,0"}},
    // The vendor window where its own form puts it: every other window's
    // opening applies this form too, which must not shrink it to a grid cell.
    {"GmView-Dialog", {"Vendor", "596,40,420,600,tr,0,0"}},
    {"GmView-Dialog", {"DlgTrade", "308,172,400,440,tl,0,0"}},
    // The deck builder left of the middle, tall enough for the bar, a dozen
    // list rows, the attribute header, the profession row and the roster.
    {"GmView-Dialog", {"DeckBuilder", "300,60,460,660,tl,0,0"}},
};

// The skill place dialog (380 x 346): the title, the skill's card, the two
// lines about it, room for the chosen slot's marker, the eight slots in their
// border, the owned skill's last line, then Equip and Cancel at the bottom.
const ContentGameUiFormPlace kContentGameUiSkillPlaces[] = {
    {"GmSkillPlace", {"TxtTitle", "8,6,364,22,tl,0,0"}},
    {"GmSkillPlace", {"SkillInfo", "8,30,364,120,tl,0,0"}},
    {"GmSkillPlace", {"TxtLearned", "8,154,364,18,tl,0,0"}},
    {"GmSkillPlace", {"TxtNoRoom", "8,174,364,18,tl,0,0"}},
    {"GmSkillPlace", {"IconBorder", "8,242,364,50,tl,0,0"}},
    {"GmSkillPlace", {"TxtLater", "8,298,364,18,tl,0,0"}},
    {"GmSkillPlace", {"BtnEquip", "180,320,92,24,tl,0,0"}},
    {"GmSkillPlace", {"BtnCancel", "280,320,92,24,tl,0,0"}},
    {"GmSkillPlace-NotOwned", {"TxtTitle", "8,6,364,22,tl,0,0"}},
    {"GmSkillPlace-NotOwned", {"SkillInfo", "8,30,364,120,tl,0,0"}},
    {"GmSkillPlace-NotOwned", {"TxtLearned", "8,154,364,18,tl,0,0"}},
    {"GmSkillPlace-NotOwned", {"TxtNoRoom", "8,174,364,18,tl,0,0"}},
    {"GmSkillPlace-NotOwned", {"IconBorder", "8,242,364,50,tl,0,0"}},
    {"GmSkillPlace-NotOwned", {"BtnEquip", "180,300,92,24,tl,0,0"}},
    {"GmSkillPlace-NotOwned", {"BtnCancel", "280,300,92,24,tl,0,0"}},
};
// Both forms' slots: 40 x 40, 44 apart inside the border.
const ContentGameUiPlace kContentGameUiSkillSlots[] = {
    {"SkillIcon1", "14,247,40,40,tl,0,0"},  {"SkillIcon2", "58,247,40,40,tl,0,0"},
    {"SkillIcon3", "102,247,40,40,tl,0,0"}, {"SkillIcon4", "146,247,40,40,tl,0,0"},
    {"SkillIcon5", "190,247,40,40,tl,0,0"}, {"SkillIcon6", "234,247,40,40,tl,0,0"},
    {"SkillIcon7", "278,247,40,40,tl,0,0"}, {"SkillIcon8", "322,247,40,40,tl,0,0"},
};

// The amount dialogs (240 x 100): the prompt, the amount with its Max
// button (and the item dialog's spinner), OK and Cancel at the bottom; and
// where the trade forms put the trade window.
const ContentGameUiFormPlace kContentGameUiSplitPlaces[] = {
    {"GmGoldSplit", {"TxtPrompt", "8,8,224,20,tl,0,0"}},
    {"GmGoldSplit", {"GoldEdit", "8,34,140,24,tl,0,0"}},
    {"GmGoldSplit", {"BtnMax", "152,34,80,24,tl,0,0"}},
    {"GmGoldSplit", {"BtnOk", "8,68,108,24,tl,0,0"}},
    {"GmGoldSplit", {"BtnCancel", "124,68,108,24,tl,0,0"}},
    {"GmItemSplit", {"TxtPrompt", "8,8,224,20,tl,0,0"}},
    {"GmItemSplit", {"EditValue", "8,34,120,24,tl,0,0"}},
    {"GmItemSplit", {"Spinner", "130,34,18,24,tl,0,0"}},
    {"GmItemSplit", {"BtnMax", "152,34,80,24,tl,0,0"}},
    {"GmItemSplit", {"BtnOk", "8,68,108,24,tl,0,0"}},
    {"GmItemSplit", {"BtnCancel", "124,68,108,24,tl,0,0"}},
    // The trade window above the HUD's middle: small for the invitation,
    // with room for both carts once trading, under the mission progress; the
    // inventory at its left, as tall as it measures.
    {"GmView-Trade-Prompt", {"DlgTrade", "312,200,400,140,t,0,0"}},
    // The trade window beside the inventory, each where the dialog form puts
    // it: a window opened during the trade ("All bags") applies that form.
    {"GmView-Trade", {"DlgTrade", "308,172,400,440,tl,0,0"}},
    {"GmView-Trade", {"Inventory", "8,172,292,0,tl,0,0"}},
    // The money edit (140 x 24): the platinum box, its spin button and coin,
    // then the same for gold.
    {"GmGoldEdit", {"EditPlat", "0,0,42,24,tl,0,0"}},
    {"GmGoldEdit", {"SpinPlat", "42,0,12,24,tl,0,0"}},
    {"GmGoldEdit", {"IconPlat", "55,3,18,18,tl,0,0"}},
    {"GmGoldEdit", {"EditGold", "76,0,34,24,tl,0,0"}},
    {"GmGoldEdit", {"SpinGold", "110,0,12,24,tl,0,0"}},
    {"GmGoldEdit", {"IconGold", "123,3,18,18,tl,0,0"}},
};

// The friends list: at the right of the view's middle, and its status row
// (the player's name, the label, the status list).
const ContentGameUiFormPlace kContentGameUiFriendsPlaces[] = {
    {"GmView-Dialog", {"Friends", "716,232,300,420,tr,0,0"}},
    {"FriendsListStatus", {"CharName", "2,4,108,20,tl,0,0"}},
    {"FriendsListStatus", {"StatusLabel", "112,4,80,20,tr,0,0"}},
    {"FriendsListStatus", {"StatusList", "194,2,104,24,tr,0,0"}},
};

// The area map: a square at the right of the view, under the compass and its
// clock, 24 from the right edge (it once stood at the left, over an
// observer's rosters of the observed parties).
const ContentGameUiFormPlace kContentGameUiMapPlaces[] = {
    {"GmView-Dialog", {"MapWindow", "580,232,420,440,tr,0,0"}},
    // The location info panel (280 wide): the title, the thumbnail in its border with
    // the holder's tabard beside it, the district chooser, the description, the ports'
    // heading and list (ports only), Travel and Cancel at the bottom.
    {"GmMapInfo", {"TxtTitle", "10,8,260,22,tl,0,0"}},
    {"GmMapInfo", {"BorderThumb", "10,34,104,80,tl,0,0"}},
    {"GmMapInfo", {"ImgThumb", "12,36,100,76,tl,0,0"}},
    {"GmMapInfo", {"TabardAlliance", "206,34,64,80,tl,0,0"}},
    {"GmMapInfo", {"District", "10,122,260,24,tl,0,0"}},
    {"GmMapInfo", {"TxtDesc", "10,152,260,84,tl,0,0"}},
    {"GmMapInfo", {"BtnTravel", "10,244,124,24,tl,0,0"}},
    {"GmMapInfo", {"BtnCancel", "146,244,124,24,tl,0,0"}},
    {"GmMapInfo-GuildHall", {"TxtTitle", "10,8,260,22,tl,0,0"}},
    {"GmMapInfo-GuildHall", {"BorderThumb", "10,34,104,80,tl,0,0"}},
    {"GmMapInfo-GuildHall", {"ImgThumb", "12,36,100,76,tl,0,0"}},
    {"GmMapInfo-GuildHall", {"TabardAlliance", "206,34,64,80,tl,0,0"}},
    {"GmMapInfo-GuildHall", {"TxtDesc", "10,122,260,114,tl,0,0"}},
    {"GmMapInfo-GuildHall", {"BtnTravel", "10,244,124,24,tl,0,0"}},
    {"GmMapInfo-GuildHall", {"BtnCancel", "146,244,124,24,tl,0,0"}},
    {"GmMapInfo-UsingPortList", {"TxtTitle", "10,8,260,22,tl,0,0"}},
    {"GmMapInfo-UsingPortList", {"BorderThumb", "10,34,104,80,tl,0,0"}},
    {"GmMapInfo-UsingPortList", {"ImgThumb", "12,36,100,76,tl,0,0"}},
    {"GmMapInfo-UsingPortList", {"TabardAlliance", "206,34,64,80,tl,0,0"}},
    {"GmMapInfo-UsingPortList", {"District", "10,122,260,24,tl,0,0"}},
    {"GmMapInfo-UsingPortList", {"TxtDesc", "10,152,260,64,tl,0,0"}},
    {"GmMapInfo-UsingPortList", {"GapPorts", "10,220,260,4,tl,0,0"}},
    {"GmMapInfo-UsingPortList", {"TxtPorts", "10,228,260,18,tl,0,0"}},
    {"GmMapInfo-UsingPortList", {"ListPorts", "10,248,260,74,tl,0,0"}},
    {"GmMapInfo-UsingPortList", {"BtnTravel", "10,330,124,24,tl,0,0"}},
    {"GmMapInfo-UsingPortList", {"BtnCancel", "146,330,124,24,tl,0,0"}},
};

// The stylist (496 x 344): the preview, the two toggles, the credits and the
// cost at the left; the four pickers, two by two each under its label, and
// the height slider at the right; Random, Apply and Cancel at the bottom.
// The mercenary roster (496 x 344): the preview at the left; the slots'
// row, the slot's text, the chatter with its spinner, Store and Dismiss at
// the right. A picker's row of swatches fills it.
const ContentGameUiFormPlace kContentGameUiDollsPlaces[] = {
    // The stylist at the left and the roster at the right, both under the
    // announcement and the compass: opened together, they lie side by side
    // where the screen is wide enough.
    {"GmView-Dialog", {"HairStyle", "8,232,512,384,tl,0,0"}},
    {"GmView-Dialog", {"MercenaryRoster", "504,232,512,384,tr,0,0"}},
    {"GmView-Hair", {"Preview", "6,6,150,170,tl,0,0"}},
    {"GmView-Hair", {"CheckboxGender", "6,182,150,20,tl,0,0"}},
    {"GmView-Hair", {"CheckboxHelm", "6,204,150,20,tl,0,0"}},
    {"GmView-Hair", {"InfoText", "6,230,150,44,tl,0,0"}},
    {"GmView-Hair", {"CostText", "6,276,150,34,tl,0,0"}},
    {"GmView-Hair", {"StyleLabel", "164,4,160,16,tl,0,0"}},
    {"GmView-Hair", {"HairStylePicker", "164,20,160,110,tl,0,0"}},
    {"GmView-Hair", {"ColorLabel", "332,4,160,16,tl,0,0"}},
    {"GmView-Hair", {"HairColorPicker", "332,20,160,110,tl,0,0"}},
    {"GmView-Hair", {"FaceLabel", "164,136,160,16,tl,0,0"}},
    {"GmView-Hair", {"FacePicker", "164,152,160,110,tl,0,0"}},
    {"GmView-Hair", {"SkinColorLabel", "332,136,160,16,tl,0,0"}},
    {"GmView-Hair", {"SkinColorPicker", "332,152,160,110,tl,0,0"}},
    {"GmView-Hair", {"ScaleLabel", "164,274,60,16,tl,0,0"}},
    {"GmView-Hair", {"SizeSlider", "228,274,264,16,tl,0,0"}},
    {"GmView-Hair", {"Random", "6,314,100,24,tl,0,0"}},
    {"GmView-Hair", {"Apply", "284,314,100,24,tl,0,0"}},
    {"GmView-Hair", {"Cancel", "392,314,100,24,tl,0,0"}},
    {"GmView-StylistOptions", {"Icons", "0,0,160,110,tlbr,0,0"}},
    {"GmView-MercenaryRoster", {"Preview", "6,6,170,300,tl,0,0"}},
    {"GmView-MercenaryRoster", {"RosterPicker", "184,6,308,110,tl,0,0"}},
    {"GmView-MercenaryRoster", {"InfoText", "184,124,308,44,tl,0,0"}},
    {"GmView-MercenaryRoster", {"CostText", "184,176,280,20,tl,0,0"}},
    {"GmView-MercenaryRoster", {"SpinnerChatter", "474,172,18,26,tl,0,0"}},
    {"GmView-MercenaryRoster", {"Random", "184,208,150,24,tl,0,0"}},
    {"GmView-MercenaryRoster", {"Apply", "342,208,150,24,tl,0,0"}},
    {"GmView-MercenaryRoster", {"Cancel", "392,314,100,24,tl,0,0"}},
    // The dye window (400 x 360, 384 x 320 inside): the preview at the left; the four dye
    // slots two by two at the right, the warning under them, Apply and
    // Cancel at the bottom.
    {"GmView-Dialog", {"Dye", "300,120,400,360,tl,0,0"}},
    {"GmView-Dye", {"Preview", "6,6,170,302,tl,0,0"}},
    {"GmView-Dye", {"Dye1", "218,10,52,64,tl,0,0"}},
    {"GmView-Dye", {"Dye2", "282,10,52,64,tl,0,0"}},
    {"GmView-Dye", {"Dye3", "218,84,52,64,tl,0,0"}},
    {"GmView-Dye", {"Dye4", "282,84,52,64,tl,0,0"}},
    {"GmView-Dye", {"MixWarning", "200,160,176,80,tl,0,0"}},
    {"GmView-Dye", {"Apply", "186,284,92,24,tl,0,0"}},
    {"GmView-Dye", {"Cancel", "284,284,92,24,tl,0,0"}},
};

// The vendor window: at the right with the inventory left of it, tall
// enough for four rows of tabs above a page with the guild services' detail
// panel (wide for the guild pages),
// its quantity edit (120 x 24: the label, the number and
// its spinner).
const ContentGameUiFormPlace kContentGameUiVendorPlaces[] = {
    {"GmView-Vendor", {"Vendor", "596,40,420,600,tr,0,0"}},
    {"GmView-Vendor", {"Inventory", "288,120,300,440,t,0,0"}},
    {"GmView-Vendor-Big", {"Vendor", "112,80,600,520,t,0,0"}},
    {"GmView-Vendor-Big", {"Inventory", "720,80,300,440,t,0,0"}},
    {"VnQuantity", {"TxtLabel", "0,4,56,18,tl,0,0"}},
    {"VnQuantity", {"Edit", "58,0,46,24,tl,0,0"}},
    {"VnQuantity", {"Spinner", "104,0,16,24,tl,0,0"}},
    // The item entry as a row (icon, name, quantity, price) and as a detail
    // box (icon, name, description, quantity edit, price); the inventory
    // pane (the bag boxes, the gold, the list); the merchant's sell and buy
    // pages (help, pane or offers, detail box, buttons).
    {"VnItem", {"ImgItem", "2,2,32,32,tl,0,0"}},
    {"VnItem", {"TxtName", "40,8,330,20,tlr,0,0"}},
    {"VnItem", {"Selection", "0,0,372,36,tlbr,0,0"}},
    {"VnItem-Detail", {"ImgItem", "4,4,48,48,tl,0,0"}},
    {"VnItem-Detail", {"TxtName", "58,4,310,20,tlr,0,0"}},
    {"VnItem-Detail", {"TxtDesc", "58,26,310,64,tlbr,0,0"}},
    {"VnItem-Detail", {"Selection", "0,0,372,96,tlbr,0,0"}},
    {"VnSell-Item", {"ImgItem", "2,2,32,32,tl,0,0"}},
    {"VnSell-Item", {"TxtName", "40,8,170,20,tlr,0,0"}},
    {"VnSell-Item", {"TxtQuantity", "214,10,70,18,tr,0,0"}},
    {"VnSell-Item", {"Gold", "288,7,80,22,tr,0,0"}},
    {"VnSell-Item", {"Selection", "0,0,372,36,tlbr,0,0"}},
    {"VnSell-Item-Detail", {"ImgItem", "4,4,48,48,tl,0,0"}},
    {"VnSell-Item-Detail", {"TxtName", "58,4,310,20,tlr,0,0"}},
    {"VnSell-Item-Detail", {"TxtDesc", "58,26,180,60,tlbr,0,0"}},
    {"VnSell-Item-Detail", {"QuantityEdit", "246,30,120,24,tr,0,0"}},
    {"VnSell-Item-Detail", {"Gold", "246,60,120,22,tr,0,0"}},
    {"VnSell-Item-Detail", {"Selection", "0,0,372,90,tlbr,0,0"}},
    {"VnUnlockItem-Item", {"ImgItem", "2,2,32,32,tl,0,0"}},
    {"VnUnlockItem-Item", {"TxtName", "40,8,280,20,tlr,0,0"}},
    {"VnUnlockItem-Item", {"Selection", "0,0,372,36,tlbr,0,0"}},
    {"VnUnlockItem-Item-Unlocked", {"ImgItem", "2,2,32,32,tl,0,0"}},
    {"VnUnlockItem-Item-Unlocked", {"TxtName", "40,8,220,20,tlr,0,0"}},
    {"VnUnlockItem-Item-Unlocked", {"TxtTag", "268,8,100,20,tr,0,0"}},
    {"VnUnlockItem-Item-Unlocked", {"Selection", "0,0,372,36,tlbr,0,0"}},
    // The skill card: the icon at the top left with the four stats in a
    // column under it, the name (and the tag) beside the icon, the description below them
    // with the card's width, so that a skill's name and its attribute read whole.
    {"GmCtlSkList-Description-NoTag", {"ImgIcon", "4,4,48,48,tl,0,0"}},
    {"GmCtlSkList-Description-NoTag", {"TxtName", "58,4,238,20,tlr,0,0"}},
    {"GmCtlSkList-Description-NoTag", {"TxtDesc", "58,26,238,90,tlbr,0,0"}},
    {"GmCtlSkList-Description-NoTag", {"SkillStat1", "4,56,50,15,tl,0,0"}},
    {"GmCtlSkList-Description-NoTag", {"SkillStat2", "4,72,50,15,tl,0,0"}},
    {"GmCtlSkList-Description-NoTag", {"SkillStat3", "4,88,50,15,tl,0,0"}},
    {"GmCtlSkList-Description-NoTag", {"SkillStat4", "4,104,50,15,tl,0,0"}},
    {"GmCtlSkList-Description-Tag", {"ImgIcon", "4,4,48,48,tl,0,0"}},
    {"GmCtlSkList-Description-Tag", {"TxtName", "58,4,238,20,tlr,0,0"}},
    {"GmCtlSkList-Description-Tag", {"TxtTag", "58,24,238,16,tlr,0,0"}},
    {"GmCtlSkList-Description-Tag", {"TxtDesc", "58,42,238,74,tlbr,0,0"}},
    {"GmCtlSkList-Description-Tag", {"SkillStat1", "4,56,50,15,tl,0,0"}},
    {"GmCtlSkList-Description-Tag", {"SkillStat2", "4,72,50,15,tl,0,0"}},
    {"GmCtlSkList-Description-Tag", {"SkillStat3", "4,88,50,15,tl,0,0"}},
    {"GmCtlSkList-Description-Tag", {"SkillStat4", "4,104,50,15,tl,0,0"}},
    {"VnUnlockItem-Item-Detail", {"ImgItem", "4,4,48,48,tl,0,0"}},
    {"VnUnlockItem-Item-Detail", {"TxtName", "58,4,310,20,tlr,0,0"}},
    {"VnUnlockItem-Item-Detail", {"TxtDesc", "58,26,310,60,tlbr,0,0"}},
    {"VnUnlockItem-Item-Detail", {"Selection", "0,0,372,90,tlbr,0,0"}},
    {"VnUnlockItem-Item-Unlocked-Detail", {"ImgItem", "4,4,48,48,tl,0,0"}},
    {"VnUnlockItem-Item-Unlocked-Detail", {"TxtName", "58,4,210,20,tlr,0,0"}},
    {"VnUnlockItem-Item-Unlocked-Detail", {"TxtTag", "268,4,100,20,tr,0,0"}},
    {"VnUnlockItem-Item-Unlocked-Detail", {"TxtDesc", "58,26,310,60,tlbr,0,0"}},
    {"VnUnlockItem-Item-Unlocked-Detail", {"Selection", "0,0,372,90,tlbr,0,0"}},
    {"VnBuy-Item", {"ImgItem", "2,2,32,32,tl,0,0"}},
    {"VnBuy-Item", {"TxtName", "40,8,240,20,tlr,0,0"}},
    {"VnBuy-Item", {"Gold", "288,7,80,22,tr,0,0"}},
    {"VnBuy-Item", {"Selection", "0,0,372,36,tlbr,0,0"}},
    {"VnBuy-Item-Detail", {"ImgItem", "4,4,48,48,tl,0,0"}},
    {"VnBuy-Item-Detail", {"TxtName", "58,4,310,20,tlr,0,0"}},
    {"VnBuy-Item-Detail", {"TxtDesc", "58,26,180,60,tlbr,0,0"}},
    {"VnBuy-Item-Detail", {"QuantityEdit", "246,30,120,24,tr,0,0"}},
    {"VnBuy-Item-Detail", {"Gold", "246,60,120,22,tr,0,0"}},
    {"VnBuy-Item-Detail", {"Selection", "0,0,372,90,tlbr,0,0"}},
    // The craft page's rows (name over the materials, skill points, gold)
    // and detail box (name and gold, materials, points, quantity under
    // them, description at the left); the customize page's rows (the name,
    // the customized tag) and detail box (description, price).
    {"VnCraft-Item", {"ImgItem", "2,2,32,32,tl,0,0"}},
    {"VnCraft-Item", {"TxtName", "40,2,240,18,tlr,0,0"}},
    {"VnCraft-Item", {"Formula", "40,19,150,16,tl,0,0"}},
    {"VnCraft-Item", {"SkillPoint", "196,19,80,16,tl,0,0"}},
    {"VnCraft-Item", {"Gold", "288,7,80,22,tr,0,0"}},
    {"VnCraft-Item", {"Selection", "0,0,372,36,tlbr,0,0"}},
    {"VnCraft-Item-Detail", {"ImgItem", "4,4,48,48,tl,0,0"}},
    {"VnCraft-Item-Detail", {"TxtName", "58,4,220,20,tlr,0,0"}},
    {"VnCraft-Item-Detail", {"Gold", "282,4,90,22,tr,0,0"}},
    {"VnCraft-Item-Detail", {"Formula", "196,30,176,18,tr,0,0"}},
    {"VnCraft-Item-Detail", {"SkillPoint", "292,52,80,18,tr,0,0"}},
    {"VnCraft-Item-Detail", {"QuantityEdit", "252,76,120,24,tr,0,0"}},
    {"VnCraft-Item-Detail", {"TxtDesc", "58,28,132,74,tlbr,0,0"}},
    {"VnCraft-Item-Detail", {"Selection", "0,0,372,106,tlbr,0,0"}},
    {"VnCustomize-Item", {"ImgItem", "2,2,32,32,tl,0,0"}},
    {"VnCustomize-Item", {"TxtName", "40,8,220,20,tlr,0,0"}},
    {"VnCustomize-Item", {"TxtCustomized", "264,10,104,18,tr,0,0"}},
    {"VnCustomize-Item", {"Selection", "0,0,372,36,tlbr,0,0"}},
    {"VnCustomize-Item-Detail", {"ImgItem", "4,4,48,48,tl,0,0"}},
    {"VnCustomize-Item-Detail", {"TxtName", "58,4,310,20,tlr,0,0"}},
    {"VnCustomize-Item-Detail", {"TxtDesc", "58,26,180,60,tlbr,0,0"}},
    {"VnCustomize-Item-Detail", {"Gold", "246,60,120,22,tr,0,0"}},
    {"VnCustomize-Item-Detail", {"Selection", "0,0,372,90,tlbr,0,0"}},
    {"VnPlayerInventory", {"BagSelect", "0,0,230,32,tl,0,0"}},
    {"VnPlayerInventory", {"TxtGold", "262,8,34,18,tr,0,0"}},
    {"VnPlayerInventory", {"GoldInv", "298,5,82,22,tr,0,0"}},
    {"VnPlayerInventory", {"ListItems", "0,36,380,190,tlbr,0,0"}},
    {"VnLearnSkill", {"ListStock", "6,4,380,300,tlbr,0,0"}},
    {"VnLearnSkill", {"TxtCost", "6,310,380,36,blr,0,0"}},
    {"VnLearnSkill", {"BtnAccept", "184,352,96,26,br,0,0"}},
    {"VnLearnSkill", {"BtnCancel", "288,352,96,26,br,0,0"}},
    {"VnSell", {"TxtHelp", "6,4,380,20,tlr,0,0"}},
    {"VnSell", {"PlayerInventory", "6,26,380,226,tlbr,0,0"}},
    {"VnSell", {"ItemDetail", "6,256,380,90,blr,0,0"}},
    {"VnSell", {"BtnSell", "184,352,96,26,br,0,0"}},
    {"VnSell", {"BtnExit", "288,352,96,26,br,0,0"}},
    {"VnCraft", {"TxtHelp", "6,4,380,20,tlr,0,0"}},
    {"VnCraft", {"TxtGold", "212,28,50,18,tr,0,0"}},
    {"VnCraft", {"GoldInv", "262,26,118,22,tr,0,0"}},
    {"VnCraft", {"ListItems", "6,52,380,180,tlbr,0,0"}},
    {"VnCraft", {"Detail", "6,240,380,106,blr,0,0"}},
    {"VnCraft", {"BtnCraft", "184,352,96,26,br,0,0"}},
    {"VnCraft", {"BtnExit", "288,352,96,26,br,0,0"}},
    {"VnCustomize", {"TxtHelp", "6,4,380,20,tlr,0,0"}},
    {"VnCustomize", {"PlayerInventory", "6,26,380,226,tlbr,0,0"}},
    {"VnCustomize", {"ItemDetail", "6,256,380,90,blr,0,0"}},
    {"VnCustomize", {"BtnCustomize", "184,352,96,26,br,0,0"}},
    {"VnCustomize", {"BtnExit", "288,352,96,26,br,0,0"}},
    // The guild cape designer: help across the top, the doll on the left
    // with its zoom button, the price and the buttons under it; the colour,
    // pattern and emblem pickers on the right; the page without a guild
    // (help and cancel). The pickers' own forms.
    {"VnGuildTabard-Full", {"TxtHelp", "6,2,380,18,tlr,0,0"}},
    {"VnGuildTabard-Full", {"Doll", "6,22,128,170,tlb,0,0"}},
    {"VnGuildTabard-Full", {"BtnZoom", "110,26,21,21,tl,0,0"}},
    {"VnGuildTabard-Full", {"Gold", "6,196,128,22,bl,0,0"}},
    {"VnGuildTabard-Full", {"BtnRandom", "6,222,128,24,bl,0,0"}},
    {"VnGuildTabard-Full", {"BtnAccept", "6,248,128,24,bl,0,0"}},
    {"VnGuildTabard-Full", {"BtnCancel", "6,274,128,24,bl,0,0"}},
    {"VnGuildTabard-Full", {"ColorPicker", "140,22,246,102,tlr,0,0"}},
    {"VnGuildTabard-Full", {"PatternPicker", "140,126,246,24,tlr,0,0"}},
    {"VnGuildTabard-Full", {"EmblemPicker", "140,152,246,146,tlbr,0,0"}},
    {"VnGuildTabard-Empty", {"TxtHelp", "6,4,380,60,tlr,0,0"}},
    {"VnGuildTabard-Empty", {"BtnCancel", "290,270,96,24,br,0,0"}},
    {"VnGuildTabardColor", {"BtnBackground", "0,0,100,20,tl,0,0"}},
    {"VnGuildTabardColor", {"BtnEmblem", "102,0,70,20,tl,0,0"}},
    {"VnGuildTabardColor", {"BtnPattern", "174,0,72,20,tl,0,0"}},
    {"VnGuildTabardColor", {"ColorPick", "0,22,80,80,tl,0,0"}},
    {"VnGuildTabardColor", {"Brightness", "88,52,158,20,tlr,0,0"}},
    {"VnGuldTabardPattern", {"BtnLeftLarge", "0,2,21,21,tl,0,0"}},
    {"VnGuldTabardPattern", {"BtnLeft", "24,2,21,21,tl,0,0"}},
    {"VnGuldTabardPattern", {"TxtPattern", "50,2,146,20,tlr,0,0"}},
    {"VnGuldTabardPattern", {"BtnRight", "201,2,21,21,tr,0,0"}},
    {"VnGuldTabardPattern", {"BtnRightLarge", "225,2,21,21,tr,0,0"}},
    {"VnGuildTabardEmblem", {"Emblems", "0,0,246,146,tlbr,0,0"}},
    {"VnBuy", {"TxtHelp", "6,4,380,20,tlr,0,0"}},
    {"VnBuy", {"TxtGold", "212,28,50,18,tr,0,0"}},
    {"VnBuy", {"GoldInv", "262,26,118,22,tr,0,0"}},
    {"VnBuy", {"ListItems", "6,52,380,196,tlbr,0,0"}},
    {"VnBuy", {"Detail", "6,256,380,90,blr,0,0"}},
    {"VnBuy", {"BtnBuy", "184,352,96,26,br,0,0"}},
    {"VnBuy", {"BtnExit", "288,352,96,26,br,0,0"}},
    // The trader's rows (the name, the batches held, the last price or the
    // line that none is known yet) and detail boxes; its sell page (help,
    // pane, the quote box under the pane, buttons) and buy page (help, the
    // profession buttons in a row, offers, quote box, gold and buttons).
    {"VnTradeSell-Item", {"ImgItem", "2,2,32,32,tl,0,0"}},
    {"VnTradeSell-Item", {"TxtName", "40,2,180,18,tlr,0,0"}},
    {"VnTradeSell-Item", {"TxtQuantity", "40,20,140,14,tl,0,0"}},
    {"VnTradeSell-Item", {"TxtGoldLabel", "222,10,52,18,tr,0,0"}},
    {"VnTradeSell-Item", {"Gold", "276,7,92,22,tr,0,0"}},
    {"VnTradeSell-Item", {"TxtGoldUnknown", "276,10,92,18,tr,0,0"}},
    {"VnTradeSell-Item", {"Selection", "0,0,372,36,tlbr,0,0"}},
    {"VnTradeSell-Item-NonStackable", {"ImgItem", "2,2,32,32,tl,0,0"}},
    {"VnTradeSell-Item-NonStackable", {"TxtName", "40,2,180,18,tlr,0,0"}},
    {"VnTradeSell-Item-NonStackable", {"TxtQuantity", "40,20,140,14,tl,0,0"}},
    {"VnTradeSell-Item-NonStackable", {"TxtGoldLabel", "222,10,52,18,tr,0,0"}},
    {"VnTradeSell-Item-NonStackable", {"Gold", "276,7,92,22,tr,0,0"}},
    {"VnTradeSell-Item-NonStackable", {"TxtGoldUnknown", "276,10,92,18,tr,0,0"}},
    {"VnTradeSell-Item-NonStackable", {"Selection", "0,0,372,36,tlbr,0,0"}},
    {"VnTradeSell-Item-Detail", {"ImgItem", "4,4,48,48,tl,0,0"}},
    {"VnTradeSell-Item-Detail", {"TxtName", "58,4,310,20,tlr,0,0"}},
    {"VnTradeSell-Item-Detail", {"TxtDesc", "58,26,180,60,tlbr,0,0"}},
    {"VnTradeSell-Item-Detail", {"Gold", "246,60,120,22,tr,0,0"}},
    {"VnTradeSell-Item-Detail", {"Selection", "0,0,372,90,tlbr,0,0"}},
    {"VnTradeBuy-Item", {"ImgItem", "2,2,32,32,tl,0,0"}},
    {"VnTradeBuy-Item", {"TxtName", "40,8,180,20,tlr,0,0"}},
    {"VnTradeBuy-Item", {"TxtGoldLabel", "222,10,52,18,tr,0,0"}},
    {"VnTradeBuy-Item", {"Gold", "276,7,92,22,tr,0,0"}},
    {"VnTradeBuy-Item", {"TxtGoldUnknown", "276,10,92,18,tr,0,0"}},
    {"VnTradeBuy-Item", {"Selection", "0,0,372,36,tlbr,0,0"}},
    {"VnTradeBuy-Item-Detail", {"ImgItem", "4,4,48,48,tl,0,0"}},
    {"VnTradeBuy-Item-Detail", {"TxtName", "58,4,310,20,tlr,0,0"}},
    {"VnTradeBuy-Item-Detail", {"TxtDesc", "58,26,180,60,tlbr,0,0"}},
    {"VnTradeBuy-Item-Detail", {"Gold", "246,60,120,22,tr,0,0"}},
    {"VnTradeBuy-Item-Detail", {"Selection", "0,0,372,90,tlbr,0,0"}},
    {"VnTradeSell", {"TxtHelp", "6,4,380,20,tlr,0,0"}},
    {"VnTradeSell", {"PlayerInventory", "6,26,380,226,tlbr,0,0"}},
    {"VnTradeSell", {"QuoteBackground", "6,256,380,90,blr,0,0"}},
    {"VnTradeSell", {"TxtHelpQuote", "14,262,364,40,blr,0,0"}},
    {"VnTradeSell", {"BtnRequestQuote", "14,312,150,26,bl,0,0"}},
    {"VnTradeSell", {"ItemDetail", "6,256,380,90,blr,0,0"}},
    {"VnTradeSell", {"BtnSell", "184,352,96,26,br,0,0"}},
    {"VnTradeSell", {"BtnExit", "288,352,96,26,br,0,0"}},
    {"VnTradeBuy", {"TxtHelp", "6,4,380,20,tlr,0,0"}},
    {"VnTradeBuy", {"profBtn0", "6,26,32,32,tl,0,0"}},
    {"VnTradeBuy", {"profBtn1", "39,26,32,32,tl,0,0"}},
    {"VnTradeBuy", {"profBtn2", "72,26,32,32,tl,0,0"}},
    {"VnTradeBuy", {"profBtn3", "105,26,32,32,tl,0,0"}},
    {"VnTradeBuy", {"profBtn4", "138,26,32,32,tl,0,0"}},
    {"VnTradeBuy", {"profBtn5", "171,26,32,32,tl,0,0"}},
    {"VnTradeBuy", {"profBtn6", "204,26,32,32,tl,0,0"}},
    {"VnTradeBuy", {"profBtn7", "237,26,32,32,tl,0,0"}},
    {"VnTradeBuy", {"profBtn8", "270,26,32,32,tl,0,0"}},
    {"VnTradeBuy", {"profBtn9", "303,26,32,32,tl,0,0"}},
    {"VnTradeBuy", {"profBtn10", "336,26,32,32,tl,0,0"}},
    {"VnTradeBuy", {"ListItems", "6,62,380,188,tlbr,0,0"}},
    {"VnTradeBuy", {"QuoteBackground", "6,256,380,90,blr,0,0"}},
    {"VnTradeBuy", {"TxtHelpQuote", "14,262,364,40,blr,0,0"}},
    {"VnTradeBuy", {"BtnRequestQuote", "14,312,150,26,bl,0,0"}},
    {"VnTradeBuy", {"ItemDetail", "6,256,380,90,blr,0,0"}},
    {"VnTradeBuy", {"TxtGoldLabel", "6,356,40,18,bl,0,0"}},
    {"VnTradeBuy", {"GoldInv", "48,354,118,22,bl,0,0"}},
    {"VnTradeBuy", {"BtnBuy", "184,352,96,26,br,0,0"}},
    {"VnTradeBuy", {"BtnExit", "288,352,96,26,br,0,0"}},
};

// The party window at the left of the view, between the commanders and the
// chat, and the redirect popup's text over its button.
const ContentGameUiFormPlace kContentGameUiPartyPlaces[] = {
    // The party window at the left under the hero commanders a player keeps open there.
    {"GmView-Party", {"Party", "8,424,240,140,tl,0,0"}},
    // The party search (720 x 460 at the least) under the compass's clock,
    // clear of the own bars and above the skill bar.
    {"GmView-Dialog", {"PartySearch", "152,232,720,460,t,0,0"}},
    // The battle guide in the view's middle: room for four rows of battles.
    {"GmView-Dialog", {"PartyBattle", "292,110,440,500,t,0,0"}},
    // The score chart above the view's middle: the kind's drop list at the
    // top, the graph under it and the scroll bar along the bottom.
    {"GmView-Dialog", {"ScoreChart", "272,90,560,340,t,0,0"}},
    {"ScoreChart", {"ScoreDroplist", "8,4,180,24,tl,0,0"}},
    {"ScoreChart", {"History", "8,32,528,240,tlbr,0,0"}},
    {"ScoreChart", {"Scrollbar", "8,276,528,20,blr,0,0"}},
    // The observer match browser at the view's middle left; its entries
    // (with and without an event line) and the match card.
    {"GmView-Dialog", {"ObserveSelect", "276,60,440,540,tl,0,0"}},
    {"ObGameEntry", {"Icon", "4,2,24,24,tl,0,0"}},
    {"ObGameEntry", {"TxtTitle", "34,5,320,18,tlr,0,0"}},
    {"ObGameEntry", {"Select", "0,0,360,28,tlbr,0,0"}},
    {"ObGameEntry-SpecialEvent", {"Icon", "4,10,24,24,tl,0,0"}},
    {"ObGameEntry-SpecialEvent", {"TxtEvent", "34,3,320,16,tlr,0,0"}},
    {"ObGameEntry-SpecialEvent", {"TxtTitle", "34,21,320,18,tlr,0,0"}},
    {"ObGameEntry-SpecialEvent", {"Select", "0,0,360,42,tlbr,0,0"}},
    {"ObGameCard", {"TabardTeam1", "6,6,28,56,tl,0,0"}},
    {"ObGameCard", {"TxtTeam1", "40,8,130,20,tl,0,0"}},
    {"ObGameCard", {"TxtVersus", "170,8,40,20,t,0,0"}},
    {"ObGameCard", {"TxtTeam2", "210,8,130,20,tr,0,0"}},
    {"ObGameCard", {"TabardTeam2", "346,6,28,56,tr,0,0"}},
    {"ObGameCard", {"ImgMission", "40,34,120,64,tl,0,0"}},
    {"ObGameCard", {"TxtMission", "168,42,200,20,tlr,0,0"}},
    {"ObGameCard", {"TxtTime", "168,68,200,20,tlr,0,0"}},
    {"PtRedirect", {"TxtRedirect", "8,8,224,40,tl,0,0"}},
    {"PtRedirect", {"BtnRedirect", "80,52,80,24,tl,0,0"}},
};

// The PvP equipment window in the view's middle, room for a page's four lists.
const ContentGameUiFormPlace kContentGameUiPvpPlaces[] = {
    {"GmView-Dialog", {"PvpItemCreate", "192,70,640,560,t,0,0"}},
};

// The template code window above the view's middle, room for the summary,
// both 300-wide edits and the button row; the save and load windows beside
// it, tall enough for the list over the summary.
const ContentGameUiFormPlace kContentGameUiTemplatePlaces[] = {
    {"GmView-Dialog", {"TempltCodeEquip", "272,90,480,340,t,0,0"}},
    {"GmView-Dialog", {"TempltCodeSkill", "272,90,480,340,t,0,0"}},
    {"GmView-Dialog", {"TempltSaveEquip", "292,60,440,560,t,0,0"}},
    {"GmView-Dialog", {"TempltSaveSkill", "292,60,440,560,t,0,0"}},
    {"GmView-Dialog", {"TempltLoadEquip", "292,60,440,560,t,0,0"}},
    {"GmView-Dialog", {"TempltLoadSkill", "292,60,440,560,t,0,0"}},
};

// The template manager in the view's middle: wide enough for a page's four
// buttons in a row, tall enough for a dozen rows.
const ContentGameUiFormPlace kContentGameUiTemplateManagePlaces[] = {
    {"GmView-Dialog", {"TempltManage", "292,110,440,440,t,0,0"}},
};

// The quest log at the right under the compass and its clock: tall enough
// for the list of groups above the chosen entry's page.
const ContentGameUiFormPlace kContentGameUiQuestPlaces[] = {
    {"GmView-Dialog", {"Quest", "616,232,400,528,tr,0,0"}},
};

// The guild window above the view's middle; its navigation frame (the title
// and travel button, the status line, the pages under them), the status
// page's two panes, the invitations frame and the invite entry.
const ContentGameUiFormPlace kContentGameUiGuildPlaces[] = {
    // The tournament window beside it (its panes place their own children).
    {"GmView-Dialog", {"AutoTourn", "192,40,640,600,t,0,0"}},
    {"GmView-Dialog", {"Guild", "272,60,560,560,t,0,0"}},
    {"GuildNav", {"TxtGuild", "8,4,360,28,tl,0,0"}},
    {"GuildNav", {"BtnTravel", "376,6,160,24,tr,0,0"}},
    {"GuildNav", {"TxtStatus", "8,36,528,40,tlr,0,0"}},
    {"GuildNav", {"Pages", "0,80,544,432,tlbr,0,0"}},
    {"GuildStatus", {"MOTD", "0,0,520,170,tlr,0,0"}},
    {"GuildStatus", {"History", "0,176,520,200,tlbr,0,0"}},
    {"GuildMotd", {"TxtTitle", "10,8,300,20,tl,0,0"}},
    {"GuildMotd", {"TxtAuthor", "10,30,500,18,tlr,0,0"}},
    {"GuildMotd", {"EditMessage", "10,52,500,72,tlr,0,0"}},
    {"GuildMotd", {"BtnEdit", "10,134,100,24,tl,0,0"}},
    {"GuildMotd", {"BtnCancel", "298,134,100,24,tr,0,0"}},
    {"GuildMotd", {"BtnSubmit", "410,134,100,24,tr,0,0"}},
    {"GuildHistory", {"TxtTitle", "10,8,300,20,tl,0,0"}},
    {"GuildHistory", {"ListEvents", "10,32,500,160,tlbr,0,0"}},
    {"GuildInviteIncoming-Unguilded", {"TxtCreateTitle", "8,8,504,24,tlr,0,0"}},
    {"GuildInviteIncoming-Unguilded", {"TxtCreate", "8,36,504,40,tlr,0,0"}},
    {"GuildInviteIncoming-Unguilded", {"InviteMember", "8,84,504,160,tlr,0,0"}},
    {"GuildInviteIncoming-Unguilded", {"InviteGuest", "8,252,504,160,tlbr,0,0"}},
    {"GuildInviteIncoming-Guilded", {"InviteGuest", "8,8,504,360,tlbr,0,0"}},
    {"GuildInviteEdit", {"EditInvite", "0,0,160,24,tlr,0,0"}},
    {"GuildInviteEdit", {"BtnInvite", "164,0,32,24,tr,0,0"}},
    {"GuildInviteEdit", {"Gold", "200,0,80,24,tr,0,0"}},
    {"GuildInviteEdit-NoGold", {"EditInvite", "0,0,244,24,tlr,0,0"}},
    {"GuildInviteEdit-NoGold", {"BtnInvite", "248,0,32,24,tr,0,0"}},
    {"GuildRoster", {"Members", "0,0,520,376,tlbr,0,0"}},
    {"GuildRoster", {"Tabard", "360,216,160,160,tr,0,0"}},
    {"GuildInvitationList", {"TxtHeader", "0,0,504,22,tlr,0,0"}},
    {"GuildInvitationList", {"ListInvites", "0,24,504,136,tlbr,0,0"}},
    {"GuildInvitationList-Accept", {"TxtHeader", "0,0,504,22,tlr,0,0"}},
    {"GuildInvitationList-Accept", {"ListInvites", "0,24,504,104,tlbr,0,0"}},
    {"GuildInvitationList-Accept", {"BtnAccept", "384,132,120,24,br,0,0"}},
    {"GuildInvitationList-AcceptDecline", {"TxtHeader", "0,0,504,22,tlr,0,0"}},
    {"GuildInvitationList-AcceptDecline", {"ListInvites", "0,24,504,104,tlbr,0,0"}},
    {"GuildInvitationList-AcceptDecline", {"BtnAccept", "256,132,120,24,br,0,0"}},
    {"GuildInvitationList-AcceptDecline", {"BtnDecline", "384,132,120,24,br,0,0"}},
    {"GuildInvitation", {"TxtGuild", "4,2,300,20,tl,0,0"}},
    {"GuildInvitation", {"TxtInviter", "4,22,380,16,tl,0,0"}},
    {"GuildInvitation", {"TxtTime", "384,2,110,18,tr,0,0"}},
    {"GuildInvitation", {"Select", "0,0,500,40,tlbr,0,0"}},
    {"GuildAllianceMember", {"Selection", "0,0,480,44,tlbr,0,0"}},
    {"GuildAllianceMember", {"Tabard", "2,2,40,40,tl,0,0"}},
    {"GuildAllianceMember", {"TxtTitle", "48,2,280,20,tl,0,0"}},
    {"GuildAllianceMember", {"TxtFaction", "48,24,200,16,tl,0,0"}},
    {"GuildAllianceMember", {"TxtJoinDate", "256,24,220,16,tr,0,0"}},
};

// The attributes window at the view's left, below the own bars.
const ContentGameUiFormPlace kContentGameUiAttribPlaces[] = {
    {"GmView-Dialog", {"Attributes", "8,172,380,520,tl,0,0"}},
    // The feats board at the top, right of the middle.
    {"GmView-Dialog", {"FeatBoard", "540,60,420,420,t,0,0"}},
    // An attribute row: the name, the rank, the lower and the raise button.
    {"Attributes-ListItem", {"Name", "4,6,140,20,tlr,0,0"}},
    {"Attributes-ListItem", {"Level", "148,6,28,20,tr,0,0"}},
    {"Attributes-ListItem", {"BtnDec", "180,0,36,32,tr,0,0"}},
    {"Attributes-ListItem", {"BtnInc", "220,0,36,32,tr,0,0"}},
};

const char* ContentGameUiPlaceOf(const std::string& form, const char* frame) {
  for (const ContentGameUiFormPlace& p : kContentGameUiFriendsPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiMapPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiDollsPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  if (form == "GmView" || form == "GmView-Windowed" || form == "GmView-FullScreen")
    for (const ContentGameUiPlace& p : kContentGameUiPlaceOfs)
      if (std::string(p.frame) == frame) return p.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiChatPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiSplitPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiVendorPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiPartyPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiGuildPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiAttribPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiPvpPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiQuestPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiTemplatePlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiTemplateManagePlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  for (const ContentGameUiFormPlace& p : kContentGameUiSkillPlaces)
    if (form == p.form && std::string(p.place.frame) == frame) return p.place.place;
  if (form == "GmSkillPlace" || form == "GmSkillPlace-NotOwned")
    for (const ContentGameUiPlace& p : kContentGameUiSkillSlots)
      if (std::string(p.frame) == frame) return p.place;
  if (form.rfind("Store-", 0) == 0)
    for (const ContentGameUiPlace& p : kContentStorePlaces)
      if (std::string(p.frame) == frame) return p.place;
  if (const char* place = ContentCharCreatePlaceOf(form, frame)) return place;
  return nullptr;
}

}  // namespace

const std::vector<ContentGameUiForm>& ContentGameUiForms() {
  static const std::vector<ContentGameUiForm> forms = {
      {"GmView", 1024, 768, kContentGameUiHud},
      {"GmView-Windowed", 1024, 768, kContentGameUiHud},
      {"GmView-FullScreen", 1024, 768, kContentGameUiHud},
      {"GmView-Dialog", 1024, 768, kContentGameUiWindows},
      {"GmView-Popup", 1024, 768, {"UnlockBlurb", "TxtError"}},
      {"GmView-Trade", 1024, 768, {"Inventory", "DlgTrade"}},
      {"GmView-Trade-Prompt", 1024, 768, {"DlgTrade"}},
      {"GmView-Vendor", 1024, 768, {"Vendor", "Inventory"}},
      {"GmView-Vendor-Big", 1024, 768, {"Vendor", "Inventory"}},
      {"GmView-Party", 1024, 768, {"Party"}},
      {"Loading", 1024, 768, {"ServerIp", "Mission"}},
      {"GmCtlSkList-Description-Tag", 300, 120,
       {"ImgIcon", "TxtName", "TxtTag", "TxtDesc", "SkillStat1", "SkillStat2", "SkillStat3", "SkillStat4"}},
      {"GmCtlSkList-Description-NoTag", 300, 120,
       {"ImgIcon", "TxtName", "TxtDesc", "SkillStat1", "SkillStat2", "SkillStat3", "SkillStat4"}},
      {"GmChat", 300, 240, {"Filters", "Log", "Tabs", "BtnStateSwitch", "EditMessage", "EditName"}},
      {"GmChat-MessageOnly", 300, 240, {"EditMessage"}},
      {"GmChat-NameAndMessage", 300, 240, {"EditName", "EditMessage"}},
      {"GmGoldSplit", 240, 100, {"TxtPrompt", "GoldEdit", "BtnMax", "BtnOk", "BtnCancel"}},
      {"GmItemSplit", 240, 100, {"TxtPrompt", "EditValue", "Spinner", "BtnMax", "BtnOk", "BtnCancel"}},
      {"GmGoldEdit", 142, 24, {"EditGold", "EditPlat", "IconGold", "IconPlat", "SpinGold", "SpinPlat"}},
      {"FriendsListStatus", 300, 28, {"CharName", "StatusLabel", "StatusList"}},
      // The stylist, its pickers and the mercenary roster.
      {"GmView-Hair", 496, 344,
       {"Preview", "CheckboxGender", "CheckboxHelm", "InfoText", "CostText", "StyleLabel", "HairStylePicker",
        "ColorLabel", "HairColorPicker", "FaceLabel", "FacePicker", "SkinColorLabel", "SkinColorPicker", "ScaleLabel",
        "SizeSlider", "Random", "Apply", "Cancel"}},
      {"GmView-StylistOptions", 160, 110, {"Icons"}},
      {"GmView-MercenaryRoster", 496, 344,
       {"Preview", "RosterPicker", "InfoText", "CostText", "SpinnerChatter", "Random", "Apply", "Cancel"}},
      // The dye window.
      {"GmView-Dye", 384, 320, {"Preview", "Dye1", "Dye2", "Dye3", "Dye4", "MixWarning", "Apply", "Cancel"}},
      // The location info panel by kind of location.
      {"GmMapInfo", 280, 276,
       {"TxtTitle", "BorderThumb", "ImgThumb", "TabardAlliance", "District", "TxtDesc", "BtnTravel", "BtnCancel"}},
      {"GmMapInfo-GuildHall", 280, 276,
       {"TxtTitle", "BorderThumb", "ImgThumb", "TabardAlliance", "TxtDesc", "BtnTravel", "BtnCancel"}},
      {"GmMapInfo-UsingPortList", 280, 362,
       {"TxtTitle", "BorderThumb", "ImgThumb", "TabardAlliance", "District", "TxtDesc", "GapPorts", "TxtPorts",
        "ListPorts", "BtnTravel", "BtnCancel"}},
      {"VnQuantity", 120, 24, {"TxtLabel", "Edit", "Spinner"}},
      {"Attributes-ListItem", 260, 32, {"Name", "Level", "BtnDec", "BtnInc"}},
      {"VnItem", 372, 36, {"ImgItem", "TxtName", "Selection"}},
      {"VnItem-Detail", 372, 96, {"ImgItem", "TxtName", "TxtDesc", "Selection"}},
      {"VnSell-Item", 372, 36, {"ImgItem", "TxtName", "TxtQuantity", "Gold", "Selection"}},
      {"VnSell-Item-Detail", 372, 90, {"ImgItem", "TxtName", "TxtDesc", "QuantityEdit", "Gold", "Selection"}},
      {"VnUnlockItem-Item", 372, 36, {"ImgItem", "TxtName", "Selection"}},
      {"VnUnlockItem-Item-Unlocked", 372, 36, {"ImgItem", "TxtName", "TxtTag", "Selection"}},
      {"VnUnlockItem-Item-Detail", 372, 90, {"ImgItem", "TxtName", "TxtDesc", "Selection"}},
      {"VnUnlockItem-Item-Unlocked-Detail", 372, 90, {"ImgItem", "TxtName", "TxtTag", "TxtDesc", "Selection"}},
      {"VnBuy-Item", 372, 36, {"ImgItem", "TxtName", "Gold", "Selection"}},
      {"VnBuy-Item-Detail", 372, 90, {"ImgItem", "TxtName", "TxtDesc", "QuantityEdit", "Gold", "Selection"}},
      {"VnPlayerInventory", 380, 226, {"BagSelect", "TxtGold", "GoldInv", "ListItems"}},
      {"VnLearnSkill", 392, 384, {"ListStock", "TxtCost", "BtnAccept", "BtnCancel"}},
      {"VnGuildTabard-Full", 392, 300,
       {"TxtHelp", "Doll", "BtnZoom", "ColorPicker", "PatternPicker", "EmblemPicker", "Gold", "BtnRandom", "BtnAccept",
        "BtnCancel"}},
      {"VnGuildTabard-Empty", 392, 300, {"TxtHelp", "BtnCancel"}},
      {"VnGuildTabardColor", 246, 102, {"BtnBackground", "BtnEmblem", "BtnPattern", "ColorPick", "Brightness"}},
      {"VnGuldTabardPattern", 246, 24, {"BtnLeftLarge", "BtnLeft", "TxtPattern", "BtnRight", "BtnRightLarge"}},
      {"VnGuildTabardEmblem", 246, 146, {"Emblems"}},
      {"VnSell", 392, 384, {"TxtHelp", "PlayerInventory", "ItemDetail", "BtnSell", "BtnExit"}},
      {"VnBuy", 392, 384, {"TxtHelp", "TxtGold", "GoldInv", "ListItems", "Detail", "BtnBuy", "BtnExit"}},
      {"VnCraft-Item", 372, 36, {"ImgItem", "TxtName", "Formula", "SkillPoint", "Gold", "Selection"}},
      {"VnCraft-Item-Detail", 372, 106,
       {"ImgItem", "TxtName", "Gold", "Formula", "SkillPoint", "QuantityEdit", "TxtDesc", "Selection"}},
      {"VnCraft", 392, 384, {"TxtHelp", "TxtGold", "GoldInv", "ListItems", "Detail", "BtnCraft", "BtnExit"}},
      {"VnCustomize-Item", 372, 36, {"ImgItem", "TxtName", "TxtCustomized", "Selection"}},
      {"VnCustomize-Item-Detail", 372, 90, {"ImgItem", "TxtName", "TxtDesc", "Gold", "Selection"}},
      {"VnCustomize", 392, 384, {"TxtHelp", "PlayerInventory", "ItemDetail", "BtnCustomize", "BtnExit"}},
      {"VnTradeSell-Item", 372, 36,
       {"ImgItem", "TxtName", "TxtQuantity", "TxtGoldLabel", "Gold", "TxtGoldUnknown", "Selection"}},
      {"VnTradeSell-Item-NonStackable", 372, 36,
       {"ImgItem", "TxtName", "TxtQuantity", "TxtGoldLabel", "Gold", "TxtGoldUnknown", "Selection"}},
      {"VnTradeSell-Item-Detail", 372, 90, {"ImgItem", "TxtName", "TxtDesc", "Gold", "Selection"}},
      {"VnTradeBuy-Item", 372, 36, {"ImgItem", "TxtName", "TxtGoldLabel", "Gold", "TxtGoldUnknown", "Selection"}},
      {"VnTradeBuy-Item-Detail", 372, 90, {"ImgItem", "TxtName", "TxtDesc", "Gold", "Selection"}},
      {"VnTradeSell", 392, 384,
       {"TxtHelp", "PlayerInventory", "QuoteBackground", "TxtHelpQuote", "BtnRequestQuote", "ItemDetail", "BtnSell",
        "BtnExit"}},
      {"VnTradeBuy", 392, 384,
       {"TxtHelp", "profBtn0", "profBtn1", "profBtn2", "profBtn3", "profBtn4", "profBtn5", "profBtn6", "profBtn7",
        "profBtn8", "profBtn9", "profBtn10", "ListItems", "QuoteBackground", "TxtHelpQuote", "BtnRequestQuote", "ItemDetail", "TxtGoldLabel", "GoldInv",
        "BtnBuy", "BtnExit"}},
      {"PtRedirect", 240, 84, {"TxtRedirect", "BtnRedirect"}},
      {"ObGameEntry", 360, 28, {"Icon", "TxtTitle", "Select"}},
      {"ObGameEntry-SpecialEvent", 360, 42, {"Icon", "TxtEvent", "TxtTitle", "Select"}},
      {"ObGameCard", 380, 104,
       {"TabardTeam1", "TxtTeam1", "TxtVersus", "TxtTeam2", "TabardTeam2", "ImgMission", "TxtMission", "TxtTime"}},
      {"ScoreChart", 544, 300, {"ScoreDroplist", "History", "Scrollbar"}},
      // The guild window's frames.
      {"GuildNav", 544, 512, {"TxtGuild", "BtnTravel", "TxtStatus", "Pages"}},
      {"GuildStatus", 520, 376, {"MOTD", "History"}},
      {"GuildMotd", 520, 170, {"TxtTitle", "TxtAuthor", "EditMessage", "BtnEdit", "BtnCancel", "BtnSubmit"}},
      {"GuildHistory", 520, 200, {"TxtTitle", "ListEvents"}},
      {"GuildInviteIncoming-Unguilded", 520, 420, {"TxtCreateTitle", "TxtCreate", "InviteMember", "InviteGuest"}},
      {"GuildInviteIncoming-Guilded", 520, 376, {"InviteGuest"}},
      {"GuildInviteEdit", 280, 24, {"EditInvite", "BtnInvite", "Gold"}},
      {"GuildInviteEdit-NoGold", 280, 24, {"EditInvite", "BtnInvite"}},
      // The skill place dialog, for an owned skill and for one not owned yet.
      {"GmSkillPlace", 380, 346,
       {"TxtTitle", "SkillInfo", "TxtLearned", "TxtNoRoom", "IconBorder", "TxtLater", "BtnEquip", "BtnCancel",
        "SkillIcon1", "SkillIcon2", "SkillIcon3", "SkillIcon4", "SkillIcon5", "SkillIcon6", "SkillIcon7",
        "SkillIcon8"}},
      {"GmSkillPlace-NotOwned", 380, 326,
       {"TxtTitle", "SkillInfo", "TxtLearned", "TxtNoRoom", "IconBorder", "BtnEquip", "BtnCancel", "SkillIcon1",
        "SkillIcon2", "SkillIcon3", "SkillIcon4", "SkillIcon5", "SkillIcon6", "SkillIcon7", "SkillIcon8"}},
      {"GuildRoster", 520, 376, {"Members", "Tabard"}},
      {"GuildInvitationList", 504, 160, {"TxtHeader", "ListInvites"}},
      {"GuildInvitationList-Accept", 504, 160, {"TxtHeader", "ListInvites", "BtnAccept"}},
      {"GuildInvitationList-AcceptDecline", 504, 160, {"TxtHeader", "ListInvites", "BtnAccept", "BtnDecline"}},
      {"GuildInvitation", 500, 40, {"TxtGuild", "TxtInviter", "TxtTime", "Select"}},
      {"GuildAllianceMember", 480, 44, {"Selection", "Tabard", "TxtTitle", "TxtFaction", "TxtJoinDate"}},
      {"GuildAlliance", 520, 376, {}},
      {"GuildAlliance-IncomingInvites", 520, 376, {"InviteList"}},
  };
  return forms;
}

std::string ContentGameUiFormText() {
  std::string text;
  std::vector<ContentGameUiForm> all = ContentGameUiForms();
  all.insert(all.end(), ContentCharCreateForms().begin(), ContentCharCreateForms().end());
  std::vector<const char*> storeFrames;
  for (const ContentGameUiPlace& p : kContentStorePlaces) storeFrames.push_back(p.frame);
  for (const char* name : kContentStoreForms) all.push_back({name, 1024, 768, storeFrames});
  for (const ContentGameUiForm& form : all) {
    text += "[" + std::string(form.name) + "]\r\nDefSize=" + std::to_string(form.width) + "," +
            std::to_string(form.height) + "\r\n";
    // The HUD's own places; other frames on a grid of eight columns, each
    // cell's size following the design size.
    const uint32_t columns = 8, rows = uint32_t(form.frames.size() + columns - 1) / columns;
    const uint32_t w = form.width / columns, h = form.height / (rows ? rows : 1);
    for (size_t i = 0; i < form.frames.size(); ++i) {
      if (const char* place = ContentGameUiPlaceOf(form.name, form.frames[i])) {
        text += std::string(form.frames[i]) + "=" + place + "\r\n";
        continue;
      }
      const uint32_t x = uint32_t(i % columns) * w, y = uint32_t(i / columns) * h;
      text += std::string(form.frames[i]) + "=" + std::to_string(x) + "," + std::to_string(y) + "," +
              std::to_string(w - 2) + "," + std::to_string(h - 2) + ",tl,0,0\r\n";
    }
  }
  return text;
}

const uint32_t kContentGameUiStringIds[] = {
    680, 681, 682, 683, 684, 685, 686, 706, 731, 732, 733, 734, 735, 736, 737, 738, 739, 740, 741, 742, 743, 744, 745, 746,
    747, 748, 749, 750, 752, 795, 802, 808, 809, 823, 827, 828, 830, 836, 843, 845, 858, 860, 886, 888, 892,
    903, 904, 1094, 1111, 1112, 1116, 1151, 1161, 1343, 1344, 1643, 1728, 1735, 2243, 2516, 31485, 31618,
    32919, 32921, 32922, 32923, 38526, 39368, 39909, 44178, 47336, 47337, 47338, 47339, 47357, 50495, 50496,
    50515, 50525, 50526, 50530, 50531, 51741, 51742, 51766, 51771, 52266, 54203, 56359, 56360, 56361, 56362,
    56399, 56560, 56561, 57793, 57883, 58762, 58915, 58916, 59833, 59866, 69097, 78872, 82779, 82876, 84433,
    88052, 93655,
    // The area map's title, alone and with the map's name.
    699, 55784,
    // The observer match browser: heading, empty text, pane, card, titles, category headers.
    829, 831, 832, 833, 834, 835, 2663, 2670, 50511, 50512, 184, 754, 72001, 72002,
    // The dye window: Apply, the warnings, the colour names.
    56283, 56400, 56401, 56402, 56403, 56404, 56405, 56406, 56407, 56408, 56409, 56410, 56411, 56412, 56413, 56414,
    56450, 56451, 56452, 56453,
    // The quest log: button, confirmation, headings, names, group titles, location lines, tips.
    1117, 1118, 1119, 1120, 1121, 1122, 1123, 1124, 1125, 1126, 1127, 1128, 71288, 73947,
    // The world map's title (with the map's name, observing, the tail).
    688, 689, 698,
    // The world map's location labels: the titles of the demo continent's locations.
    41240, 41242, 41244, 41246, 41248, 41222, 41224, 41228,
    // The chapters' names (the credits' chapter list, the templates, skill captures and PvP tips).
    40923, 40925, 40927, 57898, 72579,
    // The location info panel: buttons, port heading, held-town lines, the locations' descriptions.
    687, 692, 693, 694, 697, 40067, 41241, 41243, 41245, 41247, 41249,
    // The windows' shared helpers: skill description forms, type texts, core actions.
    859, 876, 877, 878, 911, 912, 913, 914, 915, 916, 917, 918, 919, 920, 921, 922, 923, 924, 925, 926, 927, 928,
    929, 930, 931, 932, 933, 934, 935, 936, 937, 938, 939, 940, 941, 942, 943, 944, 945, 946, 947, 948, 949, 950,
    951, 952, 953, 954, 955, 956, 957, 958, 959, 960, 961, 18450, 18451, 32219, 32220, 32221, 32222, 32223, 32224,
    32225, 34036, 36382, 36383, 36630, 36631, 36632, 36633, 38863, 38887, 38888, 38889, 38890, 38891, 38892, 38893,
    38894, 38895, 39729, 40705, 40706, 51773, 52243, 64883, 64884, 64885, 64886, 64887, 64888, 64889, 64890, 64891,
    64894, 64895, 71973, 71974, 71975, 71976, 71977, 71978, 71979, 73526, 73527, 82818, 82819, 92312, 92313, 97702,
    // The skill monitors: the damage row's hit counter.
    55319,
    // The start menu: the bar's label and the entries' names.
    842, 844, 846, 847, 848, 849, 850, 851, 852, 853, 854, 855, 856, 35893, 47732, 69098, 78943,
    // The help guide: headings, group headers, topics, the search button, mission and profession
    // captions and the mission type texts; the person notices.
    69090, 69091, 69093, 69095, 69096, 70138, 70139, 70140, 70141, 70142, 70143, 70144, 70145, 70146, 70147,
    70148, 70149, 70150, 70151, 70152, 70153, 70154, 70155, 70157, 70158, 70159, 70160, 70161, 70162, 70163,
    70167, 70168, 70169, 70170, 70171, 70172, 71286, 77604, 91435,
    // The title labels, cinematic effects and quest complete display (40066: the demo map's name;
    // 40020 and 40006: the arena's and the outpost's).
    40006, 40020, 510, 755, 756, 818, 819, 820, 1213, 1235, 1236, 1237, 23681, 23682, 31434, 31435, 32240, 32241, 33061, 33630,
    33631, 33632, 40066, 47340, 47341, 61802, 61803, 64899, 71287, 77605,
    // The amount dialogs and the trade window.
    9, 806, 807, 810, 962, 963, 1099, 1100, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1110, 1113,
    2498, 2499, 2500, 2501, 40466, 73528, 77619, 77620,
    // The vendor window: the tab titles of its page kinds, the quantity edit's
    // label, the equipped items' box and the cost line's points.
    58765, 964, 968, 972, 977, 980, 1008, 1023, 1036, 1038, 1045, 1049, 1056, 36206, 1071, 1077, 1044, 1042, 2507,
    // The vendor's inventory pane and merchant pages: the empty bag, the gold,
    // the help lines, leaving, the sale's question.
    1041, 1043, 1046, 965, 967, 36303,
    // The collect page: the number asked for, the missing line, its buttons.
    4, 969, 970, 971,
    // The trader pages: the quote buttons, the help lines, the price labels.
    1057, 1058, 1059, 1062, 1063, 1050, 1051, 1052, 1053, 1054, 99907,
    // The skill unlock page: its buttons, heading, list title and reward points.
    1078, 1079, 58902, 1070, 1080, 1081,
    // The item unlock page: its button, heading, tag, group title and category tooltips.
    1072, 1073, 1076, 61766, 54505, 54506, 39659, 39661, 53717, 8629, 8628, 8640, 1074, 1075,
    // The PvP window's upgrade list headings of the other demo weapons (axe, staff, bow, spear).
    8624, 8636, 8627, 8639, 39660, 39536, 39540,
    // The skill learning page: its button, cost line and list titles.
    1039, 1047, 58900, 58901,
    // The guild cape designer: its help, the pattern title, the colour slots,
    // the page without a guild.
    1027, 1028, 1029, 1030, 1031, 1037,
    // The account name page.
    58767, 58766, 63278, 58768, 58769, 58770, 58771,
    // The guild register, faction and services pages.
    1025, 1026, 1032, 1033, 1034, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022,
    31190, 31191, 31192, 31193, 31194, 31195, 985, 982, 981, 983, 984, 1834, 986, 987, 988, 989, 990, 991, 992, 993,
    994, 995, 996, 997, 998, 999, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 79112, 79113, 79114, 79115, 79116,
    79117,
    // The craft page (help, tooltips, the refusal of too many stacks, skill
    // points) and the customize page (help, tag), the demo's material names.
    975, 973, 974, 976, 2506, 69952, 978, 979, 2532, 2534, 3002, 3004,
    // The PvP equipment window: tabs, buttons, headings, notes, boxes, and the
    // demo's PvP items and upgrades.
    54107, 54108, 50509, 54109, 54110, 54111, 54112, 54113, 50505, 50504, 70165, 50506, 394, 410, 373, 55532, 70164,
    96201, 96202, 96203, 96204, 96205, 96206, 96207, 96208, 96209, 96210, 96211, 96212, 96213, 96214, 96215, 96216,
    96217,
    // The hero unlock page: heading, status lines, button, an entry's name line,
    // and the descriptions of the two heroes it offers (their names are above).
    54517, 54559, 54516, 35046, 56262, 64105, 64108,
    // The names of skills 1-8, which make run's skill bar holds and its monitors show.
    10002, 10004, 10006, 10008, 10010, 10012, 10014, 10016,
    // The view's move prompt's answer and the fixed upgrade text.
    32942, 39906,
    // The mission status, mission progress and level progress windows: the panels' buttons, the party
    // waiting text, the level text and the level-up button.
    821, 822, 1210, 59834, 63139,
    // The money display and money edit: the coins' tips and the plain count's word.
    765, 766, 31685,
    // The chat log line: the time stamp and channel 13's marker; the time of day's forms and words.
    57736, 100270, 100275, 1632, 1633, 1634,
    // The bundle button's caption.
    762,
    // The friends list: group headers, row texts, the status row, the add
    // edits' hints, the rename dialog and its refusals; a player's name (the status row's own).
    2729, 486, 487, 488, 489, 490, 491, 492, 493, 494, 495, 496, 497, 498, 715, 1275, 2067, 59771, 59772, 87531, 87532,
    // The character action button's entries.
    439, 440, 441, 442, 443,
    // The mission selection window: the variant label, the random entries' texts, confirm.
    837, 838, 839, 840, 841, 31436,
    // The skill tooltip's hints and the upkeep tooltip's lines; the names of the attributes
    // of skills 1-8, which the tooltip's descriptions name.
    54515, 56680, 704, 1114, 2118, 2124, 2134, 2160, 2176,
    // The effects strips: the heroes' names, which the upkeep tooltip names;
    // the party account's third hero.
    64103, 64106, 64109,
    // The stylist: labels, toggles, buttons, credits, cost, the confirmations and the refusal.
    34, 84434, 84435, 84436, 84437, 84438, 84439, 84440, 87540, 87541, 87542, 87543, 87544, 87739, 87740, 87741,
    // The mercenary roster: buttons, slot texts, the dismiss question and the chatter sets.
    93646, 93650, 93651, 93733, 93734, 93735, 93751, 93767, 93783, 93799, 93815, 93831, 93847, 93863, 93879,
    93895, 93911, 93927, 93943,
    // The party window: titles, the redirect popup, the selector, the action
    // buttons and the tips of the small buttons.
    1207, 52068, 1224, 1225, 1226, 61769, 64897, 1209, 1211, 1212, 79358, 57810, 39942, 79355, 51805, 51806,
    68602, 65933, 68603, 2655,
    // The party roster, the formation panel and the join panel.
    56559, 51862, 1221, 1222, 50540, 50539, 1214, 31437, 36701, 61767, 61768, 1223, 1219, 1220,
    // The party search window, its pages and entries, the minion roster's second group.
    52140, 52139, 52138, 57768, 57765, 39926, 57829, 53637, 52135, 57769, 57766, 57767, 57318, 57317, 57764,
    47766, 47767, 47768, 47769, 57782, 57784, 57785, 57786, 57833, 57884, 57885, 57316, 52271, 52272, 52273,
    57787, 57788, 57789, 57790, 57791, 57792, 57778, 52269, 52270, 57761, 57762, 57776, 57775, 57770, 57771,
    57772, 64898, 64056, 64057, 57760, 94075, 40,
    // The battle guide: titles, buttons, the name row, the confirmations, the
    // rows of every battle type on both outpost kinds, make run's missions
    // and the tournament word the first names.
    61770, 61771, 59780, 59871, 63140, 59783, 59784, 63141, 59813, 59814, 63142, 63143, 59785, 59786, 59787,
    59788, 59892, 59893, 59807, 59808, 59811, 59812, 59805, 59806, 59809, 59810, 59791, 59792, 59874, 59875,
    59789, 59790, 59872, 59873, 59795, 59796, 59801, 59802, 59797, 59798, 59803, 59804, 63135, 63136, 63137,
    63138, 59799, 59800, 542,
    // The score chart's kinds.
    53736, 53227, 53228,
    // The effects strips' counter, morale and special zone effect tips.
    50498, 50499, 50500, 50501, 50502, 50503, 64875, 64876, 64877, 64878, 64879, 64880,
    // The agent name line: the professions texts and short names; the commanders' titles.
    825, 826, 705, 2049, 2050, 2051, 2052, 2053, 2054, 2055, 2056, 2057, 31553, 31554, 44155, 50497,
    // The item tooltips: the lot lines, the empty equipment slot's lines and the item composer's
    // name and description forms the demo items take; the trade cart's quantity prompt and summary.
    1060, 1061, 2457, 2458, 2357, 2363, 2365, 1097, 1098, 75295,
    // The vote dialog: the name line, the answers and their explanations, send, the unavailable answer's tip.
    77606, 77607, 77608, 77609, 77610, 77611, 77612, 77613, 77614, 77615, 77616, 77617, 77618, 83740, 83741,
    // The skill tome: learn, its hint, the list's captions, the names of the skills make run's tome teaches.
    58763, 58764, 58898, 58899, 10072, 10332, 10416, 10490, 10506, 10078, 10134, 10180,
    // The skill capture dialog: prompt, buttons, status lines, the list's captions, the capture tip.
    861, 863, 864, 865, 866, 867, 868, 869, 71304,
    // The skill place dialog: its title and lines, owned and not, and its buttons.
    870, 871, 872, 873, 874, 875, 56175, 56176, 56177,
    // The in-game store's controls: banner titles and bodies, the banner label, the badges.
    78769, 78771, 80948, 80949, 78770, 78772, 80950, 88095, 88928, 89037, 90035, 92286, 92295, 93367, 92304, 93056,
    94066, 94706, 94703, 94704, 94705, 94699, 96305, 97690, 97841, 88096, 80522,
    // The store's checkout forms: method names, labels, headings, the check button.
    34854, 34855, 34856, 34857, 34858, 34859, 34860, 34861, 34862, 34863, 34864, 34865, 34866, 36099, 40462,
    34879, 34882, 34884, 43664, 43663, 43662, 43665, 34886, 43666, 44249, 40461, 34872, 36095, 40399, 34887,
    36097, 36096,
    // The store's account pages: the link choices and labels, the owner's and login pages' labels and
    // requirement lines.
    34850, 34851, 34852, 34877, 34867, 34868, 34874, 34876, 34871, 40398, 34873, 34875, 41043, 44248, 41046,
    41045, 41044, 34878, 36098, 34869, 34870, 40396, 40395, 40394, 40397, 36300, 36301, 36302,
    // The store's price texts and the category tabs' shop names.
    34889, 34891, 33142, 78936, 32943, 32944,
    // The store's details pane: buttons, reasons, the campaigns the reason names.
    32948, 71948, 54242, 78980, 57695, 78935, 32950, 51655, 71951, 82763,
    // The details pane's skill list: its check button, heading and common section.
    54218, 353, 57818,
    // The store window: its buttons, logo, warning, wait and leave texts, the language notice.
    37736, 37737, 37738, 40542, 33141, 41250, 41252, 38537, 40930,
    // The store's cart lines, the nav bar's cart and leave, the checkout caption, the totals, the confirmation.
    40824, 34888, 38536, 32947, 38551, 37711, 34893, 34885, 34880, 34883, 34881, 34894, 38394, 38393,
    // The store's start page: its lines, the shop panels' names and their link.
    73491, 73493, 73492, 73494, 73495,
    // The store's promotion page: its headline and texts, two by currency.
    63737, 75236, 75240, 75241, 75242, 63494, 63611, 63728, 63729, 63438, 63731, 63732, 63733, 63730, 63736, 63735,
    // The store's pay-by-phone page: route cards, panels, provider lines, links and the instructions.
    71949, 71950, 63256, 78153, 63437, 68152, 63436, 77599, 63045, 63046, 63377, 63426, 63427, 63433, 63434,
    63435,
    // The chat log: the players' line from the server, the team line, the template links' prefixes.
    700, 36304, 75647, 75648,
    // The chat window's tabs and filter buttons.
    722, 723, 724, 725, 726, 727, 16194, 716, 717, 718, 719, 720, 721, 27504,
    // The guild window, its pages, the invite entry and the guild requests' texts.
    2576, 2577, 2578, 2579, 2580, 2581, 61774,
    512, 31242, 537, 27709, 27710, 27711, 95122, 535, 536, 534, 533, 526, 527, 577, 31279, 580, 579, 578, 18,
    523, 524, 525, 28231, 28232, 28233, 1836, 1837, 27934, 1846, 1845, 27935, 27932, 27933, 1840, 1841, 1847,
    1848, 1849, 27936, 27937, 1851, 27938, 27939, 595, 596, 605, 593, 592, 599, 594, 607, 598, 600, 602, 603,
    604, 610, 624, 606, 27532, 27533, 617, 71292, 619, 620, 621, 622, 623, 1852, 643, 641, 34372, 642, 1835,
    1842, 32230, 1843, 32926, 28236, 28234, 28235, 31698, 28237, 632, 629, 625, 626, 628, 627, 630, 631, 633,
    634, 635, 28239, 28238, 28240, 28241, 637, 638, 639, 1838, 1839, 27928, 27929,
    // The guild roster: titles, invite lines, the member menu, confirmations and tip.
    35881, 36692, 36696, 36699, 36697, 33692, 35880, 36693, 516, 36694, 36695, 515, 548, 568, 563, 562, 561, 560,
    564, 567, 608, 609, 640, 611, 613, 614, 615, 616, 559, 553, 554, 555, 38395, 557,
    1635, 1636, 1637, 1638, 1639, 1640, 1641, 1642, 532,
    // The guild invitation lists.
    517, 530, 27727, 518, 528, 529, 522, 519, 520,
    // The attributes window: the pages, the experience bar and its tips, the statistics, the
    // faction rows' labels and tips, the points page's notes, the rows' titles and value lines.
    27539, 27540, 61659, 776, 774, 775, 31262, 695, 696, 27708, 95124, 59946, 59947, 68600,
    68597, 68595, 68596, 61663, 63127, 68598, 68599, 59949, 63129, 59950, 63130, 61664, 63131, 63456,
    // The titles page: the goal label, the title without a tier, the top tier's and lowest tier's tips.
    32924, 30909, 27531, 32619, 64003, 64005, 64007, 64009,
    // The guild alliance page.
    504, 505, 506, 507, 565, 509, 508, 612, 597, 1850, 34456, 31678, 566, 33164, 33165, 33162, 514,
    // The tournament window, its panes, the party list and the demo tournaments' names.
    63120, 59774, 59773, 61756, 65453, 1630, 63452, 69946, 59856, 61748, 62465, 59861, 59862, 73510, 73511, 59879,
    59860, 59858, 73505, 73504, 73499, 73500, 73501, 73497, 73496, 63454, 63060, 63059, 64053, 64051, 64052, 64054,
    59851, 61752, 59849, 61749, 59850, 61750, 59853, 61751, 59852, 61753, 61754, 61755, 73507, 73508, 73509, 61758,
    61759, 2654, 61757, 64873, 63455, 59857, 59855, 61760, 61761, 61762, 61763, 63121, 63126, 61764, 61765, 63123,
    63122, 63125, 63247, 76871, 76873, 76875, 76877, 76879, 76881, 76883, 88057, 10666, 10690, 10696, 39732, 41160, 22078, 22072,
    22084, 39738, 41564, 10660, 10702, 22066, 10678,
    // The inventory window's title with an agent, the equipment pane's buttons
    // and tips, the visibility selectors' titles and options.
    51772, 1160, 54245, 804, 805, 811, 89052, 89053, 812, 89054, 813, 814, 815, 816, 817,
    // The equipment-set options.
    1162, 1163,
    // The item upgrade, the salvage window, the auxiliary items window.
    52391, 50580, 38527, 51162, 52136, 38528, 44177, 803,
    // The template storage menu's items, the template kinds, the summary's
    // code button, attribute ranks, errors and refusal texts.
    59953, 54455, 54456, 54457, 54246, 47348, 47349, 47350, 47351, 47352, 47353, 47354, 47355, 47356, 767,
    // The template code window's buttons, labels, name and note texts.
    50491, 50492, 59954, 59956, 50801, 59955, 58903, 58904,
    // The template save and load windows' chat lines and warnings.
    50529, 54103, 54104, 50524, 54096, 54097, 54098, 55528, 54099,
    // The template manager: tabs, buttons, the rename pane, the chat lines.
    54206, 54205, 54202, 59775, 59046, 63266, 63267, 63268, 54102, 54100, 54101, 63269, 63270,
    // The deck builder: titles, the profession row, the attribute header, the
    // list's caption and notes, the bar-details rows, the sealed-deck line.
    35886, 78942, 44160, 44161, 44162, 43669, 43670, 57737, 58888, 58889, 78940, 78941, 82871,
    // The match overview's rating lines and table names, the performance line.
    531, 61746, 2656, 1115, 1864,
    // The book viewer: the contents heading, the missing page's texts, take out, the covers.
    71972, 69948, 69949, 69950, 72110, 72111, 72112, 72113, 72114,
    // The model layout: its empty list and the line over a dropped page's matches.
    72194, 77603,
    // The run's books: their page titles, bodies and hints (tests/support/loopback/scripts/game-book.txt).
    72120, 72121, 72122, 72123, 72124, 72125, 72126, 72127, 72128, 72129, 72130, 72131, 72132, 72133, 72134, 72135, 72136, 72137, 72138, 72139, 72140, 72141,
    // The account storage: the gold buttons and their dialogs, the single
    // page's title, the tabs' tips.
    796, 797, 798, 799, 800, 801, 18434, 18435, 47760, 47761, 47762, 47763, 87534, 87535, 87536, 87537, 87538,
    100282, 100283, 100284, 100285, 100279,
    // The feats board's tabs, headers, place, summary and the feat sets' descriptions.
    31715, 31843, 58890, 32232, 32233, 58891, 27505, 34034, 32475, 32476, 32477, 32478, 32479, 32480, 32481, 32482,
    32483, 32484, 32485, 32486,
    // The attribute list's names and descriptions: every profession's attributes.
    2080, 2081, 2082, 2083, 2084, 2085, 2086, 2087, 2088, 2089,
    2078, 2079, 2090, 2091, 2092, 2093, 2094, 2095, 2096, 2097, 2098, 2099, 2100, 2101, 2102, 2103,
    2104, 2105, 2106, 2107, 2108, 2109, 2110, 2111, 2112, 2113, 2114, 2115, 2116, 2117, 2119, 2120,
    2121, 2122, 2123, 2125, 2126, 2127, 2128, 2129, 2130, 2131, 2132, 2133, 2135, 2136, 2137, 2138,
    2139, 2140, 2141, 2142, 2143, 2144, 2145, 2146, 2147, 2148, 2149, 2150, 2151, 2184, 2185, 2186,
    2187, 2156, 2157, 2158, 2159, 2161, 2162, 2163, 2164, 2165, 2166, 2167, 2168, 2169, 2170, 2171,
    2172, 2173, 2174, 2175, 2177, 2178, 2179,
};
const size_t kContentGameUiStringIdCount = sizeof kContentGameUiStringIds / sizeof kContentGameUiStringIds[0];

bool ContentGameUiHasString(uint32_t id) {
  // Each family of windows adds its own line of ids, so the list is not sorted.
  const uint32_t* end = kContentGameUiStringIds + kContentGameUiStringIdCount;
  return std::find(kContentGameUiStringIds, end, id) != end;
}

std::vector<ContentUiFile> ContentGameUiFiles(ContentUiArtStyle style) {
  // The string files are the UI's, which hold the game UI's texts too.
  std::vector<ContentUiFile> files = {{UI_ART_FORM_FILE, ContentUiFormFile()}};
  for (uint32_t language : kContentUiLanguages)
    for (ContentUiFile& f : ContentUiStringFiles(language)) files.push_back(std::move(f));
  for (ContentUiFile& f : ContentGameUiHudArt()) files.push_back(std::move(f));
  for (ContentUiFile& f : ContentCharCreateArt()) files.push_back(std::move(f));
  for (const ContentGameUiArtRow& row : ContentGameUiPlaceholderRows())
    files.push_back({row.id, row.kind == UI_ART_KIND_SOUND        ? ContentUiWave(200, row.id)
                             : style == ContentUiArtStyle::kPlain ? ContentGameUiPlainCells(row)
                                                                  : ContentGameUiNumberedCells(row)});
  return files;
}

namespace {
constexpr uint32_t kContentAttribButtonArt = 109042;  // the attribute list's lower and raise buttons
constexpr uint32_t kContentFeatMedalArt = 193161, kContentFeatDetailMedalArt = 193163;  // the feats board's medals
constexpr uint32_t kContentTemplateRowArt = 283991;  // the template list's folder, parent and template icons
constexpr uint32_t kContentTemplateMenuArt = 265577, kContentTemplateCodeArt = 265579;  // the storage menu's icons
constexpr uint32_t kContentBattleGuideArt = 301112;  // the battle guide's row icons
constexpr uint32_t kContentGuildMemberArt = 151338;  // the guild roster's member actions button
constexpr uint32_t kContentTournamentModeArt = 293024;  // the tournament party list's view modes

// A sheet template page at (x, y) of a 24 x 24 cell: ruled lines, the
// top right corner folded.
void ContentGameUiTemplatePage(ContentPlainCanvas& canvas, float x, float y, uint32_t paper, uint32_t ink) {
  canvas.Triangle(x + 5, y + 2, x + 15, y + 2, x + 5, y + 22, paper);
  canvas.Triangle(x + 15, y + 2, x + 19, y + 6, x + 5, y + 22, paper);
  canvas.Triangle(x + 19, y + 6, x + 19, y + 22, x + 5, y + 22, paper);
  canvas.Triangle(x + 15, y + 2, x + 15, y + 6, x + 19, y + 6, ink);
  for (float line : {9.0f, 13.0f, 17.0f}) canvas.Line(x + 8, y + line, x + 16, y + line, 1.2f, ink);
}
}  // namespace

ContentBytes ContentGameUiPlainCells(const ContentGameUiArtRow& row) {
  if (row.kind == UI_ART_KIND_CURSOR) {
    // The plain set's arrow: the art table's first cursor drawn at this size.
    const UiArtRow arrow = {row.id, UI_ART_KIND_CURSOR, row.width, row.height, "cursor0"};
    return ContentUiPlainArt(arrow);
  }
  ContentPlainCanvas canvas(row.width, row.height);
  if (row.cells == 1 && row.width >= 128) {
    // Loading art, stretched over the screen: a sky over green land.
    for (uint32_t y = 0; y < row.height; ++y) {
      const bool land = y * 5 >= row.height * 3;
      const uint32_t shade = land ? 0xFF2E5A32u + (y * 40 / row.height << 8) : 0xFF4A78B0u + (y * 60 / row.height << 8);
      canvas.Fill(0, int32_t(y), int32_t(row.width), int32_t(y) + 1, shade);
    }
    return canvas.Texture();
  }
  if (row.id == kContentFeatMedalArt || row.id == kContentFeatDetailMedalArt) {
    // Medals: a gold, a silver and a bronze disc, then a plain one, each
    // with a light rim, on a clear cell.
    static constexpr uint32_t kMetals[4] = {0xFFE0B040u, 0xFFC0C8D0u, 0xFFB07040u, 0xFF607080u};
    const uint32_t columns = row.width / row.cellWidth;
    for (uint32_t cell = 0; cell < row.cells; ++cell) {
      const float x = float(cell % columns * row.cellWidth), y = float(cell / columns * row.cellHeight);
      const float r = float(std::min(row.cellWidth, row.cellHeight)) / 2 - 2;
      const float cx = x + float(row.cellWidth) / 2, cy = y + float(row.cellHeight) / 2;
      canvas.Disc(cx, cy, r, 0xFFF0E8D0u);
      canvas.Disc(cx, cy, r - 2, kMetals[cell % 4]);
    }
    return canvas.Texture();
  }
  if (row.id == kContentAttribButtonArt) {
    // The attribute list's buttons: a small face inside each 32 x 32 cell
    // (rows of the list sit edge to edge, so the cells keep a clear margin),
    // reddish with a down mark to lower, greenish with an up mark to raise;
    // lighter under the pointer, pressed in while held, grey when disabled.
    static constexpr uint32_t kFaces[2][4] = {{0xFF6A3E38u, 0xFF8A5048u, 0xFF5A322Eu, 0xFF3C4048u},
                                              {0xFF3A6444u, 0xFF4A8258u, 0xFF30543Au, 0xFF3C4048u}};
    for (uint32_t cell = 0; cell < 8; ++cell) {
      const uint32_t kind = cell / 4, state = cell % 4;
      const int32_t x = int32_t(cell % 4 * 32), y = int32_t(kind * 32);
      const uint32_t border = state == 3 ? 0xFF707880u : 0xFFC8D8ECu;
      canvas.Box(x + 2, y + 4, x + 30, y + 28, kFaces[kind][state], border, state == 2 ? -1 : 1);
      const uint32_t mark = state == 3 ? 0xFF808890u : 0xFFE8E0C8u;
      const float mx = float(x) + 7, my = float(y) + 16;
      if (kind == 0) canvas.Triangle(mx - 2.5f, my - 2, mx + 2.5f, my - 2, mx, my + 2, mark);
      else canvas.Triangle(mx - 2.5f, my + 2, mx + 2.5f, my + 2, mx, my - 2, mark);
    }
    return canvas.Texture();
  }
  if (row.id == kContentTemplateRowArt) {
    // A yellow folder with its tab, the same folder with an up arrow, and a
    // white page with three ruled lines.
    for (uint32_t cell = 0; cell < 3; ++cell) {
      const int32_t x = int32_t(cell * 16);
      if (cell < 2) {
        canvas.Fill(x + 1, 3, x + 7, 5, 0xFFD8B048u);
        canvas.Box(x + 1, 5, x + 15, 14, 0xFFE8C058u, 0xFF906820u);
        if (cell == 1) {
          canvas.Triangle(float(x) + 4.5f, 10.5f, float(x) + 11.5f, 10.5f, float(x) + 8, 6.5f, 0xFF405070u);
          canvas.Fill(x + 7, 10, x + 9, 13, 0xFF405070u);
        }
      } else {
        canvas.Box(x + 3, 1, x + 13, 15, 0xFFF0F0E8u, 0xFF808890u);
        for (int32_t line = 0; line < 3; ++line) canvas.Fill(x + 5, 4 + 3 * line, x + 11, 5 + 3 * line, 0xFF6070A0u);
      }
    }
    return canvas.Texture();
  }
  if (row.id == kContentTemplateMenuArt) {
    // Save: an arrow down onto a page; load: an arrow up off it.
    for (uint32_t cell = 0; cell < 2; ++cell) {
      const float x = float(cell * 24), y = 4;
      ContentGameUiTemplatePage(canvas, x, y, 0xFFF0ECE0u, 0xFF6070A0u);
      const uint32_t arrow = cell == 0 ? 0xFF40A050u : 0xFF4080D0u;
      const float tip = cell == 0 ? y + 14 : y + 2, tail = cell == 0 ? y + 2 : y + 14;
      canvas.Line(x + 12, tail, x + 12, tip + (cell == 0 ? -4.0f : 4.0f), 3, arrow);
      canvas.Triangle(x + 6, tip + (cell == 0 ? -5.0f : 5.0f), x + 18, tip + (cell == 0 ? -5.0f : 5.0f), x + 12, tip,
                      arrow);
    }
    return canvas.Texture();
  }
  if (row.id == kContentTemplateCodeArt) {
    // Even cells the templates button's face (a page; pressed: darker), odd
    // cells the code icon, "<>" over a page, in its five drawing states.
    for (uint32_t cell = 0; cell < 10; ++cell) {
      const float x = float(cell % 5 * 24), y = float(cell / 5 * 24);
      const uint32_t state = cell / 2;
      if (cell % 2 == 0) {
        ContentGameUiTemplatePage(canvas, x, y, state == 1 ? 0xFFC8C4B8u : 0xFFF0ECE0u, 0xFF6070A0u);
        continue;
      }
      static constexpr uint32_t kCodeInk[5] = {0xFFD8B048u, 0xFFF0D070u, 0xFFB09038u, 0xFF808890u, 0xFFFFE890u};
      ContentGameUiTemplatePage(canvas, x, y, state == 3 ? 0xFFA0A4A8u : 0xFFF0ECE0u, 0xFF6070A0u);
      const uint32_t ink = kCodeInk[state];
      canvas.Line(x + 10, y + 9, x + 6, y + 13, 2, ink);
      canvas.Line(x + 6, y + 13, x + 10, y + 17, 2, ink);
      canvas.Line(x + 14, y + 9, x + 18, y + 13, 2, ink);
      canvas.Line(x + 18, y + 13, x + 14, y + 17, 2, ink);
    }
    return canvas.Texture();
  }
  if (row.id == kContentBattleGuideArt) {
    // Crossed swords (a team battle), a die (a random one), a flag on a
    // hill (a mission) and a tower (a mission of the outpost's own).
    canvas.Line(14, 50, 50, 14, 4, 0xFFD8DCE0u);
    canvas.Line(50, 50, 14, 14, 4, 0xFFD8DCE0u);
    canvas.Line(12, 40, 24, 52, 3, 0xFFD0A030u);
    canvas.Line(52, 40, 40, 52, 3, 0xFFD0A030u);
    canvas.Box(64 + 14, 14, 64 + 50, 50, 0xFFF0ECE0u, 0xFF505860u);
    for (const auto& [px, py] : {std::pair{22.0f, 22.0f}, std::pair{42.0f, 22.0f}, std::pair{32.0f, 32.0f},
                                 std::pair{22.0f, 42.0f}, std::pair{42.0f, 42.0f}})
      canvas.Disc(64 + px, py, 3.5f, 0xFF303840u);
    canvas.Disc(32, 64 + 64, 30, 0xFF4E8A3Eu);
    canvas.Line(30, 64 + 12, 30, 64 + 40, 2.5f, 0xFF5A4028u);
    canvas.Triangle(31, 64 + 12, 50, 64 + 19, 31, 64 + 26, 0xFFC03030u);
    canvas.Box(64 + 22, 64 + 18, 64 + 42, 64 + 54, 0xFF9098A4u, 0xFF50586Au);
    for (int32_t merlon = 0; merlon < 3; ++merlon)
      canvas.Box(64 + 20 + merlon * 9, 64 + 10, 64 + 26 + merlon * 9, 64 + 19, 0xFF9098A4u, 0xFF50586Au);
    canvas.Box(64 + 28, 64 + 40, 64 + 36, 64 + 54, 0xFF3A2E24u, 0xFF3A2E24u);
    return canvas.Texture();
  }
  if (row.id == kContentGuildMemberArt) {
    // The member actions button: a face with a menu mark (three lines and
    // a down arrow), enabled, pressed in and greyed.
    for (uint32_t cell = 0; cell < 3; ++cell) {
      const int32_t x = int32_t(cell % 2 * 32), y = int32_t(cell / 2 * 16);
      static constexpr uint32_t kFace[3] = {0xFF3E5A7Eu, 0xFF2E4A6Au, 0xFF3C4048u};
      const uint32_t mark = cell == 2 ? 0xFF808890u : 0xFFE8E0C8u;
      canvas.Box(x + 1, y + 1, x + 31, y + 15, kFace[cell], cell == 2 ? 0xFF707880u : 0xFFC8D8ECu, cell == 1 ? -1 : 1);
      for (int32_t line = 0; line < 3; ++line) canvas.Fill(x + 7, y + 4 + 3 * line, x + 18, y + 5 + 3 * line, mark);
      canvas.Triangle(float(x) + 21, float(y) + 6, float(x) + 27, float(y) + 6, float(x) + 24, float(y) + 10, mark);
    }
    return canvas.Texture();
  }
  if (row.id == kContentTournamentModeArt) {
    // The party list's two view modes, each on a round face: cells 0 and 1
    // the parties one by one (three single bars), cells 2 and 3 in pairs
    // (two pairs of bars joined by a bracket); the odd cell of each pair is
    // the lit look.
    for (uint32_t cell = 0; cell < 4; ++cell) {
      const float x = float(cell * 24), lit = cell % 2;
      const uint32_t face = lit ? 0xFF4A6A96u : 0xFF2E405Au, bar = lit ? 0xFFF4E6B4u : 0xFFC8D0DCu;
      canvas.Disc(x + 12, 12, 11, 0xFF141A26u);
      canvas.Disc(x + 12, 12, 10, face);
      if (cell < 2) {
        for (float y : {7.0f, 12.0f, 17.0f}) canvas.Line(x + 6, y, x + 18, y, 1.4f, bar);
      } else {
        for (float y : {6.0f, 9.5f, 14.5f, 18.0f}) canvas.Line(x + 5, y, x + 13, y, 1.2f, bar);
        for (float top : {6.0f, 14.5f}) {
          canvas.Line(x + 13, top, x + 13, top + 3.5f, 1.0f, bar);
          canvas.Line(x + 13, top + 1.75f, x + 18, top + 1.75f, 1.0f, bar);
        }
      }
    }
    return canvas.Texture();
  }
  static constexpr uint32_t kPlainCellHues[4] = {0xFF3E6A9Au, 0xFF3E8A5Au, 0xFF8A4A3Eu, 0xFF7A5A9Au};
  const uint32_t columns = row.cellWidth ? row.width / row.cellWidth : 0;
  for (uint32_t cell = 0; columns && row.cellHeight && cell < row.cells; ++cell) {
    const int32_t x = int32_t(cell % columns * row.cellWidth), y = int32_t(cell / columns * row.cellHeight);
    if (y + int32_t(row.cellHeight) > int32_t(row.height)) break;
    canvas.Box(x, y, x + int32_t(row.cellWidth), y + int32_t(row.cellHeight), kPlainCellHues[cell % 4], 0xFFC8D8ECu);
  }
  return canvas.Texture();
}

const std::vector<ContentGameUiArtRow>& ContentGameUiPlaceholderRows() {
  static const std::vector<ContentGameUiArtRow> rows = [] {
    std::vector<ContentGameUiArtRow> r = {
        // The view's cursors over a character of stance 3 and over any other agent.
        {9077, UI_ART_KIND_CURSOR, 32, 32, 32, 32, 1},
        {9075, UI_ART_KIND_CURSOR, 32, 32, 32, 32, 1},
        // The cursors over a thing that can be dragged (the money display's
        // coins, a start menu icon) and over a place that refuses it.
        {134684, UI_ART_KIND_CURSOR, 32, 32, 32, 32, 1},
        {8957, UI_ART_KIND_CURSOR, 32, 32, 32, 32, 1},
        // Death and return to life, the error popup, an incoming trade prompt.
        {265625, UI_ART_KIND_SOUND, 0, 0, 0, 0, 0},
        {265626, UI_ART_KIND_SOUND, 0, 0, 0, 0, 0},
        {230194, UI_ART_KIND_SOUND, 0, 0, 0, 0, 0},
        {134899, UI_ART_KIND_SOUND, 0, 0, 0, 0, 0},
        // The loading frame's top band.
        {205453, UI_ART_KIND_TEXTURE, 8, 32, 8, 32, 1},
        // The skill lists' item faces: plain states and option icons (their
        // single picture, 152636, is the commanders' glow, drawn below).
        {293022, UI_ART_KIND_TEXTURE, 64, 64, 24, 24, 3},
        // The tournament party list's view modes (their faces are the
        // sheet above) and the pair band's picture.
        {293024, UI_ART_KIND_TEXTURE, 128, 32, 24, 24, 4},
        {294240, UI_ART_KIND_TEXTURE, 64, 64, 64, 64, 1},
        {277156, UI_ART_KIND_TEXTURE, 256, 128, 24, 24, 36},
        // The effects strips' counter picture and morale pictures (above and below 100).
        {193167, UI_ART_KIND_TEXTURE, 64, 64, 64, 64, 1},
        {32745, UI_ART_KIND_TEXTURE, 64, 64, 64, 64, 1},
        {32746, UI_ART_KIND_TEXTURE, 64, 64, 64, 64, 1},
        // The special zone effect's two looks (inactive, active).
        {293028, UI_ART_KIND_TEXTURE, 128, 64, 56, 56, 2},
        // The skill progress flashes.
        {155927, UI_ART_KIND_TEXTURE, 16, 16, 16, 16, 1},
        {155929, UI_ART_KIND_TEXTURE, 16, 16, 16, 16, 1},
        {155931, UI_ART_KIND_TEXTURE, 16, 16, 16, 16, 1},
        // The craft page's skill point image.
        {329774, UI_ART_KIND_TEXTURE, 16, 16, 16, 16, 1},
        // The vendor pages' bag buttons (five pictures in four states) and their highlight.
        {116978, UI_ART_KIND_TEXTURE, 256, 128, 32, 32, 20},
        {134700, UI_ART_KIND_TEXTURE, 32, 32, 32, 32, 1},
        // The guild services page's icons: fourteen pictures of 64 x 64.
        {175137, UI_ART_KIND_TEXTURE, 256, 256, 64, 64, 14},
        // The profession buttons of the trader and unlock pages: the icons
        // (eleven pictures, plain and held), the toggled and the hover overlays.
        {152638, UI_ART_KIND_TEXTURE, 256, 128, 32, 32, 22},
        {152641, UI_ART_KIND_TEXTURE, 32, 32, 32, 32, 1},
        {152639, UI_ART_KIND_TEXTURE, 32, 32, 32, 32, 1},
        // The item unlock page's category buttons: twelve pictures, plain and held.
        {152635, UI_ART_KIND_TEXTURE, 256, 128, 32, 32, 24},
        // The party window's small buttons: the commander button, the
        // party-flag buttons, the image button's and the menu's icons, the
        // member-state menu's faces, the assist button.
        {301101, UI_ART_KIND_TEXTURE, 64, 32, 20, 20, 2},
        {301102, UI_ART_KIND_TEXTURE, 128, 64, 22, 22, 6},
        {301103, UI_ART_KIND_TEXTURE, 256, 64, 22, 22, 21},
        {301104, UI_ART_KIND_TEXTURE, 64, 64, 24, 24, 3},
        {301105, UI_ART_KIND_TEXTURE, 64, 32, 32, 16, 4},
        // The party search entry's search-set icons.
        {301108, UI_ART_KIND_TEXTURE, 128, 16, 32, 16, 3},
        // The battle guide's row icons: four pictures of one sheet.
        {301112, UI_ART_KIND_TEXTURE, 128, 128, 64, 64, 4},
        // The guild roster's member actions button (enabled, pressed, disabled).
        {151338, UI_ART_KIND_TEXTURE, 64, 32, 32, 16, 3},
        // The observer match entries' icons: 31 cells of one sheet.
        {158156, UI_ART_KIND_TEXTURE, 256, 128, 24, 24, 31},
        // The book's page sounds: a slow drag, a page turn, a jump of many pages.
        {332785, UI_ART_KIND_SOUND, 0, 0, 0, 0, 0},
        {332789, UI_ART_KIND_SOUND, 0, 0, 0, 0, 0},
        {332791, UI_ART_KIND_SOUND, 0, 0, 0, 0, 0},
        // The feats board's medals (places 1-3) and the detail tip's medals (places 1-3, then any).
        {193161, UI_ART_KIND_TEXTURE, 128, 32, 32, 32, 3},
        {193163, UI_ART_KIND_TEXTURE, 256, 128, 64, 96, 4},
        // The attribute list's lower and raise buttons (plain, hover, held, disabled).
        {109042, UI_ART_KIND_TEXTURE, 128, 64, 32, 32, 8},
        // The template storage menu's icons: save and load; the code icon in
        // five drawing states (its odd cells); the manager's is the glow above.
        {265577, UI_ART_KIND_TEXTURE, 64, 32, 24, 24, 2},
        {265579, UI_ART_KIND_TEXTURE, 128, 64, 24, 24, 10},
        // The template list's row icons: a folder, the parent folder, a template.
        {283991, UI_ART_KIND_TEXTURE, 64, 16, 16, 16, 3},
    };
    // The loading art of the mission records' art kinds 0 to 26.
    for (uint32_t id : {134761u, 134767u, 134771u, 134773u, 134769u, 134763u, 134775u, 134765u, 164522u, 164516u,
                        164520u, 164518u, 205497u, 205495u, 205491u, 205493u, 205499u, 283969u, 283975u, 283971u,
                        283973u, 293929u, 337363u, 337357u, 337361u, 337359u, 369352u})
      r.push_back({id, UI_ART_KIND_TEXTURE, 256, 128, 256, 128, 1});
    return r;
  }();
  return rows;
}

ContentBytes ContentGameUiNumberedCells(const ContentGameUiArtRow& row) {
  static constexpr uint32_t kRims[8] = {0xFFE04040u, 0xFF40C040u, 0xFF4060E0u, 0xFFE0E040u,
                                        0xFFE040E0u, 0xFF40E0E0u, 0xFFF09030u, 0xFFF0F0F0u};
  const uint32_t columns = row.cellWidth ? row.width / row.cellWidth : 0;
  return ContentPartTexture(PIXEL_ARGB8888, row.width, row.height, 1, [row, columns](uint32_t x, uint32_t y, uint32_t) {
    if (!columns || !row.cellHeight) return 0u;
    const uint32_t cell = (y / row.cellHeight) * columns + x / row.cellWidth;
    if (x / row.cellWidth >= columns || cell >= row.cells) return 0u;
    const uint32_t u = x % row.cellWidth, v = y % row.cellHeight;
    const uint32_t rim = row.cellWidth >= 32 ? 2 : 1;
    if (u < rim || v < rim || u + rim >= row.cellWidth || v + rim >= row.cellHeight) return kRims[cell % 8];
    // The number: one square a bit, a gap between.
    const uint32_t side = row.cellWidth >= 24 ? 3 : 1, pitch = side + 1;
    if (v >= rim + 1 && v < rim + 1 + side && u >= rim + 1) {
      const uint32_t bit = (u - rim - 1) / pitch;
      if ((u - rim - 1) % pitch < side && bit < 6) return (cell >> bit) & 1 ? 0xFFFFFFFFu : 0xFF606060u;
    }
    return 0xFF202830u;
  });
}

ContentBytes ContentHudFrameArt(const ContentHudEdges& e) {
  return ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [e](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    if (y < 12) return e.top;
    if (y >= 52) return e.bottom;
    if (x < 12) return e.left;
    if (x >= 52) return e.right;
    return 0xFF303030u;
  });
}

ContentBytes ContentHudWeaponArt() {
  return ContentPartTexture(PIXEL_ARGB8888, 128, 64, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const uint32_t u = x % 64;
    const bool edge = u < 4 || u >= 60 || y < 4 || y >= 60;
    if (x < 64) return edge ? 0xFFF0D060u : 0;
    return edge ? 0 : 0xFF304050u;
  });
}

std::vector<ContentUiFile> ContentGameUiHudArt() {
  std::vector<ContentUiFile> files;
  for (auto& [id, bytes] : ContentSkImageArt()) files.push_back({id, std::move(bytes)});
  // The guild cape designer's emblem frames, buttons and emblems.
  for (auto& [id, bytes] : ContentTabardArt()) files.push_back({id, std::move(bytes)});
  // The icon lists' frame and markers, copied into every icon cell drawn.
  auto decorations = ContentUiIconDecorations();
  files.push_back({decorations.first, std::move(decorations.second)});
  auto has = [&files](uint32_t id) {
    return std::any_of(files.begin(), files.end(), [id](const ContentUiFile& f) { return f.id == id; });
  };
  // The skills' icons: the demo's skills 1-12 (the bar, the lists, the
  // trainer) and the first sixteen usable skills of each profession (the
  // stored templates' and the template account's bars).
  std::vector<uint32_t> skills;
  for (uint32_t skill = 1; skill <= 12; ++skill) skills.push_back(skill);
  for (uint32_t profession = 1; profession <= 10; ++profession) {
    uint32_t taken = 0;
    for (uint32_t id = 1; id < CONST_SKILL_COUNT && taken < 16; ++id) {
      const ConstSkillRec* rec = ConstGetSkill(id);
      if (rec && rec->usable == 1 && rec->profession == profession) skills.push_back(id), ++taken;
    }
  }
  for (uint32_t skill : skills) {
    const ConstSkillRec* rec = ConstGetSkill(skill);
    for (uint32_t icon : {rec->iconFile, rec->altIconFile})
      if (icon && !has(icon)) files.push_back({icon, ContentSkImageIcon(icon)});
  }
  for (uint32_t i = 0; i < 4; ++i)
    files.push_back({kContentHudBarFiles[i], ContentHudFrameArt(i < 2 ? kContentHudLocked : kContentHudUnlocked)});
  files.push_back({kContentHudWeaponFile, ContentHudWeaponArt()});
  // The attributes window's faction icons: a round emblem in each faction's colour.
  const std::pair<uint32_t, uint32_t> factionIcons[] = {
      {191406, 0xFF4F9A3Fu}, {191408, 0xFF3F6FBFu}, {191412, 0xFFD0603Fu}, {369945, 0xFF9A8F7Fu}};
  for (const auto& icon : factionIcons) {
    const uint32_t colour = icon.second;
    files.push_back({icon.first, ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [colour](uint32_t x, uint32_t y, uint32_t) {
                       const int dx = int(x) - 32, dy = int(y) - 32, d = dx * dx + dy * dy;
                       if (d > 28 * 28) return 0u;
                       return d > 23 * 23 ? 0xFFE8D8A0u : colour;
                     })});
  }
  auto blade = [](uint32_t x, uint32_t y) { return x + 6 >= y && y + 6 >= x && x > 8 && x < 56; };
  files.push_back({kContentHudItemFile,
                   ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [blade](uint32_t x, uint32_t y, uint32_t) {
                     return blade(x, y) ? 0xFFD8D8E0u : 0u;
                   })});
  // The dye shows on the blade's middle, its edges keep the picture's colour.
  auto core = [](uint32_t x, uint32_t y) { return x + 3 >= y && y + 3 >= x && x > 12 && x < 52; };
  files.push_back({kContentHudItemMaskFile,
                   ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [core](uint32_t x, uint32_t y, uint32_t) {
                     return core(x, y) ? 0xFFFFFFFFu : 0u;
                   })});
  files.push_back({kContentHudStartBarFile, ContentHudStartBarArt()});
  files.push_back({kContentHudStartListFile, ContentHudStartListArt()});
  files.push_back({kContentGoldCoinFile, ContentGoldCoinArt()});
  files.push_back({kContentHudStartIconFile, ContentHudStartIconArt()});
  files.push_back({kContentHudDotStateFile, ContentHudDotArt(false)});
  files.push_back({kContentHudDotMarkerFile, ContentHudDotArt(true)});
  files.push_back({kContentCmdBehaviourFile, ContentCommanderSheet(128, 64)});
  files.push_back({kContentCmdTargetFile, ContentCommanderSheet(128, 32)});
  files.push_back({kContentCmdPetFile, ContentCommanderSheet(128, 64)});
  files.push_back({kContentCmdGlowFile, ContentCommanderGlow()});
  files.push_back({SCORE_LABEL_FONT_FILE, ContentScoreLabelFont()});
  // The stylist's swatch frames: plain and selected.
  files.push_back({kContentSwatchPlainFile, ContentSwatchFrame(3, 0xFF6A7080u)});
  files.push_back({kContentSwatchSelectedFile, ContentSwatchFrame(8, 0xFFF0D050u)});
  files.push_back({kContentDollHighlightFile, ContentDollHighlight()});
  // The character doll's backdrop and cursor.
  for (ContentUiFile& f : ContentDollArt()) files.push_back(std::move(f));
  // The book viewer's sheets, buttons, ornaments and page pictures.
  for (ContentUiFile& f : ContentBookArt()) files.push_back(std::move(f));
  // The NPC dialogue's answer icons and button faces.
  for (ContentUiFile& f : ContentDialogueArt()) files.push_back(std::move(f));
  // The chat window's tab pages and mode button.
  for (ContentUiFile& f : ContentChatArt()) files.push_back(std::move(f));
  // The compass map's pattern, and the map picture of the map the run's
  // scripts enter (33), one texel a cell over the demo map's 128 x 128 cells.
  files.push_back({kContentCompassPatternFile, ContentMapPatternDds()});
  files.push_back({ConstGetMission(kContentRunMap)->words[MISSION_W_WORLD_IMAGE], ContentMapMissionPicture(128)});
  // The same map's mission picture, which the mission image control shows
  // 256 pixels wide (the observer browser's card, the mission windows).
  files.push_back({ConstGetMission(kContentRunMap)->words[MISSION_W_LOADING_FILE], ContentMapMissionPicture(256)});
  // The area map's player arrow: a gold arrowhead pointing up with a dark rim.
  files.push_back({kContentMapArrowFile, ContentMapArrowArt()});
  files.push_back({kContentMapFlagsFile, ContentMapFlagsArt()});
  for (ContentUiFile& f : ContentMapPartyArt()) files.push_back(std::move(f));
  for (ContentUiFile& f : ContentMapTagArt())
    if (std::none_of(files.begin(), files.end(), [&f](const ContentUiFile& g) { return g.id == f.id; }))
      files.push_back(std::move(f));
  return files;
}

uint32_t ContentMapTagColour(uint32_t set, uint32_t cell) {
  // Hues 37 degrees apart by set, so neighbours differ; cell 1 (under the
  // mouse) lighter, further cells a little darker each.
  const float hue = std::fmod(float(set) * 37.0f, 360.0f) / 60.0f;
  const float light = cell == 1 ? 0.95f : std::max(0.45f, 0.75f - 0.02f * float(cell > 1 ? cell : 0));
  const float sat = cell == 1 ? 0.45f : 0.7f;
  const float c = light * sat, x = c * (1 - std::fabs(std::fmod(hue, 2.0f) - 1)), m = light - c;
  float r = 0, g = 0, b = 0;
  switch (int(hue)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  const auto byte = [m](float v) { return uint32_t(std::lround(std::clamp(v + m, 0.0f, 1.0f) * 255)); };
  return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}

std::vector<ContentUiFile> ContentMapTagArt() {
  std::vector<ContentUiFile> files;
  for (uint32_t set = 0; set < GM_MAP_TAG_SET_COUNT; ++set) {
    const GmMapTagIconSetRow& row = GM_MAP_TAG_SET_ROWS[set];
    if (std::any_of(files.begin(), files.end(), [&row](const ContentUiFile& f) { return f.id == row.file; })) continue;
    const GmMapTagIconLayout& l = GM_MAP_TAG_LAYOUTS[row.layout];
    const uint32_t w = row.oneCell ? l.cellW : l.pageW, h = row.oneCell ? l.cellH : l.pageH;
    const uint32_t cells = row.oneCell ? 1 : l.cells, perRow = w / l.cellW;
    files.push_back({row.file, ContentPartTexture(PIXEL_ARGB8888, w, h, 1, [=](uint32_t x, uint32_t y, uint32_t) {
                       const uint32_t cell = (y / l.cellH) * perRow + x / l.cellW;
                       if (cell >= cells) return 0u;
                       const int32_t cx = int32_t(x % l.cellW), cy = int32_t(y % l.cellH);
                       const int32_t left = int32_t(l.insetL), top = int32_t(l.insetT);
                       const int32_t right = int32_t(l.cellW - l.insetR), bottom = int32_t(l.cellH - l.insetB);
                       if (cx < left || cx >= right || cy < top || cy >= bottom) return 0u;
                       if (row.oneCell) {
                         // An overlay: a small disc on the badge's rim, its place by set, so the
                         // marks stacked on one badge stay apart.
                         const float angle = float(set) * 1.1f, half = float(std::min(right - left, bottom - top)) / 2;
                         const float ox = float(left + right) / 2 + std::cos(angle) * half * 0.55f;
                         const float oy = float(top + bottom) / 2 + std::sin(angle) * half * 0.55f;
                         const float dx = float(cx) + 0.5f - ox, dy = float(cy) + 0.5f - oy, d = std::sqrt(dx * dx + dy * dy);
                         const float radius = std::max(3.0f, half * 0.3f);
                         if (d > radius) return 0u;
                         return d > radius - 1.5f ? 0xFF1C1814u : ContentMapTagColour(set, cell);
                       }
                       // Corners cut by a quarter of the smaller side keep the badge from looking like a test square.
                       const int32_t cut = std::min(right - left, bottom - top) / 4;
                       const int32_t ex = std::min(cx - left, right - 1 - cx), ey = std::min(cy - top, bottom - 1 - cy);
                       if (ex + ey < cut) return 0u;
                       const bool rim = ex < 2 || ey < 2 || ex + ey < cut + 2;
                       return rim ? 0xFF1C1814u : ContentMapTagColour(set, cell);
                     })});
  }
  // The observe switch's faces and the score rows' icons.
  files.push_back({kContentObserveFaceFile, ContentObserveFaceArt()});
  files.push_back({kContentScoreIconFile, ContentScoreIconArt()});
  return files;
}

ContentBytes ContentObserveFaceArt() {
  // Frame cells: plain, pressed, held, hover; a clear middle shows the tint below.
  static constexpr uint32_t kRims[4] = {0xFF8A96A6u, 0xFFF0D050u, 0xFF5A6470u, 0xFFE4ECF4u};
  return ContentPartTexture(PIXEL_ARGB8888, 128, 64, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const uint32_t cell = (y / 32) * 4 + x / 32;
    const int32_t cx = int32_t(x % 32), cy = int32_t(y % 32);
    if (cell < 4) {
      const bool rim = cx < 3 || cy < 3 || cx > 28 || cy > 28;
      return rim ? kRims[cell] : 0;
    }
    if (cell > 5) return 0;
    // The observe button: a dark round face with a light eye, darker while held.
    const int32_t dx = cx * 2 - 31, dy = cy * 2 - 31, d2 = dx * dx + dy * dy;
    if (d2 > 30 * 30) return 0;
    if (d2 > 27 * 27) return 0xFFC8D0DCu;
    const int32_t ex = dx, ey = dy * 2;  // the eye: an ellipse twice as wide as high
    if (ex * ex + ey * ey < 8 * 8) return 0xFF202838u;
    if (ex * ex + ey * ey < 20 * 20) return 0xFFF0F4F8u;
    return cell == 5 ? 0xFF1E3048u : 0xFF30486Au;
  });
}

ContentBytes ContentScoreIconArt() {
  // Eighteen emblems of 52 x 52 (nine a row) in one red with a light rim, on
  // a clear cell: a disc, a diamond or a square by the index; the rows tint them.
  return ContentPartTexture(PIXEL_ARGB8888, 512, 128, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    if (x >= 9 * 52 || y >= 2 * 52) return 0;
    const uint32_t cell = (y / 52) * 9 + x / 52;
    const int32_t dx = std::abs(int32_t(x % 52) * 2 - 51), dy = std::abs(int32_t(y % 52) * 2 - 51);
    int32_t d = 0;
    switch (cell % 3) {
      case 0: d = int32_t(std::sqrt(float(dx * dx + dy * dy))); break;
      case 1: d = (dx + dy) * 7 / 10; break;
      default: d = std::max(dx, dy); break;
    }
    if (d > 40) return 0;
    return d > 34 ? 0xFFF4E8E0u : 0xFFC83C3Cu;
  });
}

ContentBytes ContentHudDotArt(bool markers) {
  static constexpr uint32_t kStates[4] = {0xFFE04848u, 0xFF4878E8u, 0xFF48C060u, 0xFFF0B030u};
  static constexpr uint32_t kMarkers[3] = {0xFFF0D040u, 0xFFC8CCD4u, 0xFFC08048u};
  return ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, [markers](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const uint32_t cell = (y / 16) * 2 + x / 16;
    if (cell >= (markers ? 3u : 4u)) return 0;
    // Distance from the cell's centre (7.5, 7.5), in half texels.
    const int32_t dx = int32_t(x % 16) * 2 - 15, dy = int32_t(y % 16) * 2 - 15;
    const int32_t d2 = dx * dx + dy * dy;
    if (d2 > 12 * 12) return 0;
    if (markers && d2 > 9 * 9) return 0xFFFFFFFFu;
    return markers ? kMarkers[cell] : kStates[cell];
  });
}

ContentBytes ContentMapArrowArt() {
  return ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    // The tip at row 2, the base at row 27, notched up to row 20 in the middle.
    const int32_t dx = std::abs(int32_t(x) * 2 - 31), row = int32_t(y);
    if (row < 2 || row > 27) return 0;
    const int32_t half = (row - 2) * 24 / 25;  // half width in half texels at this row
    if (dx > half) return 0;
    if (row > 20 && dx < (row - 20) * 24 / 7) return 0;
    if (dx > half - 4 || row > 25) return 0xFF302010u;
    return 0xFFF0C040u;
  });
}

ContentBytes ContentMapFlagsArt() {
  return ContentPartTexture(PIXEL_ARGB8888, 128, 64, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    static const uint32_t kPennants[4] = {0xFFF0D020u, 0xFF3090FFu, 0xFF40D040u, 0xFFE040D0u};
    const int32_t cx = int32_t(x % 32), cy = int32_t(y % 32);
    const int32_t rx = cx - 16, ry = cy - 16, r2 = rx * rx + ry * ry;
    if (y >= 32 && r2 <= 15 * 15 && r2 >= 13 * 13) return 0xFFFFFFFFu;  // the ring near a member
    if (cx >= 8 && cx <= 10 && cy >= 4 && cy <= 28) return 0xFF202020u;  // the pole
    // The pennant: a triangle from the pole's top, pointing right.
    if (cx > 10 && cy >= 4 && cy <= 18 && cx - 10 <= 2 * (7 - std::abs(cy - 11)) + 2) return kPennants[x / 32];
    return 0;
  });
}

std::vector<ContentUiFile> ContentMapPartyArt() {
  // Distance of texel (x, y) of a cell of `side` from its centre.
  const auto r = [](uint32_t x, uint32_t y, uint32_t side) {
    const float dx = float(x % side) + 0.5f - float(side) / 2, dy = float(y % side) + 0.5f - float(side) / 2;
    return std::sqrt(dx * dx + dy * dy);
  };
  std::vector<ContentUiFile> files;
  files.push_back({kContentMapMemberIconFile, ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, [r](uint32_t x, uint32_t y, uint32_t) {
                     const float d = r(x, y, 32);
                     if (d > 11) return 0u;
                     return d > 9 ? 0xFF202020u : (d < 4 ? 0xFFFFFFFFu : 0xFFD8E0F0u);
                   })});
  files.push_back({kContentMapFollowFile, ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, [r](uint32_t x, uint32_t y, uint32_t) {
                     const float d = r(x, y, 32);
                     return d > 12 && d < 15 ? 0xFFFFFFFFu : 0u;
                   })});
  files.push_back({kContentMapDotsFile, ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [r](uint32_t x, uint32_t y, uint32_t) {
                     if (y >= 31) return 0u;
                     const float dx = std::fabs(float(x % 32) - 15.5f), dy = std::fabs(float(y) - 15.5f);
                     const bool in = x < 32 ? r(x, y, 32) < 12 : dx + dy < 13;
                     return in ? 0xFFFFFFFFu : 0u;
                   })});
  files.push_back({kContentMapRingFile, ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [r](uint32_t x, uint32_t y, uint32_t) {
                     const float d = r(x, y, 32);
                     return d > 12 && d < 15 ? 0xFFFFFFFFu : 0u;
                   })});
  return files;
}

ContentBytes ContentHudStartBarArt() {
  // Four cells of 128 x 27 from the top: plain, lit, held, held and lit. The
  // bar covers rows 3-23 and columns 0-83; a badge marks the end nearest the
  // screen's edge, so the mirrored bar shows it on the right.
  static constexpr uint32_t kBody[4] = {0xFF283850u, 0xFF385070u, 0xFF504020u, 0xFF685830u};
  static constexpr uint32_t kRim[4] = {0xFFA0B0C0u, 0xFFE0F0FFu, 0xFFE0B040u, 0xFFFFE080u};
  return ContentPartTexture(PIXEL_ARGB8888, 128, 128, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const uint32_t cell = y / 27, row = y % 27;
    if (cell >= 4 || row < 3 || row > 23 || x > 83) return 0;
    if (row < 5 || row > 21 || x < 2 || x > 81) return kRim[cell];
    if (x >= 5 && x < 19 && row >= 8 && row <= 18) return 0xFFE04030u;
    return kBody[cell];
  });
}

ContentBytes ContentHudStartIconArt() {
  return ContentPartTexture(PIXEL_ARGB8888, 256, 256, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const uint32_t cell = (y / 24) * 10 + x / 24, u = x % 24, v = y % 24;
    if (x >= 240 || cell >= 72 || u > 20 || v > 20) return 0;
    const uint32_t icon = cell / 4, held = cell & 2, lit = cell & 1;
    // Hues around the wheel from the icon's number; held looks darker.
    const uint32_t r = 60 + (icon * 53) % 150, g = 60 + (icon * 97) % 150, b = 60 + (icon * 31) % 150;
    const uint32_t shade = held ? 2 : 3;
    const uint32_t body = 0xFF000000u | (r * shade / 3) << 16 | (g * shade / 3) << 8 | (b * shade / 3);
    if (u < 2 || v < 2 || u > 18 || v > 18) return lit ? 0xFFFFF0B0u : 0xFF8090A0u;
    // The number in binary, bit 0 at the left: a tall bar for 1, a short one for 0.
    const uint32_t bit = (u - 4) / 3;
    if (u >= 4 && u < 19 && (u - 4) % 3 < 2 && bit < 5) {
      const bool set = (icon >> bit) & 1;
      if (v >= (set ? 5u : 11u) && v < 16) return 0xFFF0F0F0u;
    }
    return body;
  });
}

ContentBytes ContentHudStartListArt() {
  // The list's nine-grid: a dark panel with a light rim and a gold corner at
  // the top left. The top 15 rows are clear: that edge lies over the bar
  // (the list is mirrored to face it), which shows through.
  return ContentPartTexture(PIXEL_ARGB8888, 128, 128, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    if (y < 15) return 0;
    if (x < 3 || y < 18 || x >= 125 || y >= 125) return 0xFFB0B8C8u;
    if (x + (y - 15) < 32) return 0xFFE0B040u;
    return 0xFF182028u;
  });
}

ContentBytes ContentGoldCoinArt() {
  // Two coins of 32 x 32: platinum (pale silver) and gold, each a disc with
  // a darker rim and a light spot at its upper left.
  static constexpr uint32_t kFace[2] = {0xFFD8DCE4u, 0xFFE8B830u}, kRim[2] = {0xFF8A9098u, 0xFF9A6A10u};
  return ContentPartTexture(PIXEL_ARGB8888, 64, 32, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const uint32_t coin = x / 32;
    const int32_t dx = int32_t(x % 32) - 16, dy = int32_t(y) - 16;
    const int32_t d = dx * dx + dy * dy;
    if (d >= 13 * 13) return 0;
    if (d >= 11 * 11) return kRim[coin];
    if ((dx + 5) * (dx + 5) + (dy + 5) * (dy + 5) < 9) return 0xFFFFFFF0u;
    return kFace[coin];
  });
}

ContentBytes ContentCommanderSheet(uint32_t width, uint32_t height) {
  static constexpr uint32_t kHues[4] = {0xFFE04040u, 0xFF40C060u, 0xFF4080E0u, 0xFFE0C040u};
  return ContentPartTexture(PIXEL_ARGB8888, width, height, 1, [width](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const uint32_t cell = (y / 32) * (width / 32) + x / 32, u = x % 32, v = y % 32;
    const uint32_t hue = kHues[(cell / 2) % 4];
    if (u < 3 || u >= 29 || v < 3 || v >= 29) return hue;
    // i + 1 bars, two texels wide and four apart, in the middle rows.
    if (v >= 10 && v < 22 && u >= 8 && (u - 8) % 4 < 2 && (u - 8) / 4 <= cell / 2) return 0xFFF0F0F0u;
    return cell % 2 ? (hue & 0xFF7F7F7Fu) : 0xFF202020u;
  });
}

ContentBytes ContentSwatchFrame(uint32_t width, uint32_t rim) {
  // A nine-grid of 32 x 32: a rim `width` texels wide round a clear body
  // (the selected frame is drawn 4 units outside the swatch, whose clip
  // keeps only the rim's inner part).
  return ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, [width, rim](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    return x < width || y < width || x >= 32 - width || y >= 32 - width ? rim : 0u;
  });
}

ContentBytes ContentDollHighlight() {
  // Drawn over the doll with the doubling multiply (2 x art x screen): the
  // body is the neutral grey that leaves the figure as it is (a clear body
  // multiplied it to black), the rim brightens what lies under it.
  return ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const bool rim = x < 4 || y < 4 || x >= 28 || y >= 28;
    return rim ? 0xFFF8F0C0u : 0xFF808080u;
  });
}

// The score graph's time-label font: the smallest face's records of the
// code points it covers (the sets start at 33).
ContentBytes ContentScoreLabelFont() {
  const ContentUiGlyphSet& set = kContentUiGlyphSets[0];
  uint32_t offset = 0, start = 0;
  for (uint32_t code = 33; code < SCORE_LABEL_FONT_END; ++code) {
    if (code == SCORE_LABEL_FONT_FIRST) start = offset;
    const uint32_t length = FntGlyphCheck(set.records, set.size, offset);
    if (!length) return {};
    offset += length;
  }
  return ContentBytes(set.records + start, set.records + offset);
}

ContentBytes ContentCommanderGlow() {
  return ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const bool ring = (x < 2 || x >= 30 || y < 2 || y >= 30);
    return ring ? 0xC0FFFFE0u : 0u;
  });
}

// ---- The character doll ----

std::vector<ContentUiFile> ContentDollArt() {
  std::vector<ContentUiFile> files;
  files.push_back({kContentDollBackdropFileA,
                   ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
                     // Three soft bands across, brightest in the middle of each.
                     const uint32_t band = (x * 3 / 2 + y / 4) % 32;
                     const uint32_t lift = band < 16 ? band : 31 - band;
                     const uint32_t v = 150 + lift * 6;
                     return 0xFF000000u | v << 16 | v << 8 | v;
                   })});
  files.push_back({kContentDollBackdropFileB,
                   ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
                     // Round patches on a 32-texel grid, lighter towards their middles.
                     const int32_t dx = int32_t(x % 32) - 16, dy = int32_t(y % 32) - 16;
                     const int32_t d2 = dx * dx + dy * dy;
                     const uint32_t v = d2 < 144 ? 255 - uint32_t(d2) / 2 : 180;
                     return 0xFF000000u | v << 16 | v << 8 | v;
                   })});
  files.push_back({kContentDollCursorFile,
                   ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
                     const int32_t dx = int32_t(x) - 16, dy = int32_t(y) - 16;
                     const int32_t d2 = dx * dx + dy * dy;
                     const bool ring = d2 >= 81 && d2 <= 121 && (dy < -3 || dy > 3);
                     // Arrow heads at the ring's left and right ends.
                     const int32_t ax = dx < 0 ? -dx : dx;
                     const bool head = ax >= 7 && ax <= 13 && (dy < 0 ? -dy : dy) <= 13 - ax && dy >= -1;
                     if (ring || head) return 0xFFFFFFFFu;
                     return d2 >= 64 && d2 <= 144 ? 0xFF202020u : 0u;
                   })});
  return files;
}
