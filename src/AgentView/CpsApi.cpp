// The composites' handles, the default player and the entry points over the
// composite classes, the catalogue's queries and manifests, the interface
// pictures and the emblem textures.
#include "AgentView/CpsApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "AgentView/CpsBaseInternal.h"
#include "AgentView/CpsDataInternal.h"
#include "AgentView/CpsPlayerInternal.h"
#include "AgentView/CpsTexInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Main/ExeStartupApi.h"

#include <cstring>

namespace {

// One per handle made by a create call; the composite goes with the last
// reference, whether a handle's or the default player's.
class CpsHandleObject final : public CHandleObject {
 public:
  // A composite starts with 0 references (CpsBaseInit), so the first handle object brings the
  // count to 1. The destructor gives back the same reference.
  explicit CpsHandleObject(CompositeBase* c) : composite(c) { ++c->references; }
  ~CpsHandleObject() override;
  CompositeBase* const composite;
};

// The count reaches 0 before the delete, which the assertion in CpsBaseDestroy relies on. After
// this call the caller must not use the pointer again unless it holds another reference.
void CpsApiDropReference(CompositeBase* c) {
  EDASSERTMSG(c->references > 0, "CpsApi.cpp: composite reference count below 0");
  if (--c->references == 0) delete c;
}

CpsHandleObject::~CpsHandleObject() { CpsApiDropReference(composite); }

// Hands out the pointer itself by reference, so CpsSetDefaultPlayer can assign through it. While
// the pointer is not null it stands for one counted reference.
CICompositePlayer*& CpsApiDefault() {
  static CICompositePlayer* player = nullptr;
  return player;
}

// Takes over a composite fresh from `new`: the handle object counts the first reference, so
// closing the returned handle destroys the composite unless the default player holds it too. The
// handle stored in `*model` is a separate one that the caller has to close.
HandleRec* CpsApiWrap(CompositeBase* c, const char* typeName, HModel* model) {
  if (model) *model = CpsModelHandle(c);
  return HandleCreate(new CpsHandleObject(c), typeName, CPS_HANDLE_KEY);
}

// The composite of a handle of either type; null for a null handle.
CompositeBase* CpsApiComposite(HandleRec* handle) {
  // The key must be the one CpsApiWrap created the handle with; the static cast depends on
  // CpsHandleObject being what was stored under it.
  CHandleObject* o = HandleGetObject(handle, CPS_HANDLE_KEY);
  return o ? static_cast<CpsHandleObject*>(o)->composite : nullptr;
}

// For entry points that work on any composite but have no default to fall back on, so a null
// handle stops the program here.
CompositeBase* CpsApiNeedComposite(HandleRec* handle) {
  CompositeBase* c = CpsApiComposite(handle);
  EDASSERTMSG(c, "CpsApi.cpp: composite handle missing");
  return c;
}

// The player of a handle (a plain composite's handle is fatal), else the default player.
CICompositePlayer* CpsApiPlayerOrDefault(HCompositePlayer handle) {
  if (!handle) return CpsApiDefault();
  // Plain and monster composites share the handle key with players, so the class is what tells
  // them apart: the cast gives null for them and the assertion fires.
  CICompositePlayer* p = dynamic_cast<CICompositePlayer*>(CpsApiComposite(handle));
  EDASSERTMSG(p, "CpsApi.cpp: handle is not a player composite");
  return p;
}

// The check on the handle comes first because CpsApiPlayerOrDefault would otherwise quietly answer
// with the default player.
CICompositePlayer* CpsApiNeedPlayer(HCompositePlayer handle) {
  EDASSERTMSG(handle, "CpsApi.cpp: player composite handle missing");
  return CpsApiPlayerOrDefault(handle);
}

// The record of a composite id, without logging: null for id 0 and ids past the table.
const CompositeRecord* CpsApiRecord(uint32_t compositeId) {
  // Ids index the table directly and entry 0 is never handed out: with a count of 100, ids 1 to 99
  // have a record.
  uint32_t count = 0;
  const CompositeRecord* records = CpsDataGetRecords(&count);
  return compositeId && compositeId < count ? &records[compositeId] : nullptr;
}

// The default interface picture and its dye mask.
constexpr uint32_t CPS_UI_DEFAULT_PICTURE = 54560;
constexpr uint32_t CPS_UI_DEFAULT_MASK = 54561;
constexpr uint32_t CPS_UI_TEXTURE_FLAGS = GR_TEX_NO_LOD | GR_TEX_ONE_LEVEL | GR_TEX_MODIFIABLE;
// With this bit in the flags of LoadUiTexture the id is a composite id and is first turned into a
// file id; without it the id is the file id.
constexpr uint32_t CPS_UI_FLAG_COMPOSITE = 0x4;
// Side in texels of the two textures LoadUiTexture builds for a dyed picture.
constexpr uint32_t CPS_UI_SIZE = 64;

// The function pointer through which CpsApiLoadImage reads. It is returned by reference so that
// CpsTestSetUiImageLoader can swap it.
CpsUiImageLoader& CpsApiImageLoader() {
  static CpsUiImageLoader loader = MdlImpLoadImage;
  return loader;
}

// Either output may still be null afterwards, so the caller sets both to null beforehand and tests
// them separately.
void CpsApiLoadImage(uint32_t fileId, HGrTexture* picture, HGrTexture* mask) {
  wchar name[FILE_NAME_CHARS];
  CpsDataFileName(fileId, name, FILE_NAME_CHARS);
  CpsApiImageLoader()(name, picture, CPS_UI_TEXTURE_FLAGS, mask, CPS_UI_TEXTURE_FLAGS);
}

HGrTexture CpsApiLoadFileTexture(uint32_t fileId) {
  wchar name[FILE_NAME_CHARS];
  CpsDataFileName(fileId, name, FILE_NAME_CHARS);
  return GrTextureLoad(name, CPS_UI_TEXTURE_FLAGS);
}

}  // namespace

