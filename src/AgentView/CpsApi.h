#pragma once
// The composite models: characters, monsters and items whose look is put
// together at run time from the parts of the composite catalogue. Other
// modules reach a composite only through its handle: HCompositePlayer for a
// player's, HComposite for a plain or monster composite; an entry point that
// needs only what every composite has accepts either. Closing the last handle
// destroys the composite. One player composite may be the default player,
// used by the entry points given no handle. Broken contracts (a missing
// handle where one is needed, a slot above 8, an item id of 0, a handle of
// another type) are fatal; missing files never fail a call. Game thread only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlApi.h"

#include <cstdint>

using HCompositePlayer = HandleRec*;
using HComposite = HandleRec*;
constexpr uint32_t CPS_HANDLE_KEY = HandleKey("comp");

struct CompositeRecord;

// The description of a player composite (its appearance and up to five worn
// composite items, from slots 4, 2, 6, 3 and 5).
struct CpsCompositeInfo {
  uint32_t appearance;
  uint32_t count;
  uint32_t ids[5];
  uint32_t dyes[5];
  uint32_t colours[5];  // the colour byte (43 for 0); 0 without a custom dye
};
static_assert(sizeof(CpsCompositeInfo) == 68);

// A guild cape's description: colours, shapes and icon of an emblem.
struct CpsCapeDesc {
  uint32_t backgroundColour;
  uint32_t emblemColour;
  uint32_t iconColour;
  uint32_t shape;    // 0-8
  uint32_t emblem;   // 0-31
  uint32_t icon;     // an icon index
  uint32_t overlay;  // 0 none, 1-13
};
static_assert(sizeof(CpsCapeDesc) == 28);

// ---- Creation and lifetime ---------------------------------------------------------------------
// `model` (may be null) receives a new handle of the composite's model,
// `scale` (may be null) the scale applied to it. Creation flags of a player:
// 1 the alternative skeleton, 2 full model detail, 4 attach item models only
// once their files are loaded.
HCompositePlayer CpsCreatePlayer(uint32_t createFlags, uint32_t lowRes, uint32_t appearance, const float position[3],
                                 HModel* model, float* scale);
// A model file, rebuilt from one geometry file when `geometryFile` is not 0;
// the scale is always 1.
HComposite CpsCreateComposite(uint32_t modelFile, uint32_t geometryFile, const float position[3], HModel* model,
                              float* scale);
HComposite CpsCreateMonster(uint32_t agent, uint32_t classId, const float position[3], HModel* model, float* scale);
// Sets (null: clears) the default player; it holds a reference of its own.
void CpsSetDefaultPlayer(HCompositePlayer player);
// Drops the default player and empties the texture caches.
void CpsReleaseAll();
// CpsReleaseAll, then the catalogue freed.
void CpsShutdown();
// Reads the composite catalogue; 1 on success.
int CpsLoadData();
// 1 after a load of the catalogue that answered 1 (and until it is freed).
int CpsDataIsLoaded();
// Runs the pending work of every composite waiting for some.
void CpsPollComposites();

// ---- Player composites (a null handle: the default player) --------------------------------------
// Puts a composite item (not 0) on the player; a colour byte other than 0
// makes the dye the wearer's own.
void CpsSetItem(HCompositePlayer player, uint32_t compositeId, uint32_t dye, uint32_t colour);
void CpsResetItems(HCompositePlayer player);
// 0 when the new appearance needs a new composite, else 1 with *scale (may be
// null) the model's scale. Without a player it is fatal.
uint32_t CpsUpdateAppearance(HCompositePlayer player, uint32_t appearance, float* scale);
// These four need a handle. Bit c of a mask is component c.
void CpsSetPartMasks(HCompositePlayer player, uint16_t showBase, uint16_t hideBase, uint16_t showItems,
                     uint16_t hideItems);
void CpsSetEmblem(HCompositePlayer player, uint32_t teamColour);  // team colour not 0
void CpsSetEmblemCape(HCompositePlayer player, const CpsCapeDesc* cape, uint32_t teamColour);
void CpsClearEmblem(HCompositePlayer player);
// Fills the description and answers 1; with no player at all, zeros and 0.
uint32_t CpsGetCompositeInfo(HCompositePlayer player, CpsCompositeInfo* info);
// The model file or geometry of a composite item as the default player wears it; 0 when none.
uint32_t CpsDefaultPlayerGeometry(uint32_t compositeId);
// A stand-alone model of a composite item (item id) dressed for the default player.
HModel CpsCreateItemModel(uint32_t itemId, const float position[3]);

