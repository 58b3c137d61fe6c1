#include "support/content/ContentUi.h"

#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/LangApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/UiArtApi.h"
#include "Engine/Model/MdlApi.h"
#include "support/content/ContentCompassArt.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentEnv.h"
#include "support/content/ContentEffects.h"
#include "support/content/ContentFigure.h"
#include "support/content/ContentItemPictures.h"
#include "support/content/ContentSkImage.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentUiGlyphs.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentPartTexture.h"
#include "support/content/ContentUiPlainArt.h"
#include "support/content/ContentUiWordRow.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/TextStringFiles.h"
#include "support/gamedata/GameDataFixtures.h"

#include <algorithm>

#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>
#include <utility>

const char* const kContentUiForms[] = {
    "UiRoot",       "UiPregame",  "UiCharSelect", "UiOptions",   "UiCtlGroupHeader", "ActFrLogin",
    "ActDlgLogin",  "ActCtlLogin", "ActDlgAuth",  "ActCrEmail",  "ActCrAddress",     "ActCtlChangeEmail",
    "ActEdContent", "DlgReconnect", "Motd",       "SCREEN",     "ActCreate-Base",   "ActCreate-CreateLogin",
};
const size_t kContentUiFormCount = sizeof kContentUiForms / sizeof kContentUiForms[0];

// The sign-in screen's controls by name: "x,y,width,height,anchors,minWidth,minHeight"
// in design units from the top left (anchors t, l, b, r; none: centred).
struct ContentUiFormKeys {
  const char* form;
  const char* keys;
};
const ContentUiFormKeys kContentUiFormKeys[] = {
    // The login dialog at the left, centred on the height, its form's size
    // (340 x 330) inside the dialog's margins (14 each side, 10 over and 16
    // under); the news at the right, wide enough for its rows (measured 310
    // wide, 20 in from the view's margins of 16): apart on a screen 1024 wide
    // or wider.
    {"ActFrLogin",
     "Login=24,62,368,356,l,0,0\r\nMotd=250,40,380,380,tr,0,0\r\nOptionsBtn=540,446,90,24,br,0,0\r\n"
     "HideUi=10,446,220,24,bl,0,0\r\nBottomBar=0,416,640,64,blr,0,0\r\nRatingKorea=10,10,85,128,tl,0,0\r\n"
     "RatingKoreaReason=100,10,167,128,tl,0,0\r\nRatingKoreaTxt=10,142,257,40,tl,0,0\r\n"
     "ChooseAccount=170,120,300,240,,0,0\r\nMatrixCard=100,60,440,360,,0,0\r\n"
     // The agreement and the validation notice: panels in the middle of the screen.
     "Eula=120,60,400,360,,0,0\r\nValidationError=150,150,340,180,,0,0\r\n"},
    {"ActDlgLogin",
     "DefSize=340,330\r\nCtlLogin=10,10,320,214,tl,0,0\r\nBtnLogin=230,234,100,26,tl,0,0\r\n"
     "BtnCreate=30,234,180,20,tl,0,0\r\nBtnForgot=30,256,180,20,tl,0,0\r\nBtnNetDiag=30,278,180,20,tl,0,0\r\n"
     "UrlSupport=30,300,180,20,tl,0,0\r\nTxtTerritory=230,266,100,18,tl,0,0\r\n"
     "DrpTerritory=230,286,100,22,tl,0,0\r\n"},
    {"ActCtlLogin",
     "DefSize=320,214\r\nTxtAccount=0,0,320,18,tl,0,0\r\nEditAccount=0,20,320,24,tl,0,0\r\n"
     "TxtPassword=0,50,320,18,tl,0,0\r\nEditPassword=0,70,320,24,tl,0,0\r\nBtnRemember=0,100,320,20,tl,0,0\r\n"
     "TxtSecurityTitle=0,126,320,18,tl,0,0\r\nTxtSecurityDesc=0,146,320,36,tl,0,0\r\n"
     "EditSecurity=0,186,160,24,tl,0,0\r\n"},
    {"ActEdContent",
     "DefSize=560,380\r\nTextMajor=10,10,540,20,tlr,0,0\r\nListMajor=10,34,540,150,tlr,0,0\r\n"
     "TextMinor=10,190,540,20,tlr,0,0\r\nListMinor=10,214,540,156,tlbr,0,0\r\n"},
    // The news view inside its margins: its title on top, the list of news under it.
    {"Motd", "DefSize=348,348\r\nAnnounce=0,0,348,20,tlr,0,0\r\nList=0,24,348,324,tlbr,0,0\r\n"},
    // The program's root fills the screen and the Game frame fills the root.
    {"SCREEN", "Root=0,0,640,480,tlbr,0,0\r\n"},
    // The options window, without a stored place, at its own size: centred
    // across, a little below the middle, clear of the corners of the HUD.
    {"UiRoot",
     "Game=0,0,640,480,tlbr,0,0\r\nBtnMin=571,2,21,21,tr,0,0\r\nBtnRestore=594,2,21,21,tr,0,0\r\nBtnExit=617,2,21,21,tr,0,0\r\n"
     "RatingKorea=10,10,256,128,tl,0,0\r\nOptions=320,355,0,0,,0,0\r\n"},
    // The pre-game scene stands the selected character in the middle of the
    // screen, from under the header strip to above the bottom buttons: the
    // cards and the title at the top left, the offer and the character's
    // restriction at the top right, clear of it on a screen 1024 wide or wider.
    {"UiCharSelect",
     "DefSize=640,480\r\nTitle=20,70,300,24,tl,0,0\r\nTxtAcctRestrict=20,70,340,40,tl,0,0\r\n"
     "Selector=20,96,330,150,tl,0,0\r\nInfo=20,300,220,110,bl,0,0\r\nTxtCharRestrict=430,170,190,60,tr,0,0\r\n"
     "Purchase=430,96,190,60,tr,0,0\r\nSort=420,300,200,26,br,0,0\r\nStatusOverride=460,332,160,24,br,0,0\r\n"
     "SlotCount=420,362,200,20,br,0,0\r\nLogout=20,446,100,26,bl,0,0\r\nEditAcct=126,446,120,26,bl,0,0\r\n"
     "CharRename=252,446,110,26,b,0,0\r\nCharDelete=368,446,100,26,br,0,0\r\n"
     "CharCreate=474,414,146,26,br,0,0\r\nCharCreateNoChar=474,414,146,26,br,0,0\r\n"
     "Play=474,446,146,26,br,0,0\r\nPlayNoChar=474,446,146,26,br,0,0\r\n"},
    // The reconnect offer: the icon at the top left with the countdown under
    // it, the message beside the icon, yes and no at the bottom right; the
    // message takes what a larger dialog gives.
    {"DlgReconnect",
     "DefSize=300,120\r\nImgIcon=10,10,64,64,tl,0,0\r\nTxtMessage=84,10,206,70,tlbr,0,0\r\n"
     "TxtTimer=10,86,64,24,bl,0,0\r\nBtnYes=84,86,100,24,br,0,0\r\nBtnNo=190,86,100,24,br,0,0\r\n"},
    // A section header is one line: the toggle, then the caption.
    {"UiCtlGroupHeader", "DefSize=200,20\r\nCheckOpen=0,1,18,18,tl,0,0\r\nTxtName=22,0,178,20,tlr,0,0\r\n"},
};

