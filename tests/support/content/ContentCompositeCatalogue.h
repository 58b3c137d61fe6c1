#pragma once
// A small composite catalogue over the composite part set: the composite data
// file and the archive files its records name. Two race blocks, each with the
// skeletons of kinds 1 and 2 and the four body parts for profession 0 (every
// other profession takes them from its chapter's block); faces and hair for
// both sexes; emblems of kinds 7 and 8 and a profession emblem (kind 9) for
// profession 1; items of kinds 14-19, one of them (kind 14) with header bit
// 0x800 and one (kind 15) with 0x4000; a development-only item (kind 16,
// 0x20000) listed nowhere; each item with a stand-alone model (field 10).
// Every texture t has its low-resolution form at t + 1.
#include "support/content/ContentCompositeData.h"
#include "support/content/ContentFigure.h"
#include "support/content/ContentModel.h"

#include <utility>
#include <vector>

// Archive file ids: the part set's base and six parts (head, body, legs,
// hands, weapon, cape) from CONTENT_CATALOGUE_FILES, textures from
// CONTENT_CATALOGUE_TEXTURES (two ids each), the stand-alone item model.
constexpr uint32_t CONTENT_CATALOGUE_FILES = 0x3E000;
constexpr uint32_t CONTENT_CATALOGUE_TEXTURES = 0x3E100;
constexpr uint32_t CONTENT_CATALOGUE_ITEM_MODEL = 0x3E0FF;
// The textures of a dressed catalogue's models: head, body, legs, hands,
// weapon, cape, then the stand-alone item, one solid colour each
// (kContentCataloguePartColours, ARGB).
constexpr uint32_t CONTENT_CATALOGUE_PART_TEXTURES = 0x3E0F0;
extern const uint32_t kContentCataloguePartColours[7];

// Composite ids of race block r (0 or 1) from CONTENT_CATALOGUE_RACE_IDS x r:
// + 0 skeleton, + 1 alternative skeleton, + 2..+5 body parts of kinds 3-6,
// + 6 face (sex 1), + 7 face (sex 0), + 8 hair (sex 1), + 9 hair (sex 0).
constexpr uint32_t CONTENT_CATALOGUE_RACE_IDS = 10;
constexpr uint32_t CONTENT_CATALOGUE_FIRST_ID = 1;
// Then the emblems (kinds 7, 8, 9), the items of kinds 14-19 and the
// development-only item.
constexpr uint32_t CONTENT_CATALOGUE_EMBLEM = CONTENT_CATALOGUE_FIRST_ID + 2 * CONTENT_CATALOGUE_RACE_IDS;
constexpr uint32_t CONTENT_CATALOGUE_ITEM = CONTENT_CATALOGUE_EMBLEM + 3;  // kinds 14-19 in order
constexpr uint32_t CONTENT_CATALOGUE_DEV_ITEM = CONTENT_CATALOGUE_ITEM + 6;
constexpr uint32_t CONTENT_CATALOGUE_RECORDS = CONTENT_CATALOGUE_DEV_ITEM + 1;  // record 0 included

