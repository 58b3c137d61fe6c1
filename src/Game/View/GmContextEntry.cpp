// The game-UI entry points, and the UI shell's neighbour slots they fill.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Camera/GmCamStateApi.h"
#include "Game/Controls/GmCtlTextureCacheApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmContextApi.h"
#include "Ui/UiNeighbourApi.h"

#include <iterator>

namespace {

// ---- Type pairs ---------------------------------------------------------------------------
constexpr GmTypePair kGmCtxPairsType0[] = {{1, 0}, {0, 1}};
// Also handed out for list type 18. The rows are not in order of position, so an entry has to be
// found by its first field and not by its index.
constexpr GmTypePair kGmCtxPairsType16[] = {{2, 2}, {0, 0}, {1, 1}};
// Position 3 takes value 7, and the positions after it run one behind: 4 gives 3 and 7 gives 6.
constexpr GmTypePair kGmCtxPairsType17[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};

// ---- Item upgrade texts -------------------------------------------------------------------
struct GmCtxUpgradeRow {
  uint32_t type;
  uint32_t withMain;    // flag 0x10000
  uint32_t withSecond;  // flag 0x100000 without 0x10000
};
// Searched from the top by type. A type without a row has no text, unless the fixed flag answers
// before the search.
constexpr GmCtxUpgradeRow kGmCtxUpgradeRows[] = {
    {0, 53717, 8629},      {4, 53717, 8629},      {7, 53717, 8629},  {13, 53717, 8629},
    {16, 53717, 8629},     {19, 53717, 8629},     {2, 8624, 8636},   {5, 8625, 8637},
    {12, TextIdNone, 39659}, {15, 8626, 8638},   {22, TextIdNone, 39660}, {24, TextIdNone, 39661},
    {26, 8627, 8639},      {27, 8628, 8640},      {32, 21694, 21697}, {35, 39535, 39539},
    {36, 39536, 39540},
};
constexpr uint32_t kGmCtxUpgradeFlagMain = 0x10000;
constexpr uint32_t kGmCtxUpgradeFlagSecond = 0x100000;
// Decides the text alone, whatever the item type and the other two flags.
constexpr uint32_t kGmCtxUpgradeFlagFixed = 0x4000000;
constexpr uint32_t kGmCtxUpgradeFixedText = 39906;
// The common row (types 0, 4, 7, 13, 16 and 19) names its second text with neither flag too.
constexpr uint32_t kGmCtxUpgradeCommonMain = 53717;
// The types whose first column names no text: their second applies whenever 0x100000 is set.
bool GmCtxUpgradeMainIsNone(uint32_t type) { return type == 12 || type == 22 || type == 24; }

// ---- Mission display ----------------------------------------------------------------------
constexpr uint32_t kGmCtxDisplayMap = 38;
constexpr uint32_t kGmCtxDisplayRevealed = 5;
constexpr uint32_t kGmCtxDisplayHidden = 10;
// A mission holding this number as its quest bit skips the quest test and is not hidden by it.
constexpr uint32_t kGmCtxDisplayNoQuestBit = 1440;

// A bit beyond the set's words is clear.
bool GmCtxBitSet(const ChCliBits& bits, uint32_t bit) {
  // Tests the pointer and the word count before reading. Bit 117, for example, sits in word 3 at
  // position 21, so a set of three words reports it clear.
  return bits.words && bit / 32 < bits.count && (bits.words[bit / 32] >> (bit % 32) & 1);
}
// The map-38 sets count only from four words on.
bool GmCtxBitInLongSet(const ChCliBits& bits, uint32_t bit) { return bits.count > 3 && GmCtxBitSet(bits, bit); }

// ---- Own or party -------------------------------------------------------------------------
constexpr uint32_t kGmCtxStateDead = 0x10;

// Death is one bit of the state word, so it is masked out; other bits may be set beside it.
bool GmCtxPlayerIsDead(uint32_t ownAgent) { return (AvGetCharState(ownAgent) & kGmCtxStateDead) != 0; }

// ---- The neighbour slots ------------------------------------------------------------------
void GmCtxSetCameraFov(float degrees) { GmCamSetFov(degrees); }
void GmCtxSetCameraRate(float rate) { GmCamSetRate(rate); }

// The screen controller's first view of a map: the camera's view of the
// start point, looking along +x.
void GmCtxCamViewOfPoint(const Vec3* point, GmCamView* out) {
  EDASSERT(point && out);
  // Writes the eye and the target, which the look-at matrix on the next line is built from, so the
  // order matters.
  GmCamViewOfPoint(point->x, point->y, &out->eye, 0.0f, &out->target);
  GrMatrixLookAt(&out->view, out->eye, out->target, Vec3{0, 0, -1});
}

void GmCtxTextureCacheAcquire() { GmCtlTextureCacheAcquire(); }
void GmCtxTextureCacheRelease() { GmCtlTextureCacheReleaseUser(); }

// Only looks up and never loads. The caller receives a handle of its own and has to close it; the
// cache keeps its own one. Null means no cache yet, no entry for the file, or an entry without a
// texture.
HGrTexture GmCtxTextureCacheFind(uint32_t fileId) {
  GmCtlTextureCache* cache = GmCtlTextureCacheCurrent();
  if (!cache) return nullptr;
  const GmCtlTextureCacheEntry* entry = GmCtlTextureCacheLookup(cache, fileId);
  return entry && entry->texture ? HandleDuplicate(entry->texture) : nullptr;
}

// Runs during static initialisation: the comma expression calls the fill for its effect and then
// yields true. The order of such initialisers between source files is not fixed, so nothing in
// this table may depend on another file's globals being ready. Slots not named here keep their
// default in the record passed.
const bool s_gmCtxNeighboursFilled = (UiNeighbourFill({
                                          .gmApiSetCameraFov = GmCtxSetCameraFov,
                                          .gmApiSetCameraRate = GmCtxSetCameraRate,
                                          .gmApiCamViewOfPoint = GmCtxCamViewOfPoint,
                                          .gmApiTextureCacheAcquire = GmCtxTextureCacheAcquire,
                                          .gmApiTextureCacheRelease = GmCtxTextureCacheRelease,
                                          .gmApiTrimTextureCache = GmApiTrimTextureCacheOwn,
                                          .gmCtlTextureCacheFind = GmCtxTextureCacheFind,
                                          .gmContextConstruct = GmContextConstructOwn,
                                          .gmContextDestroy = GmContextDestroyOwn,
                                          .gmContextReset = GmContextResetOwn,
                                          // The agent view the binary links: the options' shadow
                                          // quality and the interface's hide and show reach it.
                                          .avHideAll = AvHideAll,
                                          .avSetShadowMode = AvSetShadowMode,
                                          .avGetShadowMode = [] { return AvGetShadowMode(0); },
                                          .avShowAll = AvShowAll,
                                      }),
                                      true);

}  // namespace