ContentBytes ContentUiFormFile() {
  std::string text;
  for (size_t i = 0; i < kContentUiFormCount; ++i) {
    const char* keys = nullptr;
    for (const ContentUiFormKeys& k : kContentUiFormKeys)
      if (std::strcmp(k.form, kContentUiForms[i]) == 0) keys = k.keys;
    if (keys && std::strncmp(keys, "DefSize=", 8) == 0) {
      text += std::string("[") + kContentUiForms[i] + "]\r\n" + keys;
      continue;
    }
    // Positions of our own: each form 640 x 480 with its body inset by 16.
    text += std::string("[") + kContentUiForms[i] + "]\r\nDefSize=640,480\r\nBody=16,16,608,448,15,0,0\r\n";
    if (keys) text += keys;
  }
  // The game UI's forms share the file.
  text += ContentGameUiFormText();
  ContentBytes bytes = {0xFF, 0xFE};  // UTF-16 with its byte-order mark, as profiles are kept
  for (char c : text) bytes.push_back(uint8_t(c)), bytes.push_back(0);
  return bytes;
}

namespace {
void ContentUiPut32(ContentBytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void ContentUiPut16(ContentBytes* out, uint16_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
}  // namespace

ContentBytes ContentUiWave(uint32_t milliseconds, uint32_t seed) {
  const uint32_t rate = 22050, samples = rate * milliseconds / 1000;
  const char* riff = "RIFF";
  ContentBytes out(riff, riff + 4);
  ContentUiPut32(&out, 36 + samples * 2);
  const char* wave = "WAVEfmt ";
  out.insert(out.end(), wave, wave + 8);
  ContentUiPut32(&out, 16);
  ContentUiPut16(&out, 1);  // PCM
  ContentUiPut16(&out, 1);  // mono
  ContentUiPut32(&out, rate);
  ContentUiPut32(&out, rate * 2);
  ContentUiPut16(&out, 2);
  ContentUiPut16(&out, 16);
  const char* data = "data";
  out.insert(out.end(), data, data + 4);
  ContentUiPut32(&out, samples * 2);
  const double pitch = 220.0 * (1 + seed % 4);
  for (uint32_t i = 0; i < samples; ++i)
    ContentUiPut16(&out, uint16_t(int16_t(4000 * std::sin(2 * 3.14159265358979 * pitch * i / rate))));
  return out;
}

ContentModel ContentUiStageModel() {
  ContentModel m = ContentModelCube();
  wchar name[FILE_NAME_CHARS];
  FileIdToName(UI_ART_PANEL, name);
  m.textureNames = {std::u16string(name)};
  return m;
}

ContentModel ContentUiPlainStageModel(uint32_t fileId) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(UI_ART_PANEL, name);
  if (fileId == UI_ART_STAGE_PEDESTAL) {
    const ContentFigurePiece plinth{{-18, -18, 0}, {18, 18, 3}, 1, 24, 0.94f};
    return ContentFigureStill({plinth}, std::u16string(name));
  }
  // Nothing to draw: one triangle of no area, since a model without parts
  // is drawn as the engine's white placeholder.
  ContentModel empty = ContentModelTriangle();
  empty.textureNames = {std::u16string(name)};
  for (ContentVec3& p : empty.geosets[0].positions) p = {0, 0, 0};
  return empty;
}

namespace {
std::vector<ContentUiFile> ContentUiArtFilesMade(ContentUiArtStyle style) {
  std::vector<ContentUiFile> files;
  const ContentBytes model = ContentModelDelivered(ContentUiStageModel()).Bytes();
  const std::vector<std::pair<uint32_t, ContentBytes>> compass = ContentCompassArt();
  for (const UiArtRow& row : kUiArtRows) {
    const auto drawn = std::find_if(compass.begin(), compass.end(), [&](const auto& a) { return a.first == row.fileId; });
    if (drawn != compass.end()) {
      files.push_back({row.fileId, drawn->second});
      continue;
    }
    switch (row.kind) {
      case UI_ART_KIND_FORM: files.push_back({row.fileId, ContentUiFormFile()}); break;
      case UI_ART_KIND_TEXTURE:
      case UI_ART_KIND_CURSOR:
        files.push_back({row.fileId, style == ContentUiArtStyle::kPlain ? ContentUiPlainArt(row)
                                                                        : ContentAtex(row.width, row.height, row.fileId)});
        break;
      case UI_ART_KIND_MODEL:
        files.push_back({row.fileId, style == ContentUiArtStyle::kPlain ? ContentModelDelivered(ContentUiPlainStageModel(row.fileId)).Bytes() : model});
        break;
      case UI_ART_KIND_SOUND: files.push_back({row.fileId, ContentUiWave(200, row.fileId)}); break;
    }
  }
  // The tabard's overlay, multiplied over the emblem: cloth folds across a
  // dark hem.
  files.push_back({kContentTabardOverlayFile,
                   ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
                     if (x < 4 || y < 4 || x >= 60 || y >= 60) return 0xFF404040u;
                     const uint32_t fold = y % 16 < 8 ? y % 16 : 15 - y % 16;
                     const uint32_t v = 200 + fold * 7;
                     return 0xFF000000u | v << 16 | v << 8 | v;
                   })});
  return files;
}
}  // namespace