// ---- Any composite (a handle is needed; slots 0-8) ---------------------------------------------
HModel CpsGetModel(HComposite composite);  // a new handle
uint32_t CpsGetSlotItem(HComposite composite, uint32_t slot);
void CpsSetSlotItem(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t dye);
HModel CpsGetSlotLinkModel(HComposite composite, uint32_t slot);  // a new handle, or null
uint32_t CpsGetSlotClassFlags(HComposite composite, uint32_t slot);
// Rebuilds the model from the character's composite ids (the agent's).
void CpsApplyCharacterGeometry(HComposite composite, uint32_t agent);

// ---- The catalogue and manifests ----------------------------------------------------------------
// The kind of a composite id; 20 for id 0 and ids without a record.
uint32_t CpsGetKind(uint32_t compositeId);
// 1 for an item (kind 14 or more); 0 for id 0 and ids without a record.
uint32_t CpsIsItem(uint32_t compositeId);
// 1 when the record's kind and profession are both those asked.
uint32_t CpsMatchesKind(uint32_t compositeId, uint32_t profession, uint32_t kind);
const uint16_t* CpsGetPartList(uint32_t kind, uint32_t race, uint32_t profession, uint32_t* count);
// Appends the archive file ids of the listed composite items to `fileIds`.
void CpsCollectManifest(uint32_t count, const uint32_t* compositeIds, Array<uint32_t>* fileIds);
// Appends the files of every composite, each texture as its low-resolution file.
void CpsCollectAllManifest(Array<uint32_t>* fileIds);
// The record's non-zero files in field order; mode 1 takes each texture's
// low-resolution file. A development-only record adds none.
void CpsAddRecordFiles(const CompositeRecord* record, uint32_t mode, Array<uint32_t>* fileIds);
// Rereads the item's data into every composite that shows it.
void CpsRefreshItem(uint32_t itemId);
// Other names of CpsRefreshItem and CpsCollectAllManifest.
void CpsItemChanged(uint32_t itemId);
void CpsAddAllComposites(Array<uint32_t>* fileIds);
// Other names of CpsUpdateAppearance and CpsSetEmblemCape, and the count
// CpsGetPartList answers.
uint32_t CpsSetAppearance(HCompositePlayer player, uint32_t appearance, float* scale);
void CpsSetEmblemDesign(HCompositePlayer player, const CpsCapeDesc* cape, uint32_t teamColour);
uint32_t CpsGetFeatureCount(uint32_t kind, uint32_t race, uint32_t profession);

// ---- Interface pictures (64 x 64) ------------------------------------------------------------------
// Flags: 4 the id is a composite id (its model file taken for the default
// player), else a model file id; 0x20000000 the dye is the owner's own.
// A picture that cannot be had is a default picture or a white square.
HGrTexture LoadUiTexture(uint32_t id, uint32_t flags, uint32_t dye, uint32_t colour);
HGrTexture CpsLoadUiTexturePortrait(uint32_t id);
HGrTexture CpsLoadUiTextureFlags(uint32_t id, uint32_t flags);
HGrTexture CpsLoadUiTextureDyed(uint32_t id, uint32_t flags, uint32_t dye, uint32_t colour);
// From the item's data: its file, flags, dye and colour byte.
HGrTexture CpsLoadItemUiTexture(uint32_t itemId);
// Test seam: what reads a model file's picture and mask (null: the model
// library's MdlImpLoadImage).
using CpsUiImageLoader = void (*)(const wchar* name, HGrTexture* picture, uint32_t pictureFlags, HGrTexture* mask,
                                  uint32_t maskFlags);
void CpsTestSetUiImageLoader(CpsUiImageLoader loader);

// ---- Emblem textures ---------------------------------------------------------------------------------
// A blank emblem texture (half size at low resolution).
HGrTexture CpsCreateEmblemTexture(uint32_t lowRes);
// Draws a cape emblem (`dataBlock`: a CpsCapeDesc, or null for the team
// colour alone) into an emblem texture.
void CpsBlitTexture(HGrTexture texture, uint32_t lowRes, const void* dataBlock, uint32_t colourIndex);