// ---- Creation and lifetime ---------------------------------------------------------------------

HCompositePlayer CpsCreatePlayer(uint32_t createFlags, uint32_t lowRes, uint32_t appearance, const float position[3],
                                 HModel* model, float* scale) {
  return CpsApiWrap(new CICompositePlayer(createFlags, lowRes, appearance, position, scale), "HCompositePlayer",
                    model);
}

HComposite CpsCreateComposite(uint32_t modelFile, uint32_t geometryFile, const float position[3], HModel* model,
                              float* scale) {
  // The constructor of a plain composite is not given `scale`, so the value is written here.
  if (scale) *scale = 1.0f;
  return CpsApiWrap(new CompositePlain(modelFile, geometryFile, position), "HComposite", model);
}

HComposite CpsCreateMonster(uint32_t agent, uint32_t classId, const float position[3], HModel* model, float* scale) {
  return CpsApiWrap(new CpsMonster(agent, classId, position, scale), "HComposite", model);
}

void CpsSetDefaultPlayer(HCompositePlayer player) {
  CICompositePlayer* next = player ? CpsApiPlayerOrDefault(player) : nullptr;
  // The new reference first: the new default may be the old one.
  if (next) ++next->references;
  // Kept by value, because CpsApiDefault returns a reference that the next line overwrites. The
  // old player is released last, when the new default is already in place: setting the same player
  // again, held by one handle, takes its count from 2 to 3 and back to 2.
  CICompositePlayer* old = CpsApiDefault();
  CpsApiDefault() = next;
  if (old) CpsApiDropReference(old);
}

// Only the default player's reference is dropped. Composites held by handles live on, and the
// texture caches are emptied even so.
void CpsReleaseAll() {
  CpsSetDefaultPlayer(nullptr);
  CpsFreeTextureCaches();
}

// The catalogue goes last, so it is still loaded while a default player without other references
// is destroyed.
void CpsShutdown() {
  CpsReleaseAll();
  CpsDataFree();
}

int CpsLoadData() { return CpsDataLoad(CPS_DATA_FILE_ID); }

// The start-up driver reads the catalogue before the user interface starts
// (which asks CpsDataIsLoaded) and frees it at shutdown.
const bool s_cpsApiDriverEntries = [] {
  // Initialising the constant is what runs this registration. The entries return nothing, so the
  // result of the load is dropped here and has to be asked for separately.
  ExeDriverServices* svc = ExeDriverGetServices();
  svc->cpsLoadData = [] { CpsLoadData(); };
  svc->cpsShutdown = [] { CpsShutdown(); };
  return true;
}();

// ---- Player composites ------------------------------------------------------------------------

void CpsSetItem(HCompositePlayer player, uint32_t compositeId, uint32_t dye, uint32_t colour) {
  EDASSERTMSG(compositeId, "CpsApi.cpp: item composite id 0");
  // With neither a handle nor a default player the call does nothing. A colour of 0 passes no
  // flag, while a colour of 5 passes CPS_ITEM_CUSTOM_DYE together with the 5.
  if (CICompositePlayer* p = CpsApiPlayerOrDefault(player))
    p->SetItem(compositeId, dye, colour ? CPS_ITEM_CUSTOM_DYE : 0, colour);
}

