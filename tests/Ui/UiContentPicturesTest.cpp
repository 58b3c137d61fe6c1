// The demo content's item pictures: each item make run's accounts give, and
// each PvP item and upgrade of the game data, names a picture drawn for its
// kind, and no two pictures look alike; skills side by side differ; the
// store's and the tournament selector's pictures show things of their own.
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentItemPictures.h"
#include "support/content/ContentSkImage.h"
#include "support/content/ContentStore.h"
#include "support/content/ContentUi.h"
#include "support/fakes/MemArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kUiPicturesScripts = "tests/support/loopback/scripts/";

// The head nouns that name each picture's kind: an item's picture is right
// when its name's head noun is one of them.
const std::map<uint32_t, std::set<std::string>>& UiPicturesKinds() {
  static const std::map<uint32_t, std::set<std::string>> kinds = {
      {CONTENT_ITEM_PICTURE_POTION, {"potion", "tonic"}},
      {CONTENT_ITEM_PICTURE_BAG, {"backpack", "bag"}},
      {CONTENT_ITEM_PICTURE_SWORD, {"sword"}},
      {CONTENT_ITEM_PICTURE_DYE, {"dye"}},
      {CONTENT_ITEM_PICTURE_BREAD, {"bread", "loaf"}},
      {CONTENT_ITEM_PICTURE_SHIELD, {"shield", "buckler"}},
      {CONTENT_ITEM_PICTURE_ARROWS, {"arrows"}},
      {CONTENT_ITEM_PICTURE_BOW, {"bow"}},
      {CONTENT_ITEM_PICTURE_ARMOUR, {"helm"}},
      {CONTENT_ITEM_PICTURE_ARMOUR + CONTENT_ITEM_ARMOUR_PIECES + 1, {"tunic", "coat"}},
      {CONTENT_ITEM_PICTURE_CAP, {"cap"}},
      {CONTENT_ITEM_PICTURE_JERKIN, {"jerkin"}},
      {CONTENT_ITEM_PICTURE_IRON, {"iron", "ingot"}},
      {CONTENT_ITEM_PICTURE_CLOTH, {"cloth"}},
      {CONTENT_ITEM_PICTURE_WOOD, {"wood"}},
      {CONTENT_ITEM_PICTURE_SALVAGE_KIT, {"kit"}},
      {CONTENT_ITEM_PICTURE_WHETSTONE, {"whetstone"}},
      {CONTENT_ITEM_PICTURE_HILT, {"hilt", "grip"}},
      {CONTENT_ITEM_PICTURE_SCROLL, {"scroll"}},
      {CONTENT_ITEM_PICTURE_GEM, {"gem"}},
      {CONTENT_ITEM_PICTURE_BLADE, {"blade"}},
      {CONTENT_ITEM_PICTURE_BANNER, {"banner"}},
      {CONTENT_ITEM_PICTURE_BOOK, {"journal", "chart", "album", "map", "tome"}},
      {CONTENT_ITEM_PICTURE_PAGE, {"page"}},
      {CONTENT_ITEM_PICTURE_POUCH, {"pouch"}},
      {CONTENT_ITEM_PICTURE_PELT, {"pelt"}},
      {CONTENT_ITEM_PICTURE_DAGGER, {"dagger"}},
      {CONTENT_ITEM_PICTURE_HERB, {"herb"}},
      {CONTENT_ITEM_PICTURE_RING, {"ring"}},
      {CONTENT_ITEM_PICTURE_LANTERN, {"lantern"}},
      {CONTENT_ITEM_PICTURE_CLOAK, {"cloak"}},
      {CONTENT_ITEM_PICTURE_CHARM, {"charm"}},
      {CONTENT_ITEM_PICTURE_WOOL, {"wool"}},
      {CONTENT_ITEM_PICTURE_THREAD, {"thread"}},
      {CONTENT_ITEM_PICTURE_RUNE, {"rune"}},
      {CONTENT_ITEM_PICTURE_SIGIL, {"sigil"}},
      {CONTENT_ITEM_PICTURE_STAFF, {"stick", "staff"}},
      {CONTENT_ITEM_PICTURE_INSIGNIA, {"insignia"}},
      {CONTENT_ITEM_PICTURE_AXE, {"axe"}},
      {CONTENT_ITEM_PICTURE_SPEAR, {"spear"}},
      {CONTENT_ITEM_PICTURE_FOCUS, {"focus"}},
  };
  return kinds;
}