std::vector<ContentUiFile> ContentUiArtFiles(ContentUiArtStyle style) {
  // The same files every time: made once per process, since most UI tests
  // put them and making them was much of those tests' time under the sanitizers.
  if (style == ContentUiArtStyle::kPlain) {
    static const std::vector<ContentUiFile> kPlainFiles = ContentUiArtFilesMade(style);
    return kPlainFiles;
  }
  static const std::vector<ContentUiFile> kFiles = ContentUiArtFilesMade(style);
  return kFiles;
}

namespace {
ContentBytes ContentUiUtf16(const std::u16string& text, bool byteOrderMark) {
  ContentBytes bytes;
  if (byteOrderMark) bytes = {0xFF, 0xFE};
  for (char16_t c : text) bytes.push_back(uint8_t(c)), bytes.push_back(uint8_t(c >> 8));
  return bytes;
}
std::u16string ContentUiWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
}  // namespace

std::u16string ContentUiCountryName(uint32_t country) {
  const char* code = ConstGetCountryCode(country);
  if (!code) return u"";
  const std::string c = code;
  if (c == "DE") return u"germany";
  if (c == "AD") return u"Andorra";
  if (c == "AO") return u"ANDORRA";
  const std::string lower = {char(c[0] | 0x20), char(c[1] | 0x20)};
  return ContentUiWide(country % 2 ? "LAND " + c : "land " + lower);
}

