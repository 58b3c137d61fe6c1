#pragma once
// The composite entry points' fixture: the composite kit over the content
// catalogue, its base parts listed for profession 1 too so that players of
// that profession can be made, with pixel work run at once.
#include "AgentView/CpsApi.h"
#include "support/agentview/CpsKit.h"

#include <cstdint>
#include <vector>

constexpr float CPS_API_KIT_POSITION[3] = {0, 0, 0};
// The catalogue's items of kinds 14-19 of profession 1 (from this id on).
constexpr uint32_t CPS_API_KIT_ITEM = 24;

// Interface pictures (PutUiPictures): the colours of the pictures and of the
// default picture; model files with the picture alone and with a mask of
// full alpha on its left half (the default picture has that mask too).
constexpr uint32_t CPS_API_KIT_PICTURE_COLOUR = 0xFF4080C0;
constexpr uint32_t CPS_API_KIT_DEFAULT_COLOUR = 0xFF20A020;
constexpr uint32_t CPS_API_KIT_PICTURE_ONLY = 0x3F1A0;
constexpr uint32_t CPS_API_KIT_MASKED = 0x3F1A1;

// Profession 1, race 0, sex 0.
uint32_t CpsApiKitAppearance();
// The composites alive.
uint32_t CpsApiKitLiveCount();
// Whether two colours differ by at most 12 in every channel.
bool CpsApiKitNear(uint32_t a, uint32_t b);

class CpsApiKit : public CpsKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  static HCompositePlayer Player(HModel* model = nullptr);
  // Puts the interface pictures (64 x 64, DXT3) into the archive.
  void PutUiPictures();
  // Puts a model file's picture (of the picture colour) and its left-half
  // mask, 64 x 64, in the given formats.
  void PutMaskedPicture(uint32_t file, PixelFormat pictureFormat, PixelFormat maskFormat);
  // A texture's top level once its pending work ran, and its size.
  static std::vector<uint32_t> Read(HGrTexture t, uint32_t* width = nullptr, uint32_t* height = nullptr);
  // The texel at (0, 0) of a texture, which the call gives up.
  static uint32_t TakeTexel(HGrTexture t, uint32_t* width = nullptr);
};