const wchar* GmApiSkillText(uint32_t skill, uint32_t form) { return GmSkGetDescriptionRange(skill, form); }

// Both outputs are cleared first, so an unknown list type leaves a null table with count 0. The
// tables are constants that live as long as the program, and the caller must not free them.
void GmApiTypePairs(uint32_t listType, const GmTypePair** table, uint32_t* count) {
  EDASSERT(table && count);
  *table = nullptr;
  *count = 0;
  if (listType == 0) {
    *table = kGmCtxPairsType0;
    *count = uint32_t(std::size(kGmCtxPairsType0));
  } else if (listType == 16 || listType == 18) {
    *table = kGmCtxPairsType16;
    *count = uint32_t(std::size(kGmCtxPairsType16));
  } else if (listType == 17) {
    *table = kGmCtxPairsType17;
    *count = uint32_t(std::size(kGmCtxPairsType17));
  }
}

uint32_t GmMissionDisplayType(uint32_t map) {
  if (map == kGmCtxDisplayMap) {
    const ChCliBits a = ChCliGetBitSetA(), b = ChCliGetBitSetB();
    // Each of the three bits must be set in at least one of the two sets, and the sets may share
    // the work: 116 and 117 in the first with 118 in the second is enough. One bit missing from
    // both hides the map.
    for (uint32_t bit = 116; bit <= 118; ++bit)
      if (!GmCtxBitInLongSet(a, bit) && !GmCtxBitInLongSet(b, bit)) return kGmCtxDisplayHidden;
    return kGmCtxDisplayRevealed;
  }
  // The record is read straight away, so apart from map 38 the map must be one that has a mission
  // record.
  const ConstMissionRec* mission = ConstGetMission(map);
  const uint32_t kind = mission->words[1], questBit = mission->words[14];
  // All of these must hold together to hide the map: the kind, the 0x100 flag, a zero pair test, a
  // real quest bit, and that bit still clear. Otherwise the mission's own display word is the
  // answer.
  if ((kind == 4 || kind == 5) && (mission->words[4] & 0x100) && ChCliTestBitPairA(map) == 0 &&
      questBit != kGmCtxDisplayNoQuestBit && !GmCtxBitSet(ChCliGetTable81(), questBit))
    return kGmCtxDisplayHidden;
  return mission->words[3];
}