// "Rune of the wild" -> "rune", "Hunter's charm" -> "charm".
std::string UiPicturesHeadNoun(std::string name) {
  if (const size_t of = name.find(" of "); of != std::string::npos) name.resize(of);
  if (const size_t space = name.rfind(' '); space != std::string::npos) name.erase(0, space + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return name;
}

std::string UiPicturesNarrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += char(*text);
  return out;
}

bool UiPicturesIsPicture(uint32_t file) {
  return file >= CONTENT_ITEM_PICTURE_POTION && file < CONTENT_ITEM_PICTURE_END;
}

// A picture's name for a failure line.
std::string UiPicturesHex(uint32_t file) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", file);
  return text;
}

struct UiPicturesItem {
  std::string where, name;
  uint32_t file;
};

// Every named item the run accounts' scripts give: a 354 (item, file) and
// the 356 (item, name) after it.
std::vector<UiPicturesItem> UiPicturesScriptItems() {
  std::vector<UiPicturesItem> out;
  const std::regex itemLine(R"(^send 354 f1=(\d+) f2=(0x[0-9A-Fa-f]+|\d+))");
  for (const auto& entry : std::filesystem::directory_iterator(kUiPicturesScripts)) {
    const std::string file = entry.path().filename().string();
    if (file != "run.txt" && file.rfind("game-", 0) != 0) continue;
    std::ifstream in(entry.path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::smatch m;
      if (!std::regex_search(lines[i], m, itemLine)) continue;
      const std::regex nameLine("^send 356 f1=" + m[1].str() + R"( .*f4="\\u0108\\u0107(.*?)\\u0001")");
      for (size_t j = i + 1; j < lines.size() && j <= i + 3; ++j) {
        std::smatch n;
        if (!std::regex_search(lines[j], n, nameLine)) continue;
        out.push_back({file + ":" + std::to_string(i + 1), n[1].str(), uint32_t(std::stoul(m[2].str(), nullptr, 0))});
        break;
      }
    }
  }
  return out;
}

TEST(UiContentPicturesTest, EveryItemShownHasAPictureOfItsKind) {
  const auto& kinds = UiPicturesKinds();
  const auto check = [&](const std::string& where, const std::string& name, uint32_t file) {
    const auto kind = kinds.find(file);
    if (kind == kinds.end()) {
      ADD_FAILURE() << where << ": \"" << name << "\" shows " << UiPicturesHex(file) << ", no item picture of a kind";
      return;
    }
    EXPECT_TRUE(kind->second.count(UiPicturesHeadNoun(name)))
        << where << ": \"" << name << "\" shows the picture " << UiPicturesHex(file) << " of another kind";
  };
  const std::vector<UiPicturesItem> items = UiPicturesScriptItems();
  ASSERT_GT(items.size(), 40u) << "the scripts' items were read";
  for (const UiPicturesItem& item : items) check(item.where, item.name, item.file);

  // The PvP equipment window's items that the demo names.
  uint32_t pvp = 0;
  for (uint32_t index = 0; index < IT_PVP_ITEM_COUNT; ++index) {
    const ConstPvpItemRec* rec = ConstGetPvpItem(index);
    const std::string name = UiPicturesNarrow(ContentUiWord(rec->nameId));
    if (!rec->itemId || name.empty()) continue;
    ++pvp;
    check("PvP item " + std::to_string(index), name, rec->itemId);
  }
  EXPECT_GT(pvp, 0u);
}

