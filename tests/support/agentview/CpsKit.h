#pragma once
// The composite models' fixture: the agent view's fixture with the mission
// client started (costume switches) and these files in the archive:
//   body       a composite's model: reference point 0 CPS_KIT_BODY_HEIGHT
//              units tall, link points at the four link keys;
//   scaled     the body whose file gives a link scale of CPS_KIT_LINK_SCALE;
//   items      item models (cubes, file flags CPS_KIT_ITEM_FLAGS) whose armour
//              texture (slot 1) is solid grey, with a mask of full
//              alpha, of zero alpha, without a mask, and one without armour;
//   broken     an archive entry that no model can be made from;
//   parts      the composite part set (base and six parts);
//   skinned    a cube drawn through the skin slot, with its skin file.
// Monsters: a class record and an agent of it sent through the protocol
// rig, and monster composites made of them.
// CpsTestComposite is a plain composite that records its slot operations and
// answers a chosen profession.
#include "AgentView/CpsBaseInternal.h"
#include "AgentView/CpsPlayerInternal.h"
#include "support/agentview/AvKit.h"
#include "support/content/ContentModel.h"

#include <memory>
#include <string>
#include <vector>

constexpr uint32_t CPS_KIT_BODY_FILE = 0x3F100;
constexpr uint32_t CPS_KIT_SCALED_FILE = 0x3F101;
constexpr uint32_t CPS_KIT_ITEM_MASKED_FILE = 0x3F102;  // mask of full alpha
constexpr uint32_t CPS_KIT_ITEM_CLEAR_FILE = 0x3F103;   // mask of zero alpha
constexpr uint32_t CPS_KIT_ITEM_PLAIN_FILE = 0x3F104;   // armour without mask
constexpr uint32_t CPS_KIT_ITEM_BARE_FILE = 0x3F105;    // no armour texture
constexpr uint32_t CPS_KIT_BROKEN_FILE = 0x3F106;
constexpr uint32_t CPS_KIT_MISSING_FILE = 0x3F1FF;      // never in the archive
constexpr uint32_t CPS_KIT_PART_BASE_FILE = 0x3F110;    // then the six parts, 0x3F111-0x3F116
constexpr uint32_t CPS_KIT_SKINNED_FILE = 0x3F130;      // draws through the skin slot
constexpr uint32_t CPS_KIT_SKIN_FILE = 0x3F131;
constexpr uint32_t CPS_KIT_SKIN_COLOUR = 0xFFC04020;
constexpr float CPS_KIT_BODY_HEIGHT = 50;
constexpr float CPS_KIT_LINK_SCALE = 1.5f;
constexpr uint32_t CPS_KIT_ITEM_FLAGS = 0x40;

struct ContentCompositeCatalogue;

class CpsTestComposite : public CompositePlain {
 public:
  explicit CpsTestComposite(uint32_t modelFile = CPS_KIT_BODY_FILE, uint32_t geometryFile = 0);
  void SlotChanged(uint32_t slot) override;
  void SlotRecoloured(uint32_t slot) override;
  void SlotCleared(uint32_t slot) override;
  uint32_t Profession() override { return profession; }
  // The slot operations since the last call, as "changed 2", "cleared 0", "recoloured 5".
  std::vector<std::string> TakeCalls();

  uint32_t profession = CPS_PROFESSION_NONE;

 private:
  std::vector<std::string> calls_;
};


class CpsKit : public AvKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An item of the item client: model file (or composite id), look and flags.
  static void Item(uint32_t id, uint32_t file, uint32_t type, uint32_t colour = 0, uint32_t dye = 0,
                   uint32_t flags = 0);
  // Puts the content builder's composite catalogue (its data file and the
  // files it names) into the archive.
  void PutCatalogue();
  void PutCatalogue(const ContentCompositeCatalogue& catalogue);
  // The vertices of a model's geometry, all geosets and levels.
  static uint32_t Vertices(HModel model);
  // The render layer of a model's graphics model.
  static uint32_t Layer(HModel model);
  // Puts a model into the archive in both of its forms.
  void PutModel(const ContentModel& model, uint32_t id);
  // Class n's record (model file, skin file, adjustment word, record flags,
  // composite ids) and a new agent of it; the agent's id.
  uint32_t MonsterAgent(uint32_t n, uint32_t model, uint32_t skin, uint32_t adjust, uint32_t flags = 0,
                        const std::vector<uint32_t>& ids = {});
  // A monster composite of class n for `agent`, destroyed at the end.
  CpsMonster* Monster(uint32_t agent, uint32_t n, const float* position = nullptr, float* scale = nullptr);
  // The texel at (0, 0) of a texture as the back end reads it; 0 without one.
  static uint32_t Texel(HGrTexture texture);
  // The texel at (0, 0) of the armour texture of the model attached at a link
  // position, as the back end reads it; 0 without a model or armour.
  static uint32_t ArmourTexel(const CompositeBase* c, uint32_t position);
  // A texture's top level as the back end reads it (ARGB 8888, row by row), and its size.
  static std::vector<uint32_t> Texels(HGrTexture texture, uint32_t* width = nullptr, uint32_t* height = nullptr);

 private:
  std::vector<std::unique_ptr<CpsMonster>> monsters_;
  uint32_t monsterAgents_ = 0;
};