void CpsResetItems(HCompositePlayer player) {
  if (CICompositePlayer* p = CpsApiPlayerOrDefault(player)) CpsPlayerResetItems(p);
}

uint32_t CpsUpdateAppearance(HCompositePlayer player, uint32_t appearance, float* scale) {
  CICompositePlayer* p = CpsApiPlayerOrDefault(player);
  // Unlike CpsSetItem this cannot pass silently over a missing player: the caller acts on the
  // answer, and 0 already means that a new composite is needed.
  EDASSERTMSG(p, "CpsApi.cpp: no player composite for an appearance");
  return CpsPlayerSetAppearance(p, appearance, scale);
}

void CpsSetPartMasks(HCompositePlayer player, uint16_t showBase, uint16_t hideBase, uint16_t showItems,
                     uint16_t hideItems) {
  // A null handle is fatal here even while a default player is set; the emblem calls below follow
  // the same rule.
  CpsPlayerSetMasks(CpsApiNeedPlayer(player), showBase, hideBase, showItems, hideItems);
}

void CpsSetEmblem(HCompositePlayer player, uint32_t teamColour) {
  // No cape description goes along with this form, so the team colour is all the emblem is made
  // from and may not be 0. CpsSetEmblemCape passes its colour on unchecked.
  EDASSERTMSG(teamColour, "CpsApi.cpp: emblem without a team colour");
  CpsPlayerSetEmblem(CpsApiNeedPlayer(player), teamColour, nullptr);
}

void CpsSetEmblemCape(HCompositePlayer player, const CpsCapeDesc* cape, uint32_t teamColour) {
  CpsPlayerSetEmblem(CpsApiNeedPlayer(player), teamColour, cape);
}

void CpsClearEmblem(HCompositePlayer player) { CpsPlayerClearEmblem(CpsApiNeedPlayer(player)); }

uint32_t CpsGetCompositeInfo(HCompositePlayer player, CpsCompositeInfo* info) {
  EDASSERTMSG(info, "CpsApi.cpp: no description to fill");
  // Cleared before the player is looked up, so the caller reads zeros and not old memory when the
  // answer is 0.
  std::memset(info, 0, sizeof *info);
  CICompositePlayer* p = CpsApiPlayerOrDefault(player);
  if (!p) return 0;
  CpsPlayerDescribe(p, info);
  return 1;
}

uint32_t CpsDefaultPlayerGeometry(uint32_t compositeId) {
  // The answer depends on who is the default player at the time of the call, so it should not be
  // kept across a change of default.
  return CICompositePlayer::GetCompositeGeometry(compositeId, CpsApiDefault());
}

HModel CpsCreateItemModel(uint32_t itemId, const float position[3]) {
  // The order of the tests matters: the item must be known before its data is read through the
  // pointer. The argument is an item id, not a composite id.
  EDASSERTMSG(itemId && ItCliItemExists(itemId) && (ItCliGetItemData(itemId)->flags & CPS_ITEM_COMPOSITE),
              "CpsApi.cpp: item model of an item that is not a composite item");
  return CICompositePlayer::CreateItemModel(CpsApiDefault(), itemId, position);
}

// ---- Any composite -----------------------------------------------------------------------------

HModel CpsGetModel(HComposite composite) { return CpsModelHandle(CpsApiNeedComposite(composite)); }

uint32_t CpsGetSlotItem(HComposite composite, uint32_t slot) {
  return CpsGetSlotItemId(CpsApiNeedComposite(composite), slot);
}

void CpsSetSlotItem(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t dye) {
  // A dye of 0 leaves the item its own dye. A costume or headgear being worn can replace the file
  // shown, as CpsSetSlot works out.
  CpsSetSlot(CpsApiNeedComposite(composite), slot, itemId, dye);
}

HModel CpsGetSlotLinkModel(HComposite composite, uint32_t slot) {
  return CpsSlotLinkModel(CpsApiNeedComposite(composite), slot);
}

uint32_t CpsGetSlotClassFlags(HComposite composite, uint32_t slot) {
  CompositeBase* c = CpsApiNeedComposite(composite);
  // Checked before the virtual call, so the range holds whichever class answers.
  EDASSERTMSG(slot < CPS_SLOT_COUNT, "CpsApi.cpp: slot past 8");
  return c->SlotClassFlags(slot);
}