TEST(UiContentPicturesTest, PvpUpgradesOfOneKindShareAPictureAndNoOther) {
  // An upgrade's kind is the item type it fits (word 2); the upgrades the
  // demo names and offers (not excluded).
  std::map<uint32_t, uint32_t> pictureOfKind, kindOfPicture;
  uint32_t seen = 0;
  for (uint32_t index = 0; index < IT_PVP_ENTRY_COUNT; ++index) {
    const ConstPvpItemEntryRec* rec = ConstGetPvpItemEntry(index);
    if (!rec->words[0] || (rec->flags & 1) || UiPicturesNarrow(ContentUiWord(rec->nameId)).empty()) continue;
    ++seen;
    const uint32_t picture = rec->words[0], kind = rec->words[2];
    EXPECT_TRUE(UiPicturesIsPicture(picture)) << "upgrade " << index << " shows " << UiPicturesHex(picture);
    const auto [p, newKind] = pictureOfKind.emplace(kind, picture);
    EXPECT_EQ(p->second, picture) << "upgrade " << index << ": two pictures for the upgrades fitting type " << kind;
    const auto [k, newPicture] = kindOfPicture.emplace(picture, kind);
    EXPECT_EQ(k->second, kind) << "upgrade " << index << ": " << UiPicturesHex(picture)
                               << " stands for two kinds of upgrade";
  }
  EXPECT_GT(seen, 0u);
}

TEST(UiContentPicturesTest, NoTwoItemPicturesLookAlike) {
  // Each picture's texels on its 64 x 64 grid; two pictures differ in at
  // least a tenth of the texels either draws.
  std::vector<std::vector<uint32_t>> texels;
  for (uint32_t file = CONTENT_ITEM_PICTURE_POTION; file < CONTENT_ITEM_PICTURE_END; ++file) {
    std::vector<uint32_t>& t = texels.emplace_back();
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) t.push_back(ContentItemDrawing(file, float(x) + 0.5f, float(y) + 0.5f));
  }
  for (size_t a = 0; a < texels.size(); ++a) {
    size_t drawn = 0;
    for (uint32_t t : texels[a]) drawn += t != 0;
    EXPECT_GT(drawn, 64u * 64u / 20) << UiPicturesHex(CONTENT_ITEM_PICTURE_POTION + uint32_t(a)) << " is nearly empty";
    for (size_t b = a + 1; b < texels.size(); ++b) {
      size_t differ = 0, either = 0;
      for (size_t i = 0; i < texels[a].size(); ++i) {
        either += texels[a][i] || texels[b][i];
        differ += texels[a][i] != texels[b][i];
      }
      EXPECT_GT(differ * 10, either) << UiPicturesHex(CONTENT_ITEM_PICTURE_POTION + uint32_t(a)) << " and "
                                     << UiPicturesHex(CONTENT_ITEM_PICTURE_POTION + uint32_t(b)) << " look alike";
    }
  }
}