std::u16string ContentUiStateName(uint32_t state) {
  const char* code = ConstGetStateCode(state);
  if (!code) return u"";
  const std::string c = code;
  if (c == "Ot") return u"Other";
  return ContentUiWide("State " + c);
}

std::u16string ContentUiStoreItemName(uint32_t item) {
  static const char* const kKinds[20] = {
      "Storage Pane", "Character Slot", "Festival Costume", "Hero Pack",   "Skill Pack",
      "Bag Upgrade",  "Mountain Pet",   "Emote Pack",       "Name Change", "Makeover",
      "Armour Set",   "Weapon Set",     "Key Bundle",       "Dye Set",     "Tonic Pack",
      "Map Pack",     "Music Box",      "Guild Banner",     "Travel Pass", "Gift Box"};
  std::string name = kKinds[item % 20];
  if (item >= 20) name += " " + std::to_string(item / 20 + 1);
  return ContentUiWide(name);
}

namespace {
// The store items that list skills (27-29 and 49-53).
bool ContentUiIsSkillItem(uint32_t item) { return (item >= 27 && item <= 29) || (item >= 49 && item <= 53); }
}  // namespace

std::u16string ContentUiSkillName(uint32_t skill) {
  static const char* const kQualities[24] = {"Swift",   "Iron",    "Burning", "Silent", "Frozen", "Radiant",
                                             "Savage",  "Hidden",  "Mending", "Thunder", "Shadow", "Golden",
                                             "Wild",    "Stone",   "Storm",   "Ember",  "Crystal", "Hollow",
                                             "Bright",  "Grim",    "Gentle",  "Rising", "Falling", "Ancient"};
  static const char* const kKinds[24] = {"Strike", "Ward",  "Shout",  "Arrow", "Hex",   "Blessing", "Blade", "Echo",
                                         "Spirit", "Signet", "Stance", "Charm", "Flame", "Shield",   "Step",  "Chant",
                                         "Roar",   "Mark",  "Veil",   "Bolt",  "Touch", "Howl",     "Aegis", "Surge"};
  static const char* const kPlaces[6] = {"", " of Dawn", " of Embers", " of the Deep", " of Thorns", " of the Wind"};
  return ContentUiWide(std::string(kQualities[skill % 24]) + " " + kKinds[skill / 24 % 24] + kPlaces[skill / 576 % 6]);
}

namespace {
// The credit table's text ids (four a row from 98000).
constexpr uint32_t kContentUiCreditTextFirst = 98000, kContentUiCreditTextEnd = 98000 + 4 * CONST_CREDIT_ROWS;
}  // namespace

// The credits' texts, made from the credit table's rows: a chapter's heading
// and its thanks, a department as a subheading, single-column lines and
// two-column pairs of a role and a name ("role;name;role;name"); one row in
// ten has a single two-column token, which shows centred.
std::u16string ContentUiCreditText(uint32_t id) {
  static const std::unordered_map<uint32_t, std::u16string> texts = [] {
    static const char* const kDepartments[9] = {"Design", "Art", "Programming", "Sound", "Writing",
                                               "Testing", "Production", "Support", "Community"};
    static const char* const kRoles[6] = {"Lead", "Senior", "Artist", "Engineer", "Writer", "Tester"};
    static const char* const kFirst[8] = {"Ada", "Bram", "Cora", "Dov", "Edda", "Finn", "Greta", "Hal"};
    static const char* const kLast[8] = {"Ashford", "Brook", "Carrow", "Dunmore", "Ellery", "Fenwick", "Garner",
                                         "Holt"};
    std::unordered_map<uint32_t, std::u16string> m;
    for (uint32_t chapter = 1; chapter <= 5; ++chapter) {
      uint32_t cursor = 0;
      while (const ConstCreditRec* row = CreditsRowNext(chapter, &cursor)) {
        const uint32_t index = cursor - 1;
        const auto name = [&](uint32_t n) {
          return std::string(kFirst[(index + n) % 8]) + " " + kLast[(index * 3 + n) % 8];
        };
        m.emplace(row->heading, ContentUiWide("The makers of chapter " + std::to_string(chapter)));
        m.emplace(row->subheading, ContentUiWide(kDepartments[index % 9]));
        m.emplace(row->single, ContentUiWide(row->heading != 100298 ? "With thanks to everyone who played;and to you"
                                                                    : name(7)));
        std::string pairs;
        for (uint32_t n = 0; n < 2 + index % 3; ++n)
          pairs += std::string(n ? ";" : "") + kRoles[(index + n) % 6] + ";" + name(n);
        m.emplace(row->twoColumn, index % 10 == 7 ? u"And many more" : ContentUiWide(pairs));
      }
    }
    m.erase(100298);
    return m;
  }();
  const auto it = texts.find(id);
  return it == texts.end() ? std::u16string() : it->second;
}

