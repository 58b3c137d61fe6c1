// The character creation window's forms (and the play-type choice's before
// it): the step bar across the top, the
// step's title under it, the step's controls in the middle (the doll and the
// appearance pickers at the sides), back and cancel at the bottom left, next
// and create at the bottom right. Design size 1024 x 768.
#include "support/content/ContentCharCreate.h"

#include "support/content/ContentUiPlainArt.h"

#include <cstring>

namespace {

struct ContentCharCreatePlace {
  const char* frame;
  const char* place;
};
const ContentCharCreatePlace kContentCharCreatePlaces[] = {
    {"State", "112,12,800,64,tlr,0,0"},
    {"StateTitle", "312,84,400,30,t,0,0"},
    {"StateCancel", "24,712,150,32,bl,0,0"},
    {"StatePrev", "24,712,150,32,bl,0,0"},
    {"StateNext", "850,712,150,32,br,0,0"},
    {"StateCreate", "850,712,150,32,br,0,0"},
    {"Chapter", "162,130,700,500,,0,0"},
    {"Profession", "112,130,800,500,,0,0"},
    {"Sex", "262,130,500,500,,0,0"},
    {"Appearance", "0,120,1024,580,tlr,0,0"},
    {"BodyScale", "512,0,512,768,tr,0,0"},
    {"ItemColor", "24,130,330,560,tl,0,0"},
    {"Doll", "700,130,300,520,tr,0,0"},
    // The name at the left, clear of the character standing in the middle.
    {"Name", "24,400,320,230,bl,0,0"},
    {"CameraHelp", "744,560,256,130,br,0,0"},
};
// The profession step's own form: the profession's name over its
// description (which the step places itself), the cards filling the step.
const ContentCharCreatePlace kContentCharCreateProfessionPlaces[] = {
    {"Name", "200,24,400,36,t,0,0"},
};
const ContentCharCreatePlace kContentCharCreateHelpPlaces[] = {
    {"ImgHelp", "96,8,64,64,t,0,0"},
    {"TxtHelp", "8,76,240,46,tlr,0,0"},
};
// The play-type choice that leads to creation: its cards in the middle,
// its title above them, Back and Next at the bottom.
const ContentCharCreatePlace kContentCharCreateChoicePlaces[] = {
    {"Title", "312,84,400,30,t,0,0"},
    {"Cards", "62,120,900,560,tlbr,0,0"},
    {"TxtPvmRestrict", "112,640,360,40,b,0,0"},
    {"TxtPvpRestrict", "552,640,360,40,b,0,0"},
    {"Back", "24,712,150,32,bl,0,0"},
    {"Next", "850,712,150,32,br,0,0"},
};
// The armour colours: a label over each piece's picker, the piece's icon
// at the left of a picker, its dyes beside it, the headgear check box at
// the right of the head's.
const ContentCharCreatePlace kContentCharCreateColorGroupPlaces[] = {
    {"HeadLabel", "0,0,200,22,tl,0,0"},   {"Head", "0,24,330,84,tl,0,0"},
    {"TorsoLabel", "0,112,200,22,tl,0,0"}, {"Torso", "0,136,330,84,tl,0,0"},
    {"LegsLabel", "0,224,200,22,tl,0,0"},  {"Legs", "0,248,330,84,tl,0,0"},
    {"HandsLabel", "0,336,200,22,tl,0,0"}, {"Hands", "0,360,330,84,tl,0,0"},
    {"FeetLabel", "0,448,200,22,tl,0,0"},  {"Feet", "0,472,330,84,tl,0,0"},
};
const ContentCharCreatePlace kContentCharCreateColorPickPlaces[] = {
    {"ItemIcon", "4,10,64,64,tl,0,0"},
    {"Colors", "72,6,128,72,tl,0,0"},
    {"ShowHead", "206,28,124,26,tl,0,0"},
};
const char* const kContentCharCreateColorPickForms[] = {
    "CharCreate-ItemColorPick", "CharCreate-ItemColorPickHead", "CharCreate-ItemColorNoHelmColor"};
// The doll's own form: the download indicator (its words, then the
// pieces' icons) along the bottom of the doll's area.
const ContentCharCreatePlace kContentCharCreateDollPlaces[] = {
    {"Download", "8,484,292,28,bl,0,0"},
};
const char* const kContentCharCreateSteps[] = {
    "CharCreate-StateChapterSelection", "CharCreate-StateProfession", "CharCreate-StateSex",
    "CharCreate-StateAppearance",       "CharCreate-StateBody",       "CharCreate-StateName",
};

}  // namespace