uint32_t GmItemUpgradeText(uint32_t itemType, uint32_t flags) {
  // Tested before anything else, so even a type without a row gets a text.
  if (flags & kGmCtxUpgradeFlagFixed) return kGmCtxUpgradeFixedText;
  // The main flag beats the second one, except for the types without a main text. With both flags
  // set, type 2 gives 8624, while type 12 ignores the main flag and gives 39659.
  const bool main = (flags & kGmCtxUpgradeFlagMain) && !GmCtxUpgradeMainIsNone(itemType);
  const bool second = !main && (flags & kGmCtxUpgradeFlagSecond);
  for (const GmCtxUpgradeRow& row : kGmCtxUpgradeRows)
    if (row.type == itemType) {
      if (main) return row.withMain;
      // With neither flag set, type 0 still gives 8629 because its row is a common one, while type
      // 5 gives none.
      return second || row.withMain == kGmCtxUpgradeCommonMain ? row.withSecond : TextIdNone;
    }
  return TextIdNone;
}

uint32_t GmIsOwnOrPartyAgent(uint32_t player) {
  // Player number 0 is refused before the observing test, so it gives 0 even while observing.
  if (player == 0) return 0;
  if (MsCliTestMissionFlag4()) return 1;
  const uint32_t own = ChCliGetPlayerAgentId();
  // Without an agent of one's own there is nobody to compare with, and no state to test for death.
  if (own == 0) return 0;
  if (player == MsCliGetPlayerNumber()) return 1;
  // Party members count only while the own character is dead; the party is not searched otherwise.
  return GmCtxPlayerIsDead(own) && PyCliFindPartyMember(PyCliGetPlayerPartyId(), player, nullptr) ? 1 : 0;
}

uint32_t GmIsOwnOrPartyAgentId(uint32_t agent) {
  if (agent == 0) return 0;
  // An agent with a player number is settled by the player rule. Everything below deals with
  // agents that have none, which is why the observing and own-agent tests appear again.
  if (const uint32_t player = AvGetCharPlayerNumber(agent)) return GmIsOwnOrPartyAgent(player);
  if (MsCliTestMissionFlag4()) return 1;
  const uint32_t own = ChCliGetPlayerAgentId();
  if (own == 0) return 0;
  if (agent == own) return 1;
  if (!GmCtxPlayerIsDead(own)) return 0;
  const uint32_t party = PyCliGetPlayerPartyId();
  // Being in either of the party's two lists is enough. Only the fact of a match is wanted, so no
  // place to store the entry is passed.
  return PyCliFindMemberByKey(party, agent, nullptr) || PyCliFindPartyListB(party, agent, nullptr) ? 1 : 0;
}

void GmApiTrimTextureCacheOwn() {
  // The options window may trim before any icon made the cache.
  if (GmCtlTextureCache* cache = GmCtlTextureCacheCurrent()) GmCtlTextureCacheTrim(cache, GM_CTL_TEX_CACHE_TRIM_TARGET);
}