namespace {

// The languages the options window names, each in its own files (0 to 10).
constexpr uint32_t kContentUiNamedLanguages = 11;

// The languages' names by code, each in its own words: the options window's
// language lists decode every language's name in that language's files too,
// so every file carries them. (The party search's second set of names is the
// game windows' to give.)
const char16_t* ContentUiLanguageName(uint32_t id) {
  static const std::unordered_map<uint32_t, const char16_t*> names = [] {
    static const std::pair<uint32_t, const char16_t*> kByCode[] = {
        {0, u"English"},  {1, u"Korean"},   {2, u"French"},   {3, u"German"},
        {4, u"Italian"},  {5, u"Spanish"},  {6, u"Chinese (traditional)"}, {7, u"Chinese (simplified)"},
        {8, u"Japanese"}, {9, u"Polish"},   {10, u"Russian"}, {17, u"Other languages"}};
    std::unordered_map<uint32_t, const char16_t*> m;
    for (const auto& [code, name] : kByCode) m.emplace(LangGetNameTextId(code), name);
    return m;
  }();
  const auto it = names.find(id);
  return it == names.end() ? nullptr : it->second;
}

}  // namespace

namespace {

// The keys page's description of game action 128 + n (text 74500 + n in the
// demo's game data): the action's own name, or for the numbered actions what
// their group does.
std::u16string ContentUiActionDescription(uint32_t id) {
  constexpr uint32_t kFirst = 74500, kCount = 170, kNames = 74128;
  if (id < kFirst || id >= kFirst + kCount) return u"";
  const uint32_t action = 128 + (id - kFirst);
  if (const char16_t* name = ContentUiWord(kNames + (id - kFirst))) return std::u16string(name) + u".";
  struct Group {
    uint32_t first, last;
    const char16_t* text;
  };
  static const Group kGroups[] = {{129, 132, u"Takes up one of the weapon sets."},
                                  {150, 157, u"Targets a member of the party."},
                                  {198, 201, u"Targets a member of the party."},
                                  {164, 171, u"Uses a skill of the skill bar."},
                                  {180, 181, u"Opens one of the bags."},
                                  {229, 293, u"Uses a skill of one of the heroes."}};
  for (const Group& g : kGroups)
    if (action >= g.first && action <= g.last) return g.text;
  return u"";
}

}  // namespace

std::u16string ContentUiStringText(uint32_t language, uint32_t id, ContentUiTexts texts) {
  if (texts == ContentUiTexts::kWords)
    if (const char16_t* name = ContentUiLanguageName(id)) return name;
  // The table's names are consecutive strings.
  const uint32_t country = id - ConstGetCountryName(0);
  if (country < CONST_COUNTRY_COUNT && ConstGetCountryName(country) == id) return ContentUiCountryName(country);
  // The store's billing form lists the states and its payment form the months.
  for (uint32_t state = 0; state < CONST_STATE_COUNT; ++state)
    if (ConstGetStateName(state) == id) return ContentUiStateName(state);
  static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
  for (uint32_t month = 1; month <= 12; ++month)
    if (ConstGetMonthNameId(month, false) == id) return ContentUiWide(kMonths[month - 1]);
  // The store's tiles name its items; the details pane shows their titles
  // and descriptions (an id another window has a word for keeps its word).
  for (uint32_t item = 0; item < CONST_STORE_ITEM_COUNT; ++item) {
    const ConstStoreItemRec* rec = ConstGetStoreItem(item);
    if ((rec->nameId == id || rec->titleId == id) && !ContentUiWord(id)) return ContentUiStoreItemName(item);
    if (rec->descId == id && !ContentUiWord(id))
      return u"<b>" + ContentUiStoreItemName(item) + u"</b>\n" +
             u"Once bought it is unlocked for every character of your account, and stays yours for good." +
             // The details pane counts a skill item's skills into parameters 3 to 5.
             (ContentUiIsSkillItem(item) ? u"\nIt holds %num3% skills: %num5% of its own, %num4% shared." : u"");
  }
  if (id >= kContentUiCreditTextFirst && id < kContentUiCreditTextEnd && !ContentUiWord(id)) {
    std::u16string credit = ContentUiCreditText(id);
    if (!credit.empty()) return credit;
  }
  const uint32_t* end = kContentUiStringIds + kContentUiStringIdCount;
  const bool listed = std::find(kContentUiStringIds, end, id) != end || ContentUiIsShownWord(id);
  // The skills' names (every second id from skill 0's): the store's skill
  // lists show them.
  const uint32_t skill = (id - ConstGetSkill(0)->nameId) / 2;
  if (!listed && !ContentGameUiHasString(id) && skill < CONST_SKILL_COUNT && ConstGetSkill(skill)->nameId == id)
    return ContentUiSkillName(skill);
  if (!listed && !ContentGameUiHasString(id)) return u"";
  if (texts == ContentUiTexts::kWords && language == 0) {
    if (const char16_t* word = ContentUiWord(id)) return word;
    if (std::u16string description = ContentUiActionDescription(id); !description.empty()) return description;
  }
  if (!listed) return ContentUiWide("[" + std::to_string(id) + "]");
  switch (id) {
    case TextIdEmpty: return u"";
    // The gender markers the character info appends to its lines: no characters of their own.
    case kContentUiFemaleMarker: case kContentUiMaleMarker: return u"";
    case TextIdPlaceholder: return u"...";
    case TextIdNumber: return u"%num1%";
    case TextIdLiteral: return u"%str1%";
    // The clock's two forms (ConstFormatClock): minutes and seconds, hours too from one hour.
    case 31895: return u"%str1%:%str2%:%str3%";
    case 31896: return u"%str2%:%str3%";
    case 74408:  // the numbered keys' group texts: eight keys of a numbered group
      return ContentUiWide("Key " + std::to_string(id) + " %num2%-%num1%");
    case 74400: case 74401: case 74402: case 74403: case 74404: case 74405: case 74406: case 74407:
      return ContentUiWide("Key " + std::to_string(id) + " %num1%");
    case 310:  // texts that name the account
    case 334: return ContentUiWide((language == 2 ? "Texte " : "Text ") + std::to_string(id) + " %str1%");
    default: return ContentUiWide((language == 2 ? "Texte " : "Text ") + std::to_string(id));
  }
}

