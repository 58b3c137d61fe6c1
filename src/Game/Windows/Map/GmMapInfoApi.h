#pragma once
// The location info panel the world map opens beside a clicked tag: the
// location's title, thumbnail, description and district chooser, the
// holder's tabard for a held town, the destinations of a port, and Travel
// and Cancel. The world map reads the travel record from it (message 70)
// when it reports a travel (notification 6); a translucent wedge joins it
// to the tag's point.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// The panel's object.
struct GmMapInfo {
  FrId frame = 0;
  uint32_t district = 18;  // the chooser's district language
  int32_t extra = -1;      // the district number
  uint32_t map = 877;      // the chosen map; 877 none
  int32_t territory = 7;
  Vec2 anchor{0, 0};       // the tag's point in the world map's frame
};

// Creation datum: the clicked location and the anchor.
struct GmMapInfoCreate {
  uint32_t map;
  float anchorX, anchorY;
};
// Message 70's answer (parameter 1 points at it).
struct GmMapInfoTravelRec {
  uint32_t district;
  int32_t extra;
  uint32_t map;
  int32_t territory;
};
static_assert(sizeof(GmMapInfoTravelRec) == 16);

enum : int32_t {
  GM_MAP_INFO_CHILD_BORDER = 0,
  GM_MAP_INFO_CHILD_CANCEL = 1,
  GM_MAP_INFO_CHILD_TRAVEL = 2,
  GM_MAP_INFO_CHILD_DISTRICT = 3,
  GM_MAP_INFO_CHILD_GAP = 4,
  GM_MAP_INFO_CHILD_PORTS = 5,
  GM_MAP_INFO_CHILD_THUMB = 6,
  GM_MAP_INFO_CHILD_TABARD = 7,
  GM_MAP_INFO_CHILD_DESC = 8,
  GM_MAP_INFO_CHILD_PORTS_TEXT = 9,
  GM_MAP_INFO_CHILD_TITLE = 10,
};
constexpr uint32_t GM_MAP_INFO_MSG_TRAVEL = 70;
constexpr uint32_t GM_MAP_INFO_NOTIFY_TRAVEL = 6;
// Beneath the body (layer 1), which covers the wedge's base: sharing the
// body's layer, the two would draw in the order of their graphics ids, which
// follows whatever was drawn before.
constexpr uint32_t GM_MAP_INFO_WEDGE_LAYER = 0;
constexpr float GM_MAP_INFO_GAP = 28;  // between the anchor and the panel, per axis

uint32_t GmMapInfoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The object behind a panel frame; null for another frame.
GmMapInfo* GmMapInfoOf(FrId frame);
// The description's encoded text for a location (the holder's line when
// the location can be held).
const wchar* GmMapInfoDescription(uint32_t map);
// Where the panel of `size` goes beside `anchor` inside a frame of `frame`
// size: per axis beyond the anchor by the gap, or before it from half way.
Vec2 GmMapInfoPlace(Vec2 anchor, Vec2 size, Vec2 frame);
