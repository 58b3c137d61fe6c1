#pragma once
// Low-poly figures for the world a person sees (`make run`): a body of boxes,
// each box skinned to a bone of a small skeleton, coloured from a palette
// texture of four swatches, with a stand and a walk cycle under the sequence
// keys the agent view looks up for its standing and walking slots (stance
// 'u'), so that a figure stands and walks as its agent does. Up is -z,
// forward +y, the figure's feet on its origin.
#include "support/content/ContentModel.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ContentFigureKind : uint32_t {
  kPerson,  // a person: head, arms and legs (Mira, the heroes)
  kGrub,    // a fat segmented grub with feelers
  kWolf,    // a four-legged wolf with a tail
  kImp,     // a small horned imp with a tail
};

// The palette's swatches, ARGB: [0] body, [1] limbs, [2] head, [3] details.
struct ContentFigureColours {
  uint32_t swatch[4];
};

// The sequence keys a figure's stand and walk cycles carry.
uint32_t ContentFigureStandKey();
uint32_t ContentFigureWalkKey();

// A stand-alone figure: one geoset over the texture `texture` (a palette
// file, ContentFigurePalette), bones with pop counts, its reference points
// the figure's radius and height.
ContentModel ContentFigureModel(ContentFigureKind kind, const std::u16string& texture);
// The palette texture (32 x 8, a swatch of 8 x 8 each).
ContentBytes ContentFigurePalette(const ContentFigureColours& colours);

// The player's composite drawn as a person: a base skeleton (the person's
// bones, parents in the bone flags, the stand and walk cycles, link points
// 'HEAD' and 'HAND') and its six parts in the catalogue's order (head, body,
// legs, hands, weapon, cape), each the boxes of its bones over texture name
// 0 in one colour, made for the base (same signatures).
struct ContentFigureComposite {
  ContentModel base;
  std::vector<ContentModel> parts;
};
ContentFigureComposite ContentFigurePersonComposite();
// A piece of armour the person's composite wears, a part made for the same
// base: 0 a helm over the crown (the face bare), 1 a coat over torso and
// hips, 2 covered thighs and shins with the feet, 3 sleeves and gloves over
// the arms, 4 boots over the feet and lower shins. Each lies a little
// outside the person's own boxes it covers, coloured from the palette file
// `texture` (ContentFigurePalette: [0] the set's colour, [1] its trim, [2]
// its dark); the steel set adds a crest, shoulder plates and knee plates.
ContentModel ContentFigurePersonArmour(uint32_t piece, bool steel, const std::u16string& texture);
// The person's emblem: a tabard over the chest and back (over the coat as
// well), on the torso, drawing the composite's texture slot `blit` names (a
// stage's blit field: the slot plus 1), which the team colour fills; the
// file `texture` where the model stands alone.
ContentModel ContentFigurePersonTabard(uint32_t blit, const std::u16string& texture);
// A face or a hair style the person's head wears beside its own boxes, a
// part on the head bone made for the same base: faces 0-5 (0 the plain
// face: eyes, thin brows and a mouth; 1-5 eyes with brows, mouth or beard
// in turn), hair 1-5 (a short crop, long hair, a crest, a bun, a tail and
// fringe); a face carries the head and nose too, as it shows alone in a
// picker. Hair look 0 is the head's own hair and has no part here.
// Coloured from the palette file `texture` (ContentFigurePalette: [0] hair,
// brows and pupils, [1] skin, [2] lips, [3] the whites).
constexpr uint32_t CONTENT_FIGURE_PERSON_LOOKS = 6;
ContentModel ContentFigurePersonFeature(bool hair, uint32_t look, const std::u16string& texture);

// A piece of a still shape (a prop that stands and does not move): within
// the bounds `lo` to `hi` (up is -z, so lo[2] is its top), a box when
// `sides` is 0, else a prism of that many sides whose base is the ellipse
// the bounds' bottom holds and whose top is `top` times as wide (0: a cone,
// 1: straight sides), in one swatch of the palette.
struct ContentFigurePiece {
  ContentVec3 lo, hi;
  uint32_t swatch = 0;
  uint32_t sides = 0;
  float top = 1;
};
// A still model of pieces over the palette file `texture` (ContentFigurePalette):
// one geoset with flat normals, one bone, one sequence, as a sample model has.
ContentModel ContentFigureStill(const std::vector<ContentFigurePiece>& pieces, const std::u16string& texture);