std::vector<ContentUiFile> ContentUiStringFiles(uint32_t language, ContentUiTexts texts) {
  const uint32_t perLanguage = kGdIdsStringFiles.count / TEXT_LANGUAGE_COUNT;
  std::vector<uint32_t> indexes;
  for (size_t i = 0; i < kContentUiStringIdCount; ++i) indexes.push_back(kContentUiStringIds[i] / TEXT_STRINGS_PER_FILE);
  for (uint32_t i = 0; i < CONST_COUNTRY_COUNT; ++i) indexes.push_back(ConstGetCountryName(i) / TEXT_STRINGS_PER_FILE);
  for (uint32_t i = 0; i < CONST_STATE_COUNT; ++i) indexes.push_back(ConstGetStateName(i) / TEXT_STRINGS_PER_FILE);
  for (uint32_t m = 1; m <= 12; ++m) indexes.push_back(ConstGetMonthNameId(m, false) / TEXT_STRINGS_PER_FILE);
  for (uint32_t i = 0; i < LangGetCount(); ++i)
    indexes.push_back(LangGetNameTextId(LangGetOrdered(i)) / TEXT_STRINGS_PER_FILE);
  for (uint32_t i = 0; i < CONST_SKILL_COUNT; ++i) indexes.push_back(ConstGetSkill(i)->nameId / TEXT_STRINGS_PER_FILE);
  for (uint32_t i = 0; i < CONST_STORE_ITEM_COUNT; ++i)
    for (uint32_t text : {ConstGetStoreItem(i)->nameId, ConstGetStoreItem(i)->descId, ConstGetStoreItem(i)->titleId})
      indexes.push_back(text / TEXT_STRINGS_PER_FILE);
  for (size_t i = 0; i < kContentGameUiStringIdCount; ++i)
    indexes.push_back(kContentGameUiStringIds[i] / TEXT_STRINGS_PER_FILE);
  const ContentUiWordRows shown = ContentUiShownWordRows();
  for (size_t i = 0; i < shown.count; ++i) indexes.push_back(shown.rows[i].id / TEXT_STRINGS_PER_FILE);
  for (uint32_t id = kContentUiCreditTextFirst; id < kContentUiCreditTextEnd; id += TEXT_STRINGS_PER_FILE / 4)
    indexes.push_back(id / TEXT_STRINGS_PER_FILE);
  indexes.push_back((kContentUiCreditTextEnd - 1) / TEXT_STRINGS_PER_FILE);
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  std::vector<ContentUiFile> files;
  for (uint32_t index : indexes) {
    std::vector<TextFiles::Bytes> records;
    for (uint32_t k = 0; k < TEXT_STRINGS_PER_FILE; ++k)
      records.push_back(TextFiles::PlainRecord(ContentUiStringText(language, index * TEXT_STRINGS_PER_FILE + k, texts)));
    files.push_back({kGdIdsStringFiles.first + language * perLanguage + index, TextFiles::Join(records)});
  }
  return files;
}

