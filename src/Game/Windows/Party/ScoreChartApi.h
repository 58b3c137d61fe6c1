#pragma once
// The score chart (ScoreChartProcOwn fills the seam's ScoreChartProc): a drop
// list of the three score kinds, the score history graph and a scroll bar
// through time. The kind chosen last is kept for the next chart.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelApi.h"

#include <cstdint>

uint32_t ScoreChartProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { SCORE_CHART_CHILD_HISTORY = 0, SCORE_CHART_CHILD_DROP = 1, SCORE_CHART_CHILD_SCROLL = 2 };
// Message 70: a team's shown flag (p1 a ScoreTeamShown), passed on to the graph.
constexpr uint32_t SCORE_CHART_MSG_TEAM_SHOWN = 70;
struct ScoreTeamShown {
  uint32_t team;  // index in the graph's team order
  uint32_t shown;
};
// The kind the next chart opens on (2 at start).
uint32_t ScoreChartRememberedKind();

// The archive file of the graph's time-label font: glyph records for the
// code points 40 to 61 (the digits and the colon among them) on a line of 7.
// Without it the labels take the built-in font.
constexpr uint32_t SCORE_LABEL_FONT_FILE = 205437;
constexpr uint32_t SCORE_LABEL_FONT_FIRST = 40, SCORE_LABEL_FONT_END = 62;

// The graph (creation datum: the score kind). Messages: 70 a team's shown
// flag (p1 a ScoreTeamShown), 71 the score kind, 72 the scroll offset; 73
// its state into the ScoreHistoryState p2 points at. It notifies its parent
// with code 6 and the largest useful scroll offset.
uint32_t ScoreHistoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t {
  SCORE_HISTORY_MSG_TEAM_SHOWN = 70,
  SCORE_HISTORY_MSG_KIND = 71,
  SCORE_HISTORY_MSG_OFFSET = 72,
  SCORE_HISTORY_MSG_STATE = 73,
};
constexpr uint32_t SCORE_HISTORY_TEAMS_MAX = 16;
struct ScoreHistoryState {
  uint32_t kind, offset, teams, labels, cachedLabels, rendered;
  uint32_t team[SCORE_HISTORY_TEAMS_MAX], shown[SCORE_HISTORY_TEAMS_MAX];
  uint32_t colour[SCORE_HISTORY_TEAMS_MAX];  // ARGB of each team's band
  HGrDynaset line[SCORE_HISTORY_TEAMS_MAX];  // each team's band buffer
  HGrModel background, grid;
  int32_t labelLine;  // the label font's line height
  float labelWidth;   // "00:30" at the labels' size
};
