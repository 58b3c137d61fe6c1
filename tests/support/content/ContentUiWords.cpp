// The words of the demo content: the English text of every text id that
// make run's screens and windows show, saying what it is. A screen or window
// that comes to show a text adds its id under its own heading here (and to
// the ids the string files hold: ContentUiStringIds.cpp for the UI's,
// ContentGameUi.cpp for the game UI's). Parameters as the code fills them:
// %num1% for number parameter 1, %str1% and %str2% for text parameters 7 and
// 8 (or nested strings 10 and 11).
#include "support/content/ContentUi.h"

#include <unordered_map>
#include <vector>

namespace {

struct ContentUiWordRow {
  uint32_t id;
  const char16_t* text;
};

const ContentUiWordRow kContentUiWords[] = {
    // Buttons many dialogs share: the info dialog's, the cancel of a network
    // wait, the confirmation's yes and no, back and next.
    {23, u"OK"},
    {24, u"Cancel"},
    {25, u"Yes"},
    {26, u"No"},
    {27, u"Back"},
    {28, u"Next"},
    // The login screen: the login dialog and its credential page, the sign-in
    // domains, the options button and the support link.
    {171, u"E-mail"},
    {172, u"Password"},
    {173, u"Log in"},
    {174, u"Create an account"},
    {177, u"Forgot your password?"},
    {82770, u"Network check"},
    {47364, u"Sign-in domain"},
    {47368, u"Domain two"},
    {47369, u"Standard"},
    {47759, u"Domain three"},
    {89049, u"Character (optional)"},
    {89050, u"Plays this character right after signing in."},
    {89051, u"Remember my e-mail"},
    {89218, u"Sign in"},
    {1276, u"\"%str1%\" is not an e-mail address an account can have."},
    {1345, u"Options"},
    {59044, u"Support"},
    // The news view: its title, the seasonal announcements (header, body) and
    // the weekly rotations' entries.
    {33250, u"News"},
    {99835, u"New year festival"},
    {99836, u"Lanterns and fireworks fill the towns for two weeks."},
    {99837, u"Spring fair"},
    {99838, u"Stalls and games in every town square."},
    {99839, u"A day of jokes"},
    {99840, u"Nothing is quite what it seems today."},
    {99841, u"Egg hunt"},
    {99842, u"Painted eggs are hidden across the land."},
    {99843, u"Kite festival"},
    {99844, u"Kites of every colour over the hills."},
    {99845, u"Midsummer"},
    {99846, u"The longest days bring games and bonfires."},
    {99847, u"Summer games"},
    {99848, u"Races and contests by the sea."},
    {99849, u"Harvest moon"},
    {99850, u"Feasts in every town."},
    {99851, u"Harbour week"},
    {99852, u"Ships in the harbour, trouble on the docks."},
    {99853, u"Autumn"},
    {99854, u"The leaves turn and the markets fill."},
    {99855, u"Night of masks"},
    {99856, u"Masks, lanterns and ghost stories after dark."},
    {99857, u"Thanksgiving"},
    {99858, u"A time for sharing with friends."},
    {99859, u"Winter festival"},
    {99860, u"Snow, gifts and lights until the new year."},
    {100057, u"Weekly event: double rewards"},
    {100058, u"Quests give twice the reward this week."},
    {100059, u"Weekly event: treasure hunt"},
    {100060, u"More chests wait in the wilds this week."},
    {100061, u"Weekly event: arena week"},
    {100062, u"Arena victories count double this week."},
    {100063, u"Weekly event: crafting week"},
    {100064, u"Crafters take less for their work this week."},
    {100065, u"Weekly event: explorers' week"},
    {100066, u"Exploring the wilds gives more experience."},
    {100067, u"Weekly event: guild week"},
    {100068, u"Guild halls host games all week."},
    {100069, u"Bonus week: skill points"},
    {100070, u"Every level-up gives an extra skill point."},
    {100071, u"Bonus week: reputation"},
    {100072, u"Reputation gains are doubled this week."},
    {100073, u"Bonus week: hunting"},
    {100074, u"Monsters drop more loot this week."},
    {100075, u"Bonus week: heroes"},
    {100076, u"Heroes learn faster this week."},
    {100077, u"Bonus week: luck"},
    {100078, u"Lucky finds are more common this week."},
    {100079, u"Bonus week: pets"},
    {100080, u"Pets grow faster this week."},
    {100081, u"Bonus week: bounties"},
    {100082, u"Bounty rewards are doubled this week."},
    {100083, u"Bonus week: salvage"},
    {100084, u"Salvaging keeps more of the materials."},
    {100085, u"Bonus week: travel"},
    {100086, u"Travel between towns costs nothing this week."},
    // Character selection: the title, the buttons, the sort and status
    // choices, the slot count and the selected character's info panel.
    {452, u"Choose a character"},
    {447, u"Create"},
    {448, u"Delete"},
    {449, u"Account"},
    {450, u"Log out"},
    {451, u"Play"},
    {87533, u"Rename"},
    {36213, u"Sort:"},
    {33901, u"My order"},
    {33903, u"By name"},
    {34767, u"PvP first"},
    {71968, u"Away"},
    {71969, u"Busy"},
    {71970, u"Offline"},
    {71971, u"Online"},
    {41843, u"%num2% of %num1% slots used"},
    {455, u"Last seen in %str1%"},
    {456, u"Role-playing character"},
    {457, u"PvP character"},
    {458, u"Level %num1%"},
    {460, u"This character's details cannot be read."},
    {511, u"Guild hall"},
    {767, u"%str1%/%str2%"},
    // The professions' names (ConstGetProfessionNameId), which the info panel
    // and the help guide show.
    {2040, u"No profession"},
    {2041, u"Knight"},
    {2042, u"Hunter"},
    {2043, u"Cleric"},
    {2044, u"Warlock"},
    {2045, u"Trickster"},
    {2046, u"Sorcerer"},
    {2047, u"Rogue"},
    {2048, u"Shaman"},
    {31548, u"Lancer"},
    {31549, u"Bard"},
    // The quit question on Esc: back to the login screen (yes), to character
    // selection, or stay (no).
    {1145, u"Log out and return to the login screen?"},
    {58772, u"Characters"},
    // Names of keys without a character of their own (the key table's plain
    // texts, by key code) and the numbered keys' groups, which key hints show.
    {74000, u"Alt"},
    {74001, u"Ctrl"},
    {74002, u"Shift"},
    {74005, u"Caps Lock"},
    {74009, u"Esc"},
    {74011, u"Num Lock"},
    {74016, u"Print Screen"},
    {74018, u"Backspace"},
    {74019, u"Delete"},
    {74020, u"Enter"},
    {74021, u"Space"},
    {74022, u"Tab"},
    {74023, u"End"},
    {74024, u"Home"},
    {74025, u"Insert"},
    {74026, u"Page Down"},
    {74027, u"Page Up"},
    {74028, u"Down"},
    {74029, u"Left"},
    {74030, u"Right"},
    {74031, u"Up"},
    {74091, u"Num +"},
    {74092, u"Num ."},
    {74093, u"Num /"},
    {74094, u"Num *"},
    {74105, u"Num Enter"},
    {74106, u"Num -"},
    {74114, u"Right Alt"},
    {74115, u"Right Ctrl"},
    {74400, u"F%num1%"},
    {74401, u"Num %num1%"},
    {74402, u"Mouse %num1%"},
    // The HUD: the level bar, the start menu's bar and its entries, by the
    // window each opens.
    {821, u"Level %num1%"},
    {749, u"Start menu"},
    {842, u"Menu"},
    {843, u"All bags"},
    {844, u"Attributes"},
    {35893, u"Skills"},
    {78943, u"Skill deck"},
    {846, u"Quit"},
    {847, u"Friends"},
    {848, u"Guild"},
    {69098, u"Help"},
    {849, u"Inventory"},
    {850, u"World map"},
    {851, u"Mission map"},
    {852, u"Observe"},
    {853, u"Stop observing"},
    {854, u"Options"},
    {855, u"Party"},
    {47732, u"Party search"},
    {856, u"Quest log"},
    {1151, u"Scores"},
    // The help guide (F1): its title, headings, fixed topics, groups, search
    // button, and its mission and profession entries.
    {69097, u"Help"},
    {69096, u"Help topics"},
    {70163, u"About what you are doing"},
    {69093, u"Getting started"},
    {69091, u"Controls"},
    {70158, u"Game basics"},
    {69090, u"Questions and answers"},
    {91435, u"What's new"},
    {69095, u"Quests and missions"},
    {70159, u"Guild"},
    {70160, u"Recent places"},
    {70161, u"Recent skills"},
    {70162, u"Your professions and skills"},
    {70138, u"Search"},
    {70157, u"%str1% (profession)"},
    {70139, u"%str1% (%str2%)"},
    {70140, u"outpost"},
    {70141, u"explorable area"},
    {70142, u"challenge"},
    {70143, u"town"},
    {70144, u"explorable area"},
    {70145, u"mission"},
    {70146, u"arena"},
    {70147, u"dungeon"},
    {70148, u"outpost"},
    {70149, u"explorable area"},
    {70150, u"outpost"},
    {70151, u"explorable area"},
    {70152, u"elite area"},
    {70153, u"guild hall"},
    {70154, u"guild hall grounds"},
    {70155, u"quest area"},
    {71286, u"competitive area"},
    {77604, u"special area"},
    // The options window: its title, its page tabs, and the general page's
    // header, language rows and check boxes (a checked box of the two mouse
    // rows allows what its caption says).
    {1346, u"Options"},
    {38697, u"General"},
    {38700, u"Graphics"},
    {38701, u"Sound"},
    {38699, u"Keys"},
    {38698, u"Windows"},
    {38702, u"General options"},
    {1377, u"Text language"},
    {56291, u"Same as text"},
    {78871, u"Lock the compass to north"},
    {1392, u"Act on a mouse click"},
    {1393, u"Walk on a mouse click"},
    {1394, u"Invert the mouse's vertical look"},
    {73953, u"Show age ratings"},
    {76863, u"Concise skill descriptions"},
    {100269, u"Ignore whispers from non-friends"},
    {100271, u"Time stamps in the chat"},
    {55297, u"Tips on skill effects"},
    {55110, u"Tips on skill hotkeys"},
    {100286, u"Collapse the inventory's bags"},
    {100287, u"Show item rarity"},
    {1476, u"Name plates of other players"},
    {1478, u"Name plates of targets"},
    {73529, u"Choose a target in combat"},
    {73530, u"Choose a target out of combat"},
    {1405, u"Highlight the target"},
    {78225, u"Fade distant target tags"},
    {1415, u"Double-tap a key to run"},
    {55111, u"Keep windows open"},
    {56289, u"Skill names in combat text"},
    // The friends list: its title, a player's name (the status row's own),
    // group headers, rows (a name with its character, the map a friend is
    // in, status notes), the status row, the add edits' hints, the rename
    // dialog and its refusals.
    {1343, u"Friends"},
    {2729, u"%str1%"},
    {486, u"Online"},
    {487, u"Offline"},
    {488, u"Ignored"},
    {59771, u"Marked players"},
    {59772, u"Other players"},
    {489, u"%str1% (%str2%)"},
    {2067, u"%str1%, in %str2%"},
    {495, u"Busy"},
    {496, u"Away"},
    {490, u"My status"},
    {494, u"Online"},
    {491, u"Busy"},
    {492, u"Away"},
    {493, u"Offline"},
    {497, u"Add a friend"},
    {498, u"Ignore a name"},
    {444, u"Cancel"},
    {445, u"Rename"},
    {87531, u"Current name"},
    {87532, u"New name"},
    {715, u"\"%str1%\" holds characters a name cannot have."},
    {1275, u"\"%str1%\" is not a name you may give."},
    // The character action button's pop-up: an action on the named player
    // (445, rename, is the friends list's).
    {443, u"Whisper to %str1%"},
    {439, u"Add %str1% as a friend"},
    {440, u"Remove %str1%"},
    {441, u"Ignore %str1%"},
    {442, u"Stop ignoring %str1%"},
    // The demo map's name (the character info's last place, the help guide's recent places).
    {40066, u"Meadow Crossing"},
    // The money display and money edit: the coins' tips and the word after a plain count.
    {765, u"Gold"},
    {766, u"Platinum"},
    {31685, u"gold"},
    // The chat log line: the time stamp (its colour, then the time) and channel 13's marker.
    {100270, u"<c=%str1%>[%str2%]</c>"},
    {57736, u"[Alliance] "},
    // The bundle button's caption.
    {762, u"Drop bundle"},
    // The mission selection window: its title, the variant label, the random
    // variant and its description, the random mission's description and name,
    // and the confirm button.
    {836, u"Choose a Mission"},
    {837, u"Variant"},
    {838, u"Random"},
    {839, u"A variant is chosen at random when the mission starts."},
    {840, u"One of the missions above, chosen at random."},
    {841, u"Random Mission"},
    {31436, u"Confirm"},
    // The skill tooltip: the hints of a hero's skill (flag 1) and of a hero's
    // disabled skill (flag 2); the upkeep tooltip's second line for a target that
    // is no character and its last line.
    {54515, u"Press %str1% to have your hero use this skill."},
    {56680, u"This skill is disabled. Press %str1% to enable it."},
    {704, u"An object"},
    {1114, u"Kept up with your energy"},
    // What the skill tooltip shows of make run's skills 1-8: their names, the
    // description's form (type, body, attribute line), the types and attributes.
    {10002, u"Quick Strike"},
    {10004, u"Healing Breeze"},
    {10006, u"Flame Arrow"},
    {10008, u"Stone Skin"},
    {10010, u"Frost Bolt"},
    {10012, u"Rally"},
    {10014, u"Shadow Step"},
    {10016, u"Battle Cry"},
    {876, u"%str1%. %str2% %str3%"},
    {878, u"(%str1%)"},
    {34036, u"Skill"},
    {931, u"Spell"},
    {956, u"Attack"},
    {948, u"Stance"},
    {946, u"Enchantment"},
    {950, u"Shout"},
    {936, u"Signet"},
    {940, u"Ritual"},
    {2118, u"Strength"},
    {2124, u"Earth magic"},
    {2134, u"Fire magic"},
    {2160, u"Shadow arts"},
    {2176, u"Leadership"},
    {858, u"%str1%"},  // a statistic's value of the kind-4 byte
    // The effects strips: the heroes 1 and 2 of the windows account, whom the upkeep
    // tooltip names as the player's upkeep's target.
    {64103, u"Kai"},
    {64106, u"Lea"},
};

}  // namespace

std::vector<uint32_t> ContentUiWordIds() {
  std::vector<uint32_t> ids;
  for (const ContentUiWordRow& row : kContentUiWords) ids.push_back(row.id);
  return ids;
}

const char16_t* ContentUiWord(uint32_t id) {
  static const std::unordered_map<uint32_t, const char16_t*> words = [] {
    std::unordered_map<uint32_t, const char16_t*> m;
    for (const ContentUiWordRow& row : kContentUiWords) m.emplace(row.id, row.text);
    return m;
  }();
  const auto it = words.find(id);
  return it == words.end() ? nullptr : it->second;
}