namespace {
// The glyphs made for a face's size and range (0 the basic letters, 1 the
// second range). A size the glyph tool has not seen (the table changed since)
// takes the tallest set that fits its line, else the smallest (the sets are
// sorted by size).
const ContentUiGlyphSet& ContentUiGlyphsFor(uint32_t maxWidth, uint32_t lineHeight, uint32_t range) {
  const ContentUiGlyphSet* sets = range ? kContentUiGlyphSetsLatin : kContentUiGlyphSets;
  const size_t count = range ? kContentUiGlyphSetLatinCount : kContentUiGlyphSetCount;
  const ContentUiGlyphSet* best = &sets[0];
  for (size_t i = 0; i < count; ++i) {
    const ContentUiGlyphSet& s = sets[i];
    if (s.maxWidth == maxWidth && s.lineHeight == lineHeight) return s;
    if (s.maxWidth <= maxWidth && s.lineHeight <= lineHeight && s.lineHeight > best->lineHeight) best = &s;
  }
  return *best;
}
}  // namespace

std::vector<ContentUiFile> ContentUiFontFiles() {
  std::vector<ContentUiFile> files;
  std::vector<uint32_t> ids;
  for (uint32_t font = 0; font < CONST_FONT_COUNT; ++font) {
    const ConstFontRec* row = ConstGetFont(font);
    for (uint32_t range = 0; range < kContentUiFontRanges; ++range) {
      const wchar* name = row->files[range];
      if (!name) continue;
      const ContentUiGlyphSet& glyphs = ContentUiGlyphsFor(row->sizes[0], row->sizes[1], range);
      const uint32_t id = FileNameToId(name);
      if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;  // a face two rows share
      ids.push_back(id);
      files.push_back({id, ContentBytes(glyphs.records, glyphs.records + glyphs.size)});
    }
  }
  return files;
}

ContentBytes ContentUiNewsFile() {
  const std::u16string text =
      u"[Welcome]\r\nexact=LangEnglish\r\nheader=Welcome to the demo\r\ntext=The servers on this machine are up.\r\n"
      u"[Bienvenue]\r\nexact=LangFrench\r\nheader=Bienvenue\r\ntext=Les serveurs sont prets.\r\n"
      u"[Everyone]\r\npartial=LangEnglish LangFrench\r\nheader=Maintenance\r\ntext=No maintenance is planned.\r\n"
      u"[ChatFilter]\r\nheader=never shown\r\n";
  return ContentUiNewsBytes(text);
}

ContentBytes ContentUiNewsBytes(const std::u16string& text) { return ContentUiUtf16(text, true); }

std::vector<ContentUiFile> ContentUiAgreementFiles() {
  std::vector<ContentUiFile> files;
  std::set<uint32_t> made;
  for (uint32_t territory = 0; territory < 7; ++territory)
    for (uint32_t language : kContentUiLanguages) {
      const wchar* name = ConstGetEula(territory)->files[language];
      // Languages and territories share files: each is made once, named after
      // the first (territory, language) that reads it.
      if (!name || !made.insert(FileNameToId(name)).second) continue;
      const std::string text = "Agreement of territory " + std::to_string(territory) + ", language " +
                               std::to_string(language) + ".\r\nPlay fair.\r\n";
      // UTF-16 behind its byte-order mark, as the reader takes it.
      files.push_back({FileNameToId(name), ContentUiUtf16(ContentUiWide(text), true)});
    }
  return files;
}

// For a language the set has no texts of: only the files that hold the
// languages' names, which the options window decodes in each language.
std::vector<ContentUiFile> ContentUiLanguageNameFiles(uint32_t language) {
  const uint32_t perLanguage = kGdIdsStringFiles.count / TEXT_LANGUAGE_COUNT;
  std::set<uint32_t> indexes;
  for (uint32_t i = 0; i < LangGetCount(); ++i)
    indexes.insert(LangGetNameTextId(LangGetOrdered(i)) / TEXT_STRINGS_PER_FILE);
  std::vector<ContentUiFile> files;
  for (uint32_t index : indexes) {
    std::vector<TextFiles::Bytes> records;
    for (uint32_t k = 0; k < TEXT_STRINGS_PER_FILE; ++k) {
      const char16_t* name = ContentUiLanguageName(index * TEXT_STRINGS_PER_FILE + k);
      records.push_back(TextFiles::PlainRecord(name ? name : u""));
    }
    files.push_back({kGdIdsStringFiles.first + language * perLanguage + index, TextFiles::Join(records)});
  }
  return files;
}