const std::vector<ContentGameUiForm>& ContentCharCreateForms() {
  static const std::vector<ContentGameUiForm> forms = [] {
    std::vector<ContentGameUiForm> out;
    std::vector<const char*> frames;
    for (const ContentCharCreatePlace& p : kContentCharCreatePlaces) frames.push_back(p.frame);
    for (const char* step : kContentCharCreateSteps) out.push_back({step, 1024, 768, frames});
    out.push_back({"CharCreate-CameraHelp", 256, 130, {"ImgHelp", "TxtHelp"}});
    out.push_back({"CharCreate-Profession", 800, 500, {"Name"}});
    std::vector<const char*> group, pick;
    for (const ContentCharCreatePlace& p : kContentCharCreateColorGroupPlaces) group.push_back(p.frame);
    for (const ContentCharCreatePlace& p : kContentCharCreateColorPickPlaces) pick.push_back(p.frame);
    out.push_back({"CharCreate-ItemColorGroup", 330, 560, group});
    out.push_back({"CharCreate-ItemColorGroupNoHelmColor", 330, 560, group});
    for (const char* form : kContentCharCreateColorPickForms) out.push_back({form, 330, 84, pick});
    std::vector<const char*> choice;
    for (const ContentCharCreatePlace& p : kContentCharCreateChoicePlaces) choice.push_back(p.frame);
    out.push_back({"CharCreate-PvpPvm", 1024, 768, choice});
    out.push_back({"CharCreate-Doll", 300, 520, {"Download"}});
    return out;
  }();
  return forms;
}

const char* ContentCharCreatePlaceOf(const std::string& form, const char* frame) {
  const auto find = [frame](const auto& places) -> const char* {
    for (const ContentCharCreatePlace& p : places)
      if (std::strcmp(p.frame, frame) == 0) return p.place;
    return nullptr;
  };
  if (form == "CharCreate-CameraHelp") return find(kContentCharCreateHelpPlaces);
  if (form == "CharCreate-PvpPvm") return find(kContentCharCreateChoicePlaces);
  if (form == "CharCreate-Doll") return find(kContentCharCreateDollPlaces);
  if (form == "CharCreate-Profession") return find(kContentCharCreateProfessionPlaces);
  if (form.rfind("CharCreate-ItemColorGroup", 0) == 0) return find(kContentCharCreateColorGroupPlaces);
  for (const char* pick : kContentCharCreateColorPickForms)
    if (form == pick) return find(kContentCharCreateColorPickPlaces);
  if (form.rfind("CharCreate-State", 0) != 0) return nullptr;
  return find(kContentCharCreatePlaces);
}