void CpsApplyCharacterGeometry(HComposite composite, uint32_t agent) {
  // The argument is a CompositeBase pointer, so this picks the overload from CpsBase.cpp and does
  // not call itself.
  CpsApplyCharacterGeometry(CpsApiNeedComposite(composite), agent);
}

// ---- The catalogue and manifests ----------------------------------------------------------------

uint32_t CpsGetKind(uint32_t compositeId) {
  const CompositeRecord* r = CpsApiRecord(compositeId);
  return r ? CpsHeaderKind(r->header) : CPS_KIND_UNKNOWN;
}

uint32_t CpsIsItem(uint32_t compositeId) {
  // The record is tested itself, not the answer of CpsGetKind: the unknown kind is 20, which is
  // above the first item kind and would pass for an item.
  const CompositeRecord* r = CpsApiRecord(compositeId);
  return r && CpsHeaderKind(r->header) >= CPS_KIND_ITEM_FIRST;
}

uint32_t CpsMatchesKind(uint32_t compositeId, uint32_t profession, uint32_t kind) {
  const CompositeRecord* r = CpsApiRecord(compositeId);
  // The arguments come as profession, then kind; swapping them compiles, since both are plain
  // integers.
  return r && CpsHeaderKind(r->header) == kind && CpsHeaderProfession(r->header) == profession;
}

const uint16_t* CpsGetPartList(uint32_t kind, uint32_t race, uint32_t profession, uint32_t* count) {
  return CpsDataGetPartList(kind, race, profession, count);
}

void CpsAddRecordFiles(const CompositeRecord* record, uint32_t mode, Array<uint32_t>* fileIds) {
  if (record->header & CPS_HEADER_DEVELOPMENT) return;
  for (uint32_t f = 0; f < CPS_FIELD_COUNT; ++f) {
    const uint32_t value = record->fields[f];
    // The low-resolution file of a texture has the id after the full one: in mode 1 a texture
    // field of 1000 adds 1001, while a field that is no texture adds its value unchanged.
    if (value) fileIds->Add(mode == 1 && CpsDataIsTextureField(f) ? value + 1 : value);
  }
}

void CpsCollectManifest(uint32_t count, const uint32_t* compositeIds, Array<uint32_t>* fileIds) {
  EDASSERTMSG(fileIds && (count == 0 || compositeIds), "CpsApi.cpp: manifest without its list or array");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = compositeIds[i];
    // A record that is not an item is logged but its files are still added. An id without a record
    // has the unknown kind, which is not below the first item kind, so it is skipped without a
    // message.
    if (CpsGetKind(id) < CPS_KIND_ITEM_FIRST) LogMsg(1, "Non-item composite %u requested for manifest", id);
    if (const CompositeRecord* r = CpsApiRecord(id)) CpsAddRecordFiles(r, 0, fileIds);
  }
}

void CpsCollectAllManifest(Array<uint32_t>* fileIds) {
  EDASSERTMSG(fileIds, "CpsApi.cpp: manifest without its array");
  uint32_t count = 0;
  const CompositeRecord* records = CpsDataGetRecords(&count);
  // Starts at 1 because id 0 stands for no composite.
  for (uint32_t id = 1; id < count; ++id) CpsAddRecordFiles(&records[id], 1, fileIds);
}

// ---- Interface pictures -----------------------------------------------------------------------