std::vector<ContentUiFile> ContentUiFiles(ContentUiArtStyle style, ContentUiTexts texts) {
  std::vector<ContentUiFile> files = ContentUiArtFiles(style);
  for (uint32_t language : kContentUiLanguages)
    for (ContentUiFile& f : ContentUiStringFiles(language, texts)) files.push_back(std::move(f));
  // The options window's language list names every language it offers.
  if (texts == ContentUiTexts::kWords)
    for (uint32_t language = 0; language < kContentUiNamedLanguages; ++language)
      if (std::find(std::begin(kContentUiLanguages), std::end(kContentUiLanguages), language) ==
          std::end(kContentUiLanguages))
        for (ContentUiFile& f : ContentUiLanguageNameFiles(language)) files.push_back(std::move(f));
  for (ContentUiFile& f : ContentUiFontFiles()) files.push_back(std::move(f));
  files.push_back({kContentUiNewsFileId, ContentUiNewsFile()});
  for (ContentUiFile& f : ContentUiAgreementFiles()) files.push_back(std::move(f));
  return files;
}

namespace {
// Made once a process: every test of the screens puts the set in its archive.
std::vector<ContentArchiveStream> ContentUiArchiveStreams(ContentUiTexts texts) {
  std::vector<ContentArchiveStream> streams;
  for (ContentUiFile& f : ContentUiFiles(ContentUiArtStyle::kPatterned, texts)) streams.push_back({f.id, 0, std::move(f.bytes)});
  for (ContentArchiveStream& s : ContentCompositeCatalogueStreams(ContentCompositeCatalogueMake()))
    streams.push_back(std::move(s));
  return streams;
}
}  // namespace

void ContentUiPutArchive(MemArchive* archive, ContentUiTexts texts) {
  // Each form made at its first use.
  if (texts == ContentUiTexts::kIds) {
    static const std::vector<ContentArchiveStream> ids = ContentUiArchiveStreams(ContentUiTexts::kIds);
    for (const ContentArchiveStream& s : ids) archive->Add(s.id, s.stream, s.bytes);
    return;
  }
  static const std::vector<ContentArchiveStream> words = ContentUiArchiveStreams(ContentUiTexts::kWords);
  for (const ContentArchiveStream& s : words) archive->Add(s.id, s.stream, s.bytes);
}

std::vector<ContentUiFile> ContentUiWorldFiles(ContentUiArtStyle style) {
  std::vector<ContentUiFile> ui = ContentUiFiles(style);
  for (ContentUiFile& f : ContentGameUiFiles(style)) {
    auto same = std::find_if(ui.begin(), ui.end(), [&](const ContentUiFile& u) { return u.id == f.id; });
    if (same != ui.end()) *same = std::move(f);
    else ui.push_back(std::move(f));
  }
  return ui;
}

std::vector<ContentUiFile> ContentUiWorldArt() {
  std::vector<ContentUiFile> art = {{CONTENT_SHADOW_BLOB_ID, ContentShadowBlobDds()}};
  for (uint32_t kind = 0; kind < 2; ++kind) art.push_back({CONTENT_SELECT_RING_IDS[kind], ContentSelectRingDds(kind)});
  // The item icons' backgrounds, highlights and digits, and the bags' background, for the inventory windows.
  for (auto& [id, bytes] : ContentGmControlsArt()) art.push_back({id, std::move(bytes)});
  // The model effects a hovered, flashing or glowing agent takes.
  art.push_back({CONTENT_MODEL_EFFECTS_ID, ContentDemoEffectTable()});
  return art;
}

void ContentUiPutWorldArchive(MemArchive* archive, ContentUiArtStyle style) {
  const auto made = [](ContentUiArtStyle artStyle) {
    std::vector<ContentArchiveStream> out;
    for (ContentUiFile& f : ContentUiWorldFiles(artStyle)) out.push_back({f.id, 0, std::move(f.bytes)});
    for (ContentArchiveStream& s : ContentCompositeCatalogueStreams(ContentCompositeCatalogueForWorld()))
      out.push_back(std::move(s));
    for (ContentUiFile& f : ContentUiWorldArt()) out.push_back({f.id, 0, std::move(f.bytes)});
    for (ContentUiFile& f : ContentItemPictureFiles()) out.push_back({f.id, MDL_STREAM_DELIVERED, std::move(f.bytes)});
    return out;
  };
  // Made once per process and style.
  static const std::vector<ContentArchiveStream> kPatterned = made(ContentUiArtStyle::kPatterned);
  if (style == ContentUiArtStyle::kPatterned) {
    for (const ContentArchiveStream& s : kPatterned) archive->Add(s.id, s.stream, s.bytes);
    return;
  }
  static const std::vector<ContentArchiveStream> kPlain = made(ContentUiArtStyle::kPlain);
  for (const ContentArchiveStream& s : kPlain) archive->Add(s.id, s.stream, s.bytes);
}
