#pragma once
// Composites with a figure for the game-UI suites, which link the recording
// agent view: the content builders' person (ContentFigure.h: 72 units tall,
// standing, with the focus link points the previews and dolls aim at) and
// its palette put into a test's archive, and the recorder told to make every
// composite of it, so that previews and dolls hold and draw a real model.
// Call it after the recorder's reset (a reset makes no composites again), and
// GmFigureStandInForget at the end of a test whose kit keeps no recorder scope.
#include "Engine/Frame/FrApi.h"
#include "Engine/Model/MdlApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "support/content/ContentFigure.h"
#include "support/content/ContentMap.h"
#include "support/fakes/MemArchive.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

constexpr uint32_t GM_FIGURE_FILE = 0x3F2E0, GM_FIGURE_PALETTE_FILE = 0x3F2E1;

inline void GmFigureStandIn(MemArchive& archive) {
  if (!archive.Has(GM_FIGURE_FILE, MDL_STREAM_BLOATED_MODEL)) {
    // Body, limbs, head, details: the run's person.
    archive.Add(GM_FIGURE_PALETTE_FILE, 0,
                ContentFigurePalette({{0xFF7048A0u, 0xFF403060u, 0xFFE0B090u, 0xFF603020u}}));
    const ContentModel figure =
        ContentFigureModel(ContentFigureKind::kPerson, ContentMapArchiveName(GM_FIGURE_PALETTE_FILE));
    archive.Add(GM_FIGURE_FILE, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(figure).Bytes());
  }
  AvRecorder::Get().compositeModelFile = GM_FIGURE_FILE;
}
// The recorder outlives a kit that keeps no recorder scope: without this the
// next suites' dolls would draw the figure too.
inline void GmFigureStandInForget() { AvRecorder::Get().compositeModelFile = 0; }

// The map's 3-D drawing in a window test: a doll under `parent`'s other
// children (layer -8) showing the figure in the rectangle at `at` of `size`
// once frames are drawn. A doll clears depth for itself and leaves the
// figure's behind, as the map does for the interface drawn after it.
// FrDestroy the doll and GmFigureStandInForget at the end.
inline FrId GmFigureUnder(MemArchive& archive, FrId parent, Vec2 at, Vec2 size) {
  GmFigureStandIn(archive);
  const FrId doll = FrCreate(parent, 0, 901, GmDollProc, 0, nullptr);
  FrSetLayer(doll, -8);
  FrSetRect(doll, at, size);
  FrSendMsg(doll, GM_DOLL_MSG_ENTRY, 0, 0);
  return doll;
}