std::vector<ContentUiFile> ContentCharCreateArt() {
  constexpr uint32_t kRing = 0xFFC8D8ECu, kTick = 0xFF60D060u, kGold = 0xFFD8B048u, kGoldEdge = 0xFFF8E8A0u;
  // 64 x 64, four 32 x 32 cells: 0 blank, 1 the tick, 2 the ring, 3 blank.
  ContentPlainCanvas sheet(64, 64);
  sheet.Line(40, 16, 46, 24, 3, kTick);
  sheet.Line(46, 24, 57, 8, 3, kTick);
  sheet.Disc(16, 48, 9, kRing, 6);
  // The highlight: its left half a rounded cap, read mirrored for the right.
  ContentPlainCanvas pill(64, 64);
  pill.Fill(16, 1, 64, 63, kGold);
  pill.Disc(16, 32, 15, kGold);
  pill.Fill(16, 1, 64, 3, kGoldEdge);
  pill.Fill(16, 61, 64, 63, kGoldEdge);
  // The camera help: a mouse with its right button lit.
  ContentPlainCanvas mouse(64, 64, 0xFF202830u);
  mouse.Box(20, 10, 44, 54, 0xFF8090A0u, 0xFFE0E8F0u);
  mouse.Fill(33, 11, 43, 28, 0xFFE0B040u);
  mouse.Line(32, 10, 32, 28, 1, 0xFFE0E8F0u);
  std::vector<ContentUiFile> files = {{kContentCharCreateStepSheet, sheet.Texture()},
                                      {kContentCharCreateHighlight, pill.Texture()},
                                      {kContentCharCreateHelpPicture, mouse.Texture()}};
  // The appearance step: the pickers' panel, a cell's frame (its middle a
  // faint tile so an empty cell still shows), the labels' backdrop.
  ContentPlainCanvas panel(128, 128, 0xC0141A22u);
  panel.Frame(1, 1, 127, 127, 0xFFB89850u, 2);
  ContentPlainCanvas cellFrame(64, 64, 0x40304050u);
  cellFrame.Frame(0, 0, 64, 64, 0xFF8898B0u, 2);
  ContentPlainCanvas labelBand(256, 64, 0x00000000u);
  labelBand.Fill(0, 12, 256, 52, 0xB0101418u);
  labelBand.Fill(0, 50, 256, 52, 0xFFB89850u);
  files.push_back({kContentCharCreatePanel, panel.Texture()});
  files.push_back({kContentCharCreateCellFrame, cellFrame.Texture()});
  files.push_back({kContentCharCreateLabelBand, labelBand.Texture()});
  // The height slider: a thin gold edge strip, a dark track ruled across
  // (the rules show its texture swaying), a bracket for the marker.
  ContentPlainCanvas strip(64, 64, 0x00000000u);
  strip.Fill(6, 0, 10, 64, 0x90B89850u);
  ContentPlainCanvas track(64, 64, 0xB0101418u);
  track.Frame(0, 0, 64, 64, 0xFFB89850u, 2);
  for (int32_t y = 4; y < 64; y += 8) track.Line(20, float(y), 44, float(y), 1, 0x80E8D8A0u);
  ContentPlainCanvas bracket(32, 32, 0x00000000u);
  bracket.Fill(0, 0, 3, 32, 0xFFE8C870u);
  bracket.Fill(0, 0, 12, 3, 0xFFE8C870u);
  bracket.Fill(0, 29, 12, 32, 0xFFE8C870u);
  files.push_back({kContentCharCreateScaleStrip, strip.Texture()});
  files.push_back({kContentCharCreateScaleTrack, track.Texture()});
  files.push_back({kContentCharCreateScaleMarker, bracket.Texture()});
  // The download indicator's pieces, 32 x 32 cells four to a row: 2 a
  // tunic, 3 trousers, 4 a helm, 5 a boot, 6 a glove (0, 1 and 7 blank).
  constexpr uint32_t kPiece = 0xFFC8B890u, kPieceEdge = 0xFF6A5A3Au;
  ContentPlainCanvas pieces(128, 64, 0x00000000u);
  pieces.Box(72, 6, 88, 28, kPiece, kPieceEdge);  // the tunic's body and sleeves
  pieces.Triangle(72, 6, 66, 18, 72, 18, kPiece);
  pieces.Triangle(88, 6, 94, 18, 88, 18, kPiece);
  pieces.Box(106, 4, 122, 12, kPiece, kPieceEdge);  // the trousers' waist and legs
  pieces.Box(106, 12, 113, 28, kPiece, kPieceEdge);
  pieces.Box(115, 12, 122, 28, kPiece, kPieceEdge);
  pieces.Disc(16, 50, 11, kPiece);  // the helm with its rim
  pieces.Fill(4, 50, 28, 54, kPieceEdge);
  pieces.Box(42, 36, 50, 54, kPiece, kPieceEdge);  // the boot's shaft and foot
  pieces.Box(42, 52, 60, 60, kPiece, kPieceEdge);
  pieces.Box(72, 44, 86, 60, kPiece, kPieceEdge);  // the glove's palm, fingers and thumb
  for (int32_t f = 0; f < 4; ++f) pieces.Fill(72 + 4 * f, 36, 75 + 4 * f, 44, kPiece);
  pieces.Line(86, 50, 92, 44, 3, kPiece);
  files.push_back({kContentCharCreateDownloadIcons, pieces.Texture()});
  // The cards: a framed face in a colour of its own with its number in the
  // middle (the profession cards' picture fills the part of the texture the
  // card shows).
  const auto card = [](uint32_t w, uint32_t h, uint32_t body, const char* number, uint32_t used) {
    ContentPlainCanvas c(w, h, 0xFF101418u);
    const int32_t uw = int32_t(w * used / 128), uh = int32_t(h * used / 128);
    c.Box(2, 2, uw - 2, uh - 2, body, 0xFFE8D8A0u, 1);
    c.Disc(float(uw) / 2, float(uh) / 2, float(uw) / 4, 0x60000000u);
    const int32_t n = int32_t(std::strlen(number)), width = 24 * n - 4;
    for (int32_t k = 0; k < n; ++k) c.Glyph(number[k], (uw - width) / 2 + 24 * k, uh / 2 - 14, 4, 0xFFF8F0D8u);
    return c.Texture();
  };
  static const char* const kNumbers[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  const uint32_t chapterColours[3] = {0xFF406890u, 0xFF8A5A30u, 0xFF3C7A4Cu};
  for (uint32_t i = 0; i < 3; ++i)
    files.push_back({kContentCharCreateChapterCards[i], card(128, 128, chapterColours[i], kNumbers[i], 128)});
  const uint32_t professionColours[10] = {0xFF7A3030u, 0xFF3A7040u, 0xFF8A8060u, 0xFF503A78u, 0xFF6A3A6Au,
                                          0xFF2E6E78u, 0xFF8A6A2Au, 0xFF40506Au, 0xFF30606Au, 0xFF7A5A3Au};
  for (uint32_t i = 0; i < 10; ++i)
    files.push_back({kContentCharCreateProfessionCards[i],
                     card(128, 128, professionColours[i], kNumbers[i], 115)});
  // The sex step's fixed pictures: a figure against a dusk sky.
  for (uint32_t s = 0; s < 2; ++s) {
    ContentPlainCanvas figure(64, 128, s ? 0xFF2A3450u : 0xFF30283Cu);
    figure.Fill(0, 96, 64, 128, 0xFF28302Au);
    const uint32_t cloth = s ? 0xFF9A5A70u : 0xFF4A6A9Au;
    figure.Disc(32, 30, 9, 0xFFE0C0A0u);
    figure.Triangle(32, 40, s ? 14.0f : 18.0f, 100, s ? 50.0f : 46.0f, 100, cloth);
    figure.Box(26, 40, 38, 70, cloth, cloth);
    files.push_back({kContentCharCreateSexPictures[s], figure.Texture()});
  }
  return files;
}