struct ContentCompositeCatalogue {
  ContentCompositeFile data;
  std::vector<std::pair<uint32_t, ContentModel>> models;
  std::vector<std::pair<uint32_t, ContentBytes>> textures;
};
ContentCompositeCatalogue ContentCompositeCatalogueMake();
// The catalogue with its profession-0 part lists copied for `profession`
// too, so that players of that profession find base parts of their own.
ContentCompositeCatalogue ContentCompositeCatalogueForProfession(uint32_t profession);
// The same for each of `professions` (none twice, none 0).
ContentCompositeCatalogue ContentCompositeCatalogueForProfessions(const std::vector<uint32_t>& professions);
// The catalogue's models as a world shows them: the part strips stood up
// (height along -z) into a figure about 120 units tall and 80 wide on its
// origin, the skeleton still (identity keys) and bounded by the figure (its
// reference points: radius, top, bottom), the item cube 20 units high.
void ContentCompositeCatalogueStandUp(ContentCompositeCatalogue* c);
// Gives each model of the catalogue a texture file of its own colour, for
// part models that name no file of the archive and would draw black.
void ContentCompositeCatalogueDress(ContentCompositeCatalogue* c);
// The catalogue of a world's content (`make run`): base parts for every
// profession 1-10, so that no character is drawn as a substitute, the item
// cube stood up, the player a person (ContentFigurePersonComposite: a head,
// body, legs, arms, a blade and a cape on a skeleton that stands and walks)
// dressed in the part colours; and the figures the run's scripts give the
// other characters (ContentFigure.h), each with its palette.
ContentCompositeCatalogue ContentCompositeCatalogueForWorld();
// The world's race blocks: one for each campaign (the third's lists a copy
// of the second's).
constexpr uint32_t CONTENT_CATALOGUE_WORLD_RACES = 3;
// The starting armour of the world's catalogue, after its other records:
// for each profession 1-10 five items (head, torso, legs, hands, feet, the
// order of CONTENT_ITEM_ARMOUR_PIECES) of the profession, the odd ones' steel
// set, the even ones' leather set. Kinds 17 (in place of the hair: the head
// stays), 15 (the body), 14 (the legs), 16 (the hands) and 18 (beside the
// head, which the boots keep beneath them), each drawing the person's armour
// piece (ContentFigurePersonArmour) for both sexes, its stand-alone model
// (field 10, the icon's file) the piece's item picture.
// A piece draws the composite's armour texture (slot 1), into which its
// record's armour picture and mask (fields 1-2 and 6-7) paint: the set's
// swatches in four stripes across the top 256 x 128 of the piece's
// component's first rectangle, the mask opaque over the set's own colour,
// so that a dye tints the piece's colour and leaves its trim. The
// rectangle's place differs between professions and sexes, so a piece has
// a model for each place (ContentCatalogueArmourModelOf) from
// CONTENT_ARMOUR_MODELS on; the sets' pictures at CONTENT_ARMOUR_PICTURES +
// 2 x set (low resolution + 1), the mask at CONTENT_ARMOUR_MASK (+ 1), the
// palettes (the pieces' own file, where a piece stands alone) at
// CONTENT_ARMOUR_PALETTES + set (set 0 steel, 1 leather).
constexpr uint32_t CONTENT_CATALOGUE_ARMOUR = CONTENT_CATALOGUE_RECORDS;
constexpr uint32_t CONTENT_ARMOUR_MODELS = 0x3E050, CONTENT_ARMOUR_MODEL_IDS = 32;
constexpr uint32_t CONTENT_ARMOUR_PALETTES = 0x3E03A;
constexpr uint32_t CONTENT_ARMOUR_PICTURES = 0x3E070, CONTENT_ARMOUR_MASK = 0x3E074;
// The model a profession's piece (profession 1-10, sex 0-1, piece 0-4) wears.
uint32_t ContentCatalogueArmourModelOf(uint32_t profession, uint32_t sex, uint32_t piece);
// Where a piece's swatch (0-3) lies in the composite's armour texture, as
// texture coordinates, for a profession and sex.
ContentVec2 ContentCatalogueArmourSwatchAt(uint32_t profession, uint32_t sex, uint32_t piece, uint32_t swatch);
constexpr uint32_t ContentCatalogueArmourSet(uint32_t profession) { return (profession - 1) % 2; }
// The colour the dye swatches are painted in before a dye's colour turns
// them (ARGB). A dye turns hues by an angle rather than setting one, so
// whatever a dye tints must start from this hue to come out as the swatch.
constexpr uint32_t kContentDyeSwatchBase = 0xFFD05050u;
// The sets' palettes, as ContentFigurePalette draws them (ARGB): [0] the
// set's colour, [1] its trim, [2] its dark. The set's colour, which a dye
// tints, is of the swatches' hue (a warm steel, a red-brown leather).
extern const ContentFigureColours kContentArmourColours[2];
// The composite id of a profession's piece (profession 1-10, piece 0-4).
constexpr uint32_t ContentCatalogueArmourId(uint32_t profession, uint32_t piece) {
  return CONTENT_CATALOGUE_ARMOUR + 5 * (profession - 1) + piece;
}
// Whether a file belongs to the starting armour (models, not the palettes):
// content that leaves them out of the first download.
constexpr bool ContentCatalogueArmourModel(uint32_t id) {
  return id >= CONTENT_ARMOUR_MODELS && id < CONTENT_ARMOUR_MODELS + CONTENT_ARMOUR_MODEL_IDS;
}