HGrTexture LoadUiTexture(uint32_t id, uint32_t flags, uint32_t dye, uint32_t colour) {
  uint32_t fileId = id;
  if (flags & CPS_UI_FLAG_COMPOSITE) {
    EDASSERTMSG(id, "CpsApi.cpp: interface picture of composite 0");
    fileId = CICompositePlayer::GetCompositeGeometry(id, CpsApiDefault());
  }
  // Reached with a composite that has no geometry for the default player, or with a file id of 0.
  // The white square is a new texture that the caller owns like any other result.
  if (!fileId) {
    LogMsg(2, "LoadUiTexture(): Composite %u does not have geometry.", id);
    return GrBuildSolidTexture(0xFFFFFFFF);
  }
  HGrTexture picture = nullptr, mask = nullptr;
  CpsApiLoadImage(fileId, &picture, &mask);
  if (!picture) {
    // A mask without its picture is a broken file, not a broken program:
    // the defaults stand in as for a file without either.
    HandleReleaseIfSet(&mask);
    LogMsg(2, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", fileId);
    // The defaults run on through the dyeing below, so a picture standing in for a missing one
    // still shows the requested dye.
    picture = CpsApiLoadFileTexture(CPS_UI_DEFAULT_PICTURE);
    mask = CpsApiLoadFileTexture(CPS_UI_DEFAULT_MASK);
  }
  // Without a mask nothing tells which part to dye, so the picture goes out as loaded and its
  // handle passes to the caller.
  if (!mask) return picture;
  if (ConstItemDyeIsDefault(dye, flags)) {
    HandleClose(mask);
    return picture;
  }
  float record[5];
  ConstGetItemDyeColors(dye, flags, colour, record);
  // The dyed copy is DXT3 whatever the picture's format: the mask's alpha is
  // written into it keeping its colour, which the image layer does only for
  // DXT1, DXT3 and DXT5 destinations, and the result is DXT3 anyway.
  HGrTexture coloured = GrTextureCreateBlank(PIXEL_DXT3, {CPS_UI_SIZE, CPS_UI_SIZE}, 0, CPS_UI_TEXTURE_FLAGS);
  // The whole copy is tinted first; the mask's alpha then marks which texels of it may show.
  GrTextureCopy(coloured, {0, 0}, picture, 0);
  GrTextureAdjustColor(coloured, record[0], record[1], record[2], record[3], record[4]);
  GrTextureCopy(coloured, {0, 0}, mask, GR_BLT_PRESERVE_COLOR);
  // The blend needs the undyed picture underneath, so it goes into a second texture: where the
  // mask's alpha is full the dyed copy shows, where it is zero the plain picture stays. The
  // picture's own alpha is kept.
  HGrTexture result = GrTextureCreateBlank(PIXEL_DXT3, {CPS_UI_SIZE, CPS_UI_SIZE}, 0, CPS_UI_TEXTURE_FLAGS);
  GrTextureCopy(result, {0, 0}, picture, 0);
  GrTextureCopy(result, {0, 0}, coloured, GR_BLT_BLEND | GR_BLT_PRESERVE_ALPHA);
  // The result is a texture of its own, so all three sources are closed here.
  HandleClose(picture);
  HandleClose(coloured);
  HandleClose(mask);
  return result;
}

HGrTexture CpsLoadUiTexturePortrait(uint32_t id) {
  EDASSERTMSG(id, "CpsApi.cpp: portrait of composite 0");
  // CPS_UI_FLAG_COMPOSITE is not among these flags, so `id` is taken as a model file id.
  return LoadUiTexture(id, CPS_ITEM_CUSTOM_DYE, 0, 0);
}

HGrTexture CpsLoadUiTextureFlags(uint32_t id, uint32_t flags) {
  // The caller's flags are kept, so adding CPS_UI_FLAG_COMPOSITE makes `id` a composite id.
  return LoadUiTexture(id, flags | CPS_ITEM_CUSTOM_DYE, 0, 0);
}

HGrTexture CpsLoadUiTextureDyed(uint32_t id, uint32_t flags, uint32_t dye, uint32_t colour) {
  return LoadUiTexture(id, flags | CPS_ITEM_CUSTOM_DYE, dye, colour);
}

HGrTexture CpsLoadItemUiTexture(uint32_t itemId) {
  EDASSERTMSG(itemId, "CpsApi.cpp: interface picture of item 0");
  // An item can be unknown to the client at run time, so this is logged and answered with a white
  // square, while item 0 is a caller's error and fatal.
  if (!ItCliItemExists(itemId)) {
    LogMsg(2, "CpsLoadItemUiTexture(): item %u is unknown.", itemId);
    return GrBuildSolidTexture(0xFFFFFFFF);
  }
  const ItCliItemData* d = ItCliGetItemData(itemId);
  // The item's flags go in unchanged, so they decide both how the file id is read and how the dye
  // is treated.
  return LoadUiTexture(d->fileId, d->flags, d->auxShort, d->auxByte);
}

void CpsTestSetUiImageLoader(CpsUiImageLoader loader) {
  CpsApiImageLoader() = loader ? loader : MdlImpLoadImage;
}

// ---- Emblem textures ---------------------------------------------------------------------------

HGrTexture CpsCreateEmblemTexture(uint32_t lowRes) {
  // The texture is created modifiable because CpsBlitTexture draws into it afterwards.
  return CpsCreateCompositeTexture(CPS_BLIT_EMBLEM, lowRes, GR_TEX_MODIFIABLE);
}

void CpsBlitTexture(HGrTexture texture, uint32_t lowRes, const void* dataBlock, uint32_t colourIndex) {
  // The cast is unchecked: `dataBlock` must point to a CpsCapeDesc or be null, and null stays null
  // through it.
  CpsDrawCapeEmblem(texture, lowRes, colourIndex, static_cast<const CpsCapeDesc*>(dataBlock));
}
