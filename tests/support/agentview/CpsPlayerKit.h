#pragma once
// The player composite's fixture: the composite kit with a catalogue of
// chosen parts for profession 1 in two race blocks (race 2 has nothing):
// skeletons, faces and hair (two each per sex), the four body parts, the
// profession's emblem, items of kinds 14-19, one that keeps the hair beneath
// it, refused ones (another profession, development only, an undefined
// component), one with a stand-alone model, one without geometry, one with
// sex 1's only, one whose armour file is missing, one whose armour is dyed
// through a mask, two of kinds past the table (20 and 1,023), the costume
// and headgear pieces that hide the head. Every part texture file is a solid
// colour with its low-resolution file beside it.
#include "AgentView/CpsPlayerInternal.h"
#include "support/agentview/CpsKit.h"

#include <memory>
#include <vector>

constexpr uint32_t CPS_PLAYER_KIT_PROFESSION = 1;
constexpr uint32_t CPS_PLAYER_KIT_SKELETON = CPS_KIT_PART_BASE_FILE;
// The part set's files: 0 head, 1 body, 2 legs, 3 hands, 4 weapon, 5 cape.
constexpr uint32_t CpsPlayerKitPart(uint32_t i) { return CPS_KIT_PART_BASE_FILE + 1 + i; }

// A packed appearance word.
uint32_t CpsPlayerKitAppearance(uint32_t profession, uint32_t race, uint32_t sex, int32_t height = 0,
                                uint32_t face = 0, uint32_t hairStyle = 0, uint32_t hairColour = 0,
                                uint32_t skin = 0);

// The composite ids the catalogue gives its parts.
struct CpsPlayerKitIds {
  uint32_t faces[2][2][2] = {};  // [race][sex][entry]
  uint32_t hair[2][2][2] = {};
  uint32_t body[4] = {};         // kinds 3-6 of race 0
  uint32_t emblem = 0;
  uint32_t item[6] = {};         // kinds 14-19 of the profession
  uint32_t keepsHair = 0;        // kind 17 with 0x4000
  uint32_t otherProfession = 0, development = 0, undefined = 0;
  uint32_t modelled = 0;         // with a stand-alone model (field 10)
  uint32_t bare = 0;             // no geometry at all
  uint32_t sexOneOnly = 0;
  uint32_t waiting = 0;          // its armour file missing, the low-resolution one present
  uint32_t dyed = 0;             // kind 14 with an armour mask of full alpha
  uint32_t pastTable[2] = {};    // kinds 20 and 1,023: items of no component (a damaged catalogue)
  uint32_t hood = 0;             // piece 3 of costume 15
  uint32_t masks[5] = {};        // headgear 10, 12, 13, 16 and 17
};

// Puts the catalogue's data file and part textures into the archive and
// loads the catalogue (with no race blocks when `empty`); the parts' ids.
CpsPlayerKitIds CpsPlayerKitPutCatalogue(MemArchive* archive, bool empty = false);

class CpsPlayerKit : public CpsKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the catalogue (with no race blocks when `empty`).
  void BuildCatalogue(bool empty = false);
  // A player composite, destroyed at the end.
  CICompositePlayer* Make(uint32_t appearance, uint32_t flags = 0, uint32_t lowRes = 0, float* scale = nullptr);
  // Race 0, sex 0 of the profession.
  CICompositePlayer* Player();
  // Parts to look at in place of the part set's: the head a quad facing -y
  // over x -20..20, z -31..-11 showing the whole skin texture, the body one
  // over x -20..20, z -9..31 showing the whole armour texture (materials
  // that wait for their textures), the other parts out of sight.
  void PutPanels();
  // Pictures of the component's box (profession 1, sex 0) in place of the
  // part's solid files, and a round mask for its armour mask when it has
  // one: large enough that painting them takes more than a frame's pixel budget.
  void PutPictures(uint32_t id);
  // Presents a frame on the kit's device: its upkeep runs the pixel work
  // that painting left waiting for the budget.
  void Present();
  // Runs the poll and answers whether the model was rebuilt.
  static bool Rebuilt(CICompositePlayer* p);
  static std::vector<uint32_t> Geometry(CICompositePlayer* p);

  CpsPlayerKitIds ids;

 private:
  std::vector<std::unique_ptr<CICompositePlayer>> players_;
};
