// The area map's continent layer: the continent view without clouds under
// the window's visible rect, its explored ground, frontier and the active
// quest's markers kept up by the game events.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/Windows/Map/GmMapViewApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"

#include <cmath>

namespace {

// Runs the continent view as one layer of the area map, reached through a table of layer calls.
// Creation builds the view, frames it and loads its explored ground; each update then passes it
// the projection's current rect and player point before ticking it. Game events refresh just the
// part of the view they concern. The layer owns the view but borrows the projection, which must
// outlive it.
GmMapLayerWorld* GmMapWorldOfLayer(GmMapLayer* l) { return static_cast<GmMapLayerWorld*>(l); }

void GmMapWorldShow(GmMapLayerWorld* w) {
  // The visible rect serves as both the clip and the area to show, so the view fills what the
  // window leaves visible.
  const GmMapRectF r = GmMapProjectionVisibleRect(w->projection);
  GmMapViewSetClip(w->view, r);
  GmMapViewSetVisibleRect(w->view, r);
  GmMapViewSetPlayerPoint(w->view, w->projection->lastPoint);
}

void GmMapWorldUpdate(GmMapLayer* l, float dt) {
  GmMapLayerWorld* w = GmMapWorldOfLayer(l);
  // The rect goes in before the tick, so the tick works with this frame's position and zoom.
  GmMapWorldShow(w);
  GmMapViewTick(w->view, dt);
}

void GmMapWorldDraw(GmMapLayer* l) { GmMapViewDraw(GmMapWorldOfLayer(l)->view); }
void GmMapWorldDrawTop(GmMapLayer* l) { GmMapViewDrawMarker(GmMapWorldOfLayer(l)->view); }

void GmMapWorldQuest(GmMapLayerWorld* w, uint32_t event, const void* record) {
  // Handled before the record is touched, so this event needs no record.
  if (event == GameEvtCharActiveQuestCleared::kNumber) return GmMapViewClearMarkers(w->view);
  if (event == GameEvtCharQuestRemoved::kNumber) {
    // Only the quest the markers show clears them.
    const auto* rec = static_cast<const GameEvtCharQuestIdRec*>(record);
    // The marked id is compared under the same int32_t cast that GmMapViewSetMarkers receives
    // below.
    if (rec && w->view->markedAgent == int32_t(rec->questId)) GmMapViewClearMarkers(w->view);
    return;
  }
  const auto* rec = static_cast<const GameEvtCharQuestRec*>(record);
  if (!rec) return;
  ChCliQuestPosition active{};
  // With quest 12 active, a record for quest 15 is dropped; with no active quest, any record
  // passes.
  if (ChCliGetActiveQuest(&active) && active.questId != rec->questId) return;
  // A marker without finite coordinates has no place on the map, so the old markers go instead of
  // staying at a stale spot.
  if (!std::isfinite(rec->marker.x) || !std::isfinite(rec->marker.y)) return GmMapViewClearMarkers(w->view);
  const Vec2 mark = GmMapWorldToMap(w->projection->missionArea, Vec2{rec->marker.x, rec->marker.y});
  GmMapViewSetMarkers(w->view, int32_t(rec->questId), mark, GmMapNoPoint());
}

void GmMapWorldEvent(GmMapLayer* l, uint32_t event, const void* record) {
  GmMapLayerWorld* w = GmMapWorldOfLayer(l);
  switch (event) {
    case GameEvtCharMapCellsUncovered::kNumber: {
      const Vec2 p = w->projection->lastPoint;
      const float d = GM_MAP_EXPLORED_REFRESH;
      // Refreshes a square of side 2 * d around the last player point rather than the whole area.
      GmMapViewRefreshExplored(w->view, GmMapRectF{p.x - d, p.y - d, p.x + d, p.y + d});
      return;
    }
    // The guild list comes with the guild's value that gates the levels of
    // some locations (GmMapLevelStatus): the frontier's sources follow it.
    case GameEvtGuildListDone::kNumber:
      return GmMapViewRefreshFrontier(w->view);
    case GameEvtCharQuestAdded::kNumber:
    case GameEvtCharActiveQuestMarker::kNumber:
    case GameEvtCharQuestActivated::kNumber:
    case GameEvtCharQuestMarkerSet::kNumber:
    case GameEvtCharActiveQuestCleared::kNumber:
    case GameEvtCharQuestRemoved::kNumber:
      return GmMapWorldQuest(w, event, record);
    default:
      return;
  }
}

void GmMapWorldDestroy(GmMapLayer* l, uint32_t free) {
  GmMapLayerWorld* w = GmMapWorldOfLayer(l);
  if (w->view) {
    GmMapViewDestroy(w->view);
    delete w->view;
    // Cleared so that a later call with free set finds no view to delete twice.
    w->view = nullptr;
  }
  // The layer is deleted as its own type because GmMapLayer has no virtual destructor.
  if (free) delete w;
}

const GmMapLayerOps kGmMapWorldOps = {GmMapWorldDestroy, GmMapWorldUpdate, nullptr,          nullptr,
                                      GmMapWorldEvent,   nullptr,          GmMapWorldDraw,   GmMapWorldDrawTop};

}  // namespace

GmMapLayerWorld* GmMapLayerWorldCreate(GmMapProjection* projection) {
  auto* w = new GmMapLayerWorld;
  w->ops = &kGmMapWorldOps;
  w->projection = projection;
  w->view = new GmMapView;
  GmMapViewInit(w->view, projection->region, 0);
  GmMapViewSetMapArea(w->view, projection->missionArea);
  const GmMapRectI& b = projection->bounds;
  // The view takes its content in render space, where y is negated. Top and bottom swap so top
  // stays the smaller: 100..300 becomes -300..-100.
  GmMapViewSetContent(w->view, GmMapRectF{float(b.left), -float(b.bottom), float(b.right), -float(b.top)});
  GmMapViewSetZoomFade(w->view, 1);
  GmMapWorldShow(w);
  const GmMapRectI& a = projection->missionArea;
  // The whole mission area is loaded once here; later events refresh just the ground near the
  // player.
  GmMapViewRefreshExplored(w->view, GmMapRectF{float(a.left), float(a.top), float(a.right), float(a.bottom)});
  // The active quest's marker as it stands now.
  ChCliQuestPosition active{};
  if (ChCliGetActiveQuest(&active) && std::isfinite(active.marker.x) && std::isfinite(active.marker.y))
    GmMapViewSetMarkers(w->view, int32_t(active.questId),
                        GmMapWorldToMap(projection->missionArea, Vec2{active.marker.x, active.marker.y}),
                        GmMapNoPoint());
  return w;
}