TEST(UiContentPicturesTest, SkillsShownSideBySideHavePicturesOfTheirOwn) {
  // The demo's bar and lists (skills 1-12), and any eight usable skills of
  // one profession in a row, as a template's bar holds them.
  std::vector<std::vector<uint32_t>> rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  for (uint32_t profession = 0; profession <= 10; ++profession) {
    std::vector<uint32_t> usable;
    for (uint32_t id = 1; id < CONST_SKILL_COUNT; ++id) {
      const ConstSkillRec* rec = ConstGetSkill(id);
      if (rec && rec->usable == 1 && rec->profession == profession) usable.push_back(id);
    }
    for (size_t first = 0; first + 8 <= usable.size() && first < 64; ++first)
      rows.emplace_back(usable.begin() + std::ptrdiff_t(first), usable.begin() + std::ptrdiff_t(first + 8));
  }
  std::map<uint32_t, std::vector<uint8_t>> icons;
  const auto icon = [&](uint32_t skill) -> const std::vector<uint8_t>& {
    const uint32_t file = ConstGetSkill(skill)->iconFile;
    auto it = icons.find(file);
    if (it == icons.end()) it = icons.emplace(file, ContentSkImageIcon(file)).first;
    return it->second;
  };
  // Flat art: a ground, its rim and the symbol (the texels after the DDS
  // file's 128-byte header, four bytes each).
  for (uint32_t skill = 1; skill <= 12; ++skill) {
    const std::vector<uint8_t>& bytes = icon(skill);
    ASSERT_EQ(bytes.size(), 128u + 64u * 64u * 4u);
    std::set<uint32_t> colours;
    for (size_t i = 128; i + 4 <= bytes.size(); i += 4)
      colours.insert(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                     uint32_t(bytes[i + 3]) << 24);
    EXPECT_LE(colours.size(), 3u) << "skill " << skill << "'s picture is not flat";
  }
  for (const std::vector<uint32_t>& row : rows)
    for (size_t a = 0; a < row.size(); ++a)
      for (size_t b = a + 1; b < row.size(); ++b)
        EXPECT_NE(icon(row[a]), icon(row[b])) << "skills " << row[a] << " and " << row[b] << " show one picture";
}


// The texels of a one-level ARGB picture of the plain art (after the DDS
// file's 128-byte header, four bytes each).
std::vector<uint32_t> UiPicturesTexels(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> out;
  for (size_t i = 128; i + 4 <= bytes.size(); i += 4)
    out.push_back(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                  uint32_t(bytes[i + 3]) << 24);
  return out;
}

// Where `ink` is drawn, and whether two such masks differ in at least a
// tenth of the texels either draws.
std::vector<bool> UiPicturesMask(const std::vector<uint32_t>& texels, uint32_t ink) {
  std::vector<bool> mask;
  for (uint32_t t : texels) mask.push_back(t == ink);
  return mask;
}
bool UiPicturesMasksDiffer(const std::vector<bool>& a, const std::vector<bool>& b) {
  size_t differ = 0, either = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    either += a[i] || b[i];
    differ += a[i] != b[i];
  }
  return differ * 10 > either;
}