// The person's looks 1-5 (ContentFigurePersonFeature), after the armour's
// records: kind 10, 11, 12, 13 in turn, five looks each, every list of the
// kind holding its look 0 and then these. Their models at CONTENT_LOOK_MODELS
// + 2 x (look - 1) + (1 for hair), the palette at CONTENT_LOOK_PALETTE. The
// faces' look 0 (kinds 10 and 11) draws the plain face, CONTENT_LOOK_PLAIN_FACE,
// so that a figure shows a face from the front.
constexpr uint32_t CONTENT_CATALOGUE_LOOKS = CONTENT_CATALOGUE_ARMOUR + 50;
constexpr uint32_t CONTENT_LOOK_MODELS = 0x3E040, CONTENT_LOOK_PALETTE = 0x3E04A, CONTENT_LOOK_PLAIN_FACE = 0x3E04B;
constexpr uint32_t ContentCatalogueLookModel(bool hair, uint32_t look) {
  return CONTENT_LOOK_MODELS + 2 * (look - 1) + (hair ? 1 : 0);
}
extern const ContentFigureColours kContentLookColours;

// The world's figures: a person (the NPC Mira and the heroes), the grub, the
// wolf and the imp, and their palettes at CONTENT_FIGURE_PALETTES + i.
constexpr uint32_t CONTENT_FIGURE_PERSON = 0x3E0E0, CONTENT_FIGURE_GRUB = 0x3E0E1, CONTENT_FIGURE_WOLF = 0x3E0E2,
                   CONTENT_FIGURE_IMP = 0x3E0E3;
constexpr uint32_t CONTENT_FIGURE_PALETTES = 0x3E0E8;
// What the world's scripts show beside the figures, still models: the
// party's flag and the heroes' flags (the files the agent view's flag markers
// name) over the palettes at CONTENT_MARKER_PALETTES + i, the ring of the
// effect the windows account puts on the player (effect 414's model) and the
// quest-complete display's two models with the sequence it plays, both over
// CONTENT_GLOW_PALETTE.
constexpr uint32_t CONTENT_MARKER_PALETTES = 0x3E0EC, CONTENT_GLOW_PALETTE = 0x3E0E5;
constexpr uint32_t CONTENT_FLAG_MODELS[4] = {254690, 254695, 254696, 254697};
constexpr uint32_t CONTENT_EFFECT_RING = 414;
constexpr uint32_t CONTENT_QUEST_MODELS[2] = {301094, 301107};
constexpr uint32_t CONTENT_QUEST_SEQUENCE = 0x35E6AE29;
// The emblem of the world's players (kind 9 of every race block and
// profession, after the looks' records): a tabard (ContentFigurePersonTabard)
// over the composite's emblem texture, which a team colour fills.
constexpr uint32_t CONTENT_TABARD_MODEL = 0x3E0E4;

// One file of a data archive: its id, stream and bytes.
struct ContentArchiveStream {
  uint32_t id, stream;
  ContentBytes bytes;
};
// The catalogue's archive files: the composite data file, each model in both
// forms a download leaves (the archive holds the delivered one, the model
// module reads the expanded one), and the textures.
std::vector<ContentArchiveStream> ContentCompositeCatalogueStreams(const ContentCompositeCatalogue& c);
