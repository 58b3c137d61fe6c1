#pragma once
// The location tags of the world map: the 58 icon sets their pictures come
// from, the choice of the picture layers stacked into a location's icon, the
// rendering of one layer into its image control's record, and the two frame
// procedures (the tag frame with its label, and the icon control).
#include "Engine/Frame/FrApi.h"
#include "Game/Windows/Map/GmMapApi.h"
#include "Game/Windows/Map/GmMapTagTablesApi.h"

#include <cstdint>
#include <vector>

// ---- Icon sets ----------------------------------------------------------------------------------
constexpr uint32_t GM_MAP_TAG_IMG_STAGE_FLAGS = 18;  // the image lists' third argument

struct GmMapTagIconSet {
  float anchorX = 0, anchorY = 0;  // the cell point placed on the icon's centre (cell pixels, y down)
  uint32_t cells = 0;
  float cellW = 0, cellH = 0;
  HFrameImageList list = nullptr;
  float insetL = 0, insetT = 0, insetR = 0, insetB = 0;
};
const GmMapTagIconLayout& GmMapTagLayout(uint32_t index);  // 0-22
const GmMapTagIconSetRow& GmMapTagSetRow(uint32_t set);    // 0-57
// The built table; empty before the class start and after its end.
const std::vector<GmMapTagIconSet>& GmMapTagIconSets();
// Class start and end: a second build without an end asserts.
void GmMapTagIconSetsBuild();
void GmMapTagIconSetsDestroy();

// ---- Layer choice -------------------------------------------------------------------------------
enum : uint32_t {
  GM_MAP_TAG_KIND_BACKING = 0,
  GM_MAP_TAG_KIND_EMBLEM = 1,
  GM_MAP_TAG_KIND_PLACEHOLDER = 2,
  GM_MAP_TAG_KIND_SET = 3,
};
constexpr uint32_t GM_MAP_TAG_GUILD_SET = 58;  // the guild pair's set word, used by neither kind
struct GmMapTagLayer {
  uint32_t kind = 0, set = 0, cell = 0, pulse = 0;
  bool operator==(const GmMapTagLayer&) const = default;
};
// Everything the choice reads, gathered fresh at each build.
struct GmMapTagInputs {
  uint32_t mission = 0;
  uint32_t region = 0, flags = 0;  // record words 1 and 4
  uint32_t display = 0;            // GmMissionDisplayType
  uint32_t overview = 0;           // the tag's overview flag
  uint32_t hard = 0, hover = 0;
  bool inA = false, inB = false, inC = false, inD = false, inE = false;
  uint32_t pairA = 0, pairB = 0;  // ChCliTestBitPairA (normal) and B (hard), 0-3
  uint32_t levelStatus = 4;
};
GmMapTagInputs GmMapTagGatherInputs(uint32_t mission, uint32_t overview, uint32_t hover);
std::vector<GmMapTagLayer> GmMapTagChooseLayers(const GmMapTagInputs& in);
// Whether the location is an unfinished mission (its pulsing layer).
bool GmMapTagPulseTest(const GmMapTagInputs& in);

// ---- Layer pictures -----------------------------------------------------------------------------
struct GmMapTagPicture {
  HandleRec* material = nullptr;  // the caller's; null when only measured or nothing draws
  Vec2 texExtent{0, 0}, texOffset{0, 0};
  Vec2 anchor{0, 0}, cell{0, 0};
  float insetL = 0, insetT = 0, insetR = 0, insetB = 0;
  uint32_t extraCount = 0;
  float extra[13] = {};
  // The colour adjustment made to the texture (brightness, contrast, hue,
  // saturation, value), when one was.
  uint32_t adjusted = 0;
  float adjust[5] = {};
};
// `measure` 1: placement and size only, no material is made.
GmMapTagPicture GmMapTagRender(uint32_t mission, uint32_t levelStatus, const GmMapTagLayer& layer, uint32_t measure);

// ---- Frames -------------------------------------------------------------------------------------
constexpr uint32_t GM_MAP_TAG_MSG_MISSION = 70;   // out word: the mission id
constexpr uint32_t GM_MAP_TAG_MSG_OVERVIEW = 71;  // 0 detail, 1 overview
constexpr uint32_t GM_MAP_TAG_NOTIFY_CLICK = 6, GM_MAP_TAG_NOTIFY_DOUBLE = 7;
constexpr int32_t GM_MAP_TAG_CHILD_ICON = 0, GM_MAP_TAG_CHILD_LABEL = 1;
constexpr int32_t GM_MAP_TAG_CHILD_LAYER = 0x1000000;
constexpr uint32_t GM_MAP_TAG_STYLE = 256, GM_MAP_TAG_CHILD_STYLE = 768;
constexpr uint32_t GM_MAP_TAG_TRAVEL_CURSOR = 36880;
constexpr uint32_t GM_MAP_TAG_CURRENT_COLOUR = 0xFF00FF00;
constexpr uint32_t GM_MAP_TAG_TIMER_FADE_DOWN = 0, GM_MAP_TAG_TIMER_FADE_UP = 1;

// The tag frame (creation datum: the mission id) and the icon control.
uint32_t GmMapLocationTagFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmMapLocationTagProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The icon's layer list as last built; null for a frame that is not an icon.
const std::vector<GmMapTagLayer>* GmMapTagIconLayers(FrId icon);