TEST(UiContentPicturesTest, StoreAndTournamentPicturesShowThingsOfTheirOwn) {
  // Store items a shop lists near each other (a page of eight) show things of
  // different shapes, not one card with another number.
  constexpr uint32_t kInk = 0xFFF4ECD8u;
  for (uint32_t shop = 0; shop < 2; ++shop) {
    SCOPED_TRACE(shop);
    const ConstStoreItemRec* const* first = nullptr;
    const ConstStoreItemRec* const* last = nullptr;
    ConstGetStoreShop(shop, &first, &last);
    std::vector<std::pair<uint32_t, std::vector<bool>>> shown;
    for (auto e = first; e && e != last; ++e) {
      if (!(*e)->pictureFiles[0]) continue;
      const std::vector<bool> mask = UiPicturesMask(UiPicturesTexels(ContentStoreTilePicture((*e)->index, 128)), kInk);
      EXPECT_GT(std::count(mask.begin(), mask.end(), true), 128 * 128 / 100) << "item " << (*e)->index << " shows nothing";
      shown.emplace_back((*e)->index, mask);
    }
    ASSERT_GT(shown.size(), 1u);
    for (size_t a = 0; a < shown.size(); ++a)
      for (size_t b = a + 1; b < shown.size() && b < a + 8; ++b)
        EXPECT_TRUE(UiPicturesMasksDiffer(shown[a].second, shown[b].second))
            << "items " << shown[a].first << " and " << shown[b].first << " show one shape";
  }
  // The logo plate carries a crest at each end, not an empty box.
  for (const ContentUiFile& f : ContentStoreFiles()) {
    if (f.id != 134737) continue;
    const std::vector<uint32_t> texels = UiPicturesTexels(f.bytes);
    ASSERT_EQ(texels.size(), 512u * 128u);
    for (uint32_t x0 : {20u, 412u}) {
      std::set<uint32_t> colours;
      for (uint32_t y = 30; y < 100; ++y)
        for (uint32_t x = x0; x < x0 + 80; ++x) colours.insert(texels[y * 512 + x]);
      EXPECT_GE(colours.size(), 4u) << "the logo's end at " << x0 << " is empty";
    }
  }
  // The tournament party list's two view modes: each look of one mode draws
  // the same shape, the two modes different ones.
  const auto& rows = ContentGameUiPlaceholderRows();
  const auto row = std::find_if(rows.begin(), rows.end(), [](const ContentGameUiArtRow& r) { return r.id == 293024; });
  ASSERT_NE(row, rows.end());
  const std::vector<uint32_t> sheet = UiPicturesTexels(ContentGameUiPlainCells(*row));
  ASSERT_EQ(sheet.size(), size_t(row->width) * row->height);
  std::vector<std::vector<bool>> cells(4);
  for (uint32_t cell = 0; cell < 4; ++cell)
    for (uint32_t y = 0; y < 24; ++y)
      for (uint32_t x = 0; x < 24; ++x) {
        // The mark: the light texels over the darker face.
        const uint32_t t = sheet[y * row->width + cell * 24 + x];
        cells[cell].push_back((t >> 24) && (t & 0xFF) > 0xA0 && (t >> 8 & 0xFF) > 0xA0);
      }
  for (uint32_t cell = 0; cell < 4; ++cell)
    EXPECT_GT(std::count(cells[cell].begin(), cells[cell].end(), true), 24 * 24 / 20) << "cell " << cell << " is blank";
  EXPECT_FALSE(UiPicturesMasksDiffer(cells[0], cells[1]));
  EXPECT_FALSE(UiPicturesMasksDiffer(cells[2], cells[3]));
  EXPECT_TRUE(UiPicturesMasksDiffer(cells[0], cells[2]));
  EXPECT_NE(sheet[12 * row->width + 12], sheet[12 * row->width + 36]) << "the lit look is not lit";
}

// A model drawn in the world loads its textures by name: every item model and
// every world catalogue model names files the demo archive holds (the items'
// cubes once named a file of no archive, so a worn or shown item loaded
// nothing and the log told of a missing texture).
TEST(UiContentPicturesTest, EveryWorldModelNamesTexturesTheDemoShips) {
  MemArchive archive;
  ContentUiPutWorldArchive(&archive);
  std::vector<std::pair<std::string, ContentModel>> models;
  for (uint32_t file = CONTENT_ITEM_PICTURE_POTION; file < CONTENT_ITEM_PICTURE_END; ++file)
    models.emplace_back("item picture " + UiPicturesHex(file), ContentItemPictureModel(file));
  for (auto& [id, model] : ContentCompositeCatalogueForWorld().models)
    models.emplace_back("catalogue model " + UiPicturesHex(id), std::move(model));
  for (const auto& [where, model] : models) {
    for (const std::u16string& name : model.textureNames) {
      const uint32_t id = FileNameToId(name.c_str());
      EXPECT_TRUE(id && archive.Has(id, 0)) << where << " names texture '" << UiPicturesNarrow(name.c_str()) << "'";
    }
  }
}

// The world catalogue's models and textures are files of one archive: an
// id given twice leaves only the later file, so a model or a part's picture
// would draw another's.
TEST(UiContentPicturesTest, TheWorldCatalogueGivesEachFileItsOwnId) {
  const ContentCompositeCatalogue c = ContentCompositeCatalogueForWorld();
  std::map<uint32_t, int> uses;
  for (const auto& [id, model] : c.models) ++uses[id];
  for (const auto& [id, bytes] : c.textures) ++uses[id];
  for (const auto& [id, count] : uses) EXPECT_EQ(count, 1) << "file " << UiPicturesHex(id);
}

}  // namespace
