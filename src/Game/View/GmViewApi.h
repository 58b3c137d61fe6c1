#pragma once
// The game view and its HUD: the frame that shows the world while the player
// is on a map, the windows it hosts by child id (GmViewChildIdsApi.h), and
// what it reaches in the windows above it through slots (Game/Controls/
// GmWindowsApi.h).
//
// Rules every part of the game view, its camera, labels, compass and shared
// controls keeps (cited by number in their files):
//  1. Outside input: nothing a server message, client event or content file
//     carries reaches EdAssertFail. Where the value would break an invariant,
//     it is logged at level 2 (once per kind where it could repeat every
//     frame) and ignored or replaced by a default. Assertions stay for the
//     program's own misuse.
//  2. Records: one typed struct per game event and frame-message record,
//     pointer-sized where it holds an address; nothing reads a record by word
//     number. GmContext is read through named accessors.
//  3. Identity: a "character" is the player number (MsCliGetPlayerNumber);
//     the player's agent comes from ChCliGetPlayerAgentId. Each call says
//     which of the two it wants.
//  4. Mouse: buttons and held bits by role through FrButton* and FrMask*
//     (Platform/Os/OsMouseApi.h): right is button 2 and held bit 4, middle is
//     button 1 and held bit 2.
//  5. Vertical words: fields are named by coordinate; "top" is the visual
//     top; computed placements are checked in root coordinates.
//  6. Events: numbers only through the game event registry
//     (Client/Event/GameEventTable.inc, sent with GameEvtSend). Label hover is
//     0x10000185, the credits 0x1000016B; camera request 1 is raised by
//     0x1000008B and lowered by 0x1000008C.
//  7. Time and chance: TimeGetMs and the frame times come from the clocks
//     tests replace; intervals are unsigned differences; RandFloat, RandUint
//     and RandFloatRange come from the context's generator, which tests seed.
//  8. Text ids: TextIdNone (100298), TextIdEmpty (1), the placeholder 3, the
//     lone number 4, the lone literal 8 (Engine/Text/TextApi.h).
//  9. FrFadeTo with flag 1 releases the frame when the fade ends; labels,
//     popups and effects remove themselves through it.
// 10. A call into a part not built yet starts in its module's file with the
//     interim answer that part will give; the part replaces it.
// 11. Argument orders: AvGetAgentPos(agent, out); AvCharFade(agent, opacity,
//     milliseconds).
// 12. Text colours: CtlTextMlSetColor (message 74) is a plain text's colour
//     but a marked-up text's link colour; a marked-up text gets its span
//     colour with message 77.
// 13. GrTransLookAt multiplies onto the stack top: a caller that wants a
//     fresh view calls GrTransIdentity on that stack first.
#include "Game/Camera/GmCamApi.h"
#include "Game/Compass/CompassApi.h"
#include "Game/Label/AtApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/View/GmWalkApi.h"
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// ---- The game view frame ------------------------------------------------------------------
// Its frame procedure; the UI shell's GmViewProc reaches it through its slot.
uint32_t GmViewProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// View flags.
enum GmViewFlags : uint32_t {
  GM_VIEW_CURSOR_MOVED = 0x1,        // re-pick the hovered agent at the next evaluation
  GM_VIEW_LABEL_HOVER = 0x2,         // a world label names the hovered agent
  GM_VIEW_SKILL_TRACE = 0x4,
  GM_VIEW_EXAMINE = 0x8,
  GM_VIEW_OVERVIEW_MADE = 0x10,      // the match overview was created once
  GM_VIEW_TITLE_AFTER_CINEMATIC = 0x20,
  GM_VIEW_TITLE_AFTER_GUILD = 0x40,
  GM_VIEW_CLICK_TARGETS_ONCE = 0x80,
  GM_VIEW_CURSOR_OVER_VIEW = 0x100,
  GM_VIEW_DROP_PICKING = 0x200,
  GM_VIEW_NO_GROUND_MOVE = 0x400,
  GM_VIEW_REFLECT_MODELS = 0x800,
  GM_VIEW_FOG = 0x1000,              // the last main map pass saw water
  GM_VIEW_NAMES_ONE = 0x4000,
  GM_VIEW_NAMES_TWO = 0x8000,
  GM_VIEW_SELECT_ONLY = 0x10000,
  GM_VIEW_CONCISE_SKILLS = 0x20000,
  GM_VIEW_NO_LOADING_FRAME = 0x40000,  // no post-processing; the score band sits higher
  GM_VIEW_WORLD_MAP_SHOWN = 0x80000,
};

// The hide reasons of a HUD child: it shows only while its byte is 0.
enum GmViewHideReason : uint32_t {
  GM_HIDE_OWN_RULE = 0,
  GM_HIDE_WHOLE_HUD = 1,
  GM_HIDE_WORLD_MAP = 2,
  GM_HIDE_PREFERENCE = 3,
};

// The state of the one game view, reset at every creation.
struct GmViewState {
  uint32_t flags;
  Vec3 eye, target;
  float fov;  // radians
  uint8_t hideMask[GM_CHILD_HIDE_MASK_SIZE];
  uint32_t fogFlag, fogColour;  // the main map pass's screen effect, for post-processing
  Vec2 screenSize;
  float clickCounter;
  uint32_t lastTradePromptMs;
  uint32_t upgradeRecord[4];  // the upgrade window's record {b, a, d, c}
  uint32_t salvagePair[2];    // the item and the salvage kit
  uint32_t pendingAgent;
  uint32_t observerFrames;  // children 134
  uint32_t hoveredKind;
  uint32_t drawCounter;
  uint32_t nameWords[2];
  Vec2 cursorPoint;        // -1..1 over the view
  uint32_t connectFlags;   // the mission-connect flags it was created with
  FrId frame;
};
const GmViewState& GmViewGetState();
// The view frame, 0 when none exists.
FrId GmViewGetFrame();

// A HUD frame with a placement preference; `always` ignores the preference's visibility bit.
struct GmViewHudFrame {
  uint32_t child;
  const wchar* name;
  uint32_t pref;
  uint32_t always;
};
constexpr uint32_t GM_VIEW_HUD_PLAYER_ROWS = 26;
constexpr uint32_t GM_VIEW_HUD_OBSERVER_ROWS = 9;
extern const GmViewHudFrame kGmViewHudPlayer[GM_VIEW_HUD_PLAYER_ROWS];
extern const GmViewHudFrame kGmViewHudObserver[GM_VIEW_HUD_OBSERVER_ROWS];
// The list in use: the observer's while observing.
const GmViewHudFrame* GmViewHudFrames(uint32_t* count);

void GmViewCreate(FrId view, uint32_t connectFlags);
void GmViewResetState(FrId view);
void GmViewCreateHud(FrId view);
void GmViewCreateStartMenuIcons(FrId view);
void GmViewFrameUpdate(FrId view, float seconds, uint32_t frameRecord[2]);
void GmViewSimulate(FrId view, float smoothed, float raw);
void GmViewRender(FrId view, float fraction);
void GmViewSetCamera(FrId view, const Vec3& eye, const Vec3& target, float fov);
void GmViewUpdateCursor(FrId view);
void GmViewOnSize(FrId view, Vec2 size);
void GmViewPostProcess(FrId view);
void GmViewDestroy(FrId view);
void GmViewShutdown();
void GmViewShowGuildMessages();

// ---- HUD visibility, placement and overlays -------------------------------------------------
int GmViewIsChildShown(uint32_t id);
int GmViewHideReasonClear(uint32_t id, uint32_t reason);
void GmViewSetChildHidden(FrId view, uint32_t id, int shown, uint32_t reason);
// Kind 1: the whole HUD (ids 10-133, reason 1); kind 2: under the world map (11-131, reason 2).
void GmViewSetHudHidden(FrId view, uint32_t kind, int shown);
void GmViewApplyHudPlacement(FrId view, const GmViewHudFrame& row);
void GmViewApplyHudPlacements(FrId view);
// A window preference changed: its row, when it has one, is applied again.
void GmViewOnWindowPrefChanged(FrId view, uint32_t pref);
void GmViewToggleWorldMap(FrId view);
void GmViewShowWorldMap(FrId view, int open);
void GmViewShowPartyWindow(FrId view, int show);
void GmViewTogglePartyWindow(FrId view);
void GmViewOnTimer(FrId view, uint32_t timer);
// Notifications of the world map, the party window and the observer party frames; 1 when handled.
int GmViewOnHudNotify(FrId view, const FrNotifyRec* rec);
void GmViewShowErrorText(FrId view, const wchar* text);
void GmViewShowRedirect(FrId view);
// The world map overlay's application values.
enum GmViewWorldMapValue : uint32_t {
  GM_WORLD_MAP_FADING_IN = 0,
  GM_WORLD_MAP_FADING_OUT = 1,
  GM_WORLD_MAP_SHOWN = 2,
};

// ---- Window registry ---------------------------------------------------------------------------
// One row per window kind 0 to 56 (child kind + 18); a kind above 56 is a
// fatal assertion everywhere below.
struct GmViewWindowDesc {
  FrProc proc;
  const wchar* name;
  uint32_t dialogFlags;  // handed to UiCtlDlgProc; 0x8 and 0x10 keep the saved width and height
  uint32_t style;
  uint32_t state;   // 0x1 open state kept in the preference's visibility bit; 0x2 reopened without an entry
  uint32_t title;   // text id; 100298 or more: none
  uint32_t action;  // the key-binding action whose key the title shows; 298: none
  uint32_t entry;   // start-menu entry; 17: none
  uint32_t pref;    // window preference; 102 or more: none
};
const GmViewWindowDesc& GmViewWindowRow(uint32_t kind);
// The open window of the kind, or 0.
FrId GmViewFindWindow(FrId view, uint32_t kind);
// Opens (raises an open one; with user data re-creates it) or closes the
// window; answers it, or 0 when closed or not made.
FrId GmViewOpenWindow(FrId view, uint32_t kind, int open, uintptr_t userData);
// Opens the window when it is not open, else closes it.
FrId GmViewToggleWindow(FrId view, uint32_t kind);
void GmViewApplyPlacement(FrId window, uint32_t keepWidth, uint32_t keepHeight, uint32_t pref);
int GmViewWindowKeepsOpen(uint32_t kind);
int GmViewWindowReopensAlone(uint32_t kind);
// The dialog frame reported a move or resize of `window` (event 0x10000083).
void GmViewSaveWindowPlacement(FrId view, FrId window);
// Every window but the trade window is asked to close; then the chat is told.
void GmViewCloseAllWindows(FrId view);
// The two NPC dialogue windows (kinds 25 and 55).
void GmViewCloseNpcWindows(FrId view);
void GmViewActivateStartMenuEntry(FrId view, uint32_t entry);

// ---- Key-binding actions ----------------------------------------------------------------------
// Filter requests of GmViewAgentFilter.
enum : uint32_t {
  GM_VIEW_FILTER_A = 0x8000,
  GM_VIEW_FILTER_B = 0x4000,
  GM_VIEW_FILTER_C = 0x2000,
};
// The agent view's filter word for the requests; `targeting` leaves out the
// name-only bits 0x600 of filter B.
uint32_t GmViewAgentFilter(uint32_t requests, int targeting);
void GmViewSelectPartyEntry(uint32_t n);
void GmViewCyclePartyEntry(int forward);
void GmViewUseHeroSkill(int32_t partyPosition, uint32_t slot);

// ---- What the view calls in the world, each frame ---------------------------------------------
// One table so that tests can record the frame's calls in order; the program
// keeps the real ones (GmViewWorldReal).
struct GmViewWorld {
  void (*camFrame)(Vec3* eye, Vec3* target, float seconds, float* fov);
  int (*mapUpdate)(const Vec3& eye, const Vec3& target, float seconds, const Vec3& up, Vec3* direction);
  void (*mapDrawReflection)(uint32_t count, HandleRec* const* models, float seconds);
  void (*mapDraw)(Array<HandleRec*>* list, Array<HandleRec*>* extra, float seconds, uint32_t* fogFlag,
                  uint32_t* fogColour);
  void (*mapEnvSelectLight)(uint32_t kind);
  uint32_t (*modelAdvanceTime)(float seconds);
  void (*modelViewChanged)(float px, float py, float pz, float dx, float dy, float dz);
  void (*modelViewPush)();
  void (*modelViewPop)();
  uint32_t (*avRenderCollect)(Array<HandleRec*>* models, uint32_t* first, float time, uint32_t* count);
  void (*useDefaultLightZone)(uint32_t count, HandleRec* const* models);
  void (*endScene)();
  void (*postProcApply)(uint32_t sceneCount, HandleRec* const* scene, uint32_t extraCount, HandleRec* const* extra,
                        int clearAll, uint32_t clearColour);
  uint32_t (*avPickAgentAt)(uint32_t filter, float x, float y);
  void (*avSetHoverAgent)(uint32_t agent);
  void (*avSetCamera)(const Vec3& eye, const Vec3& target);
  void (*avUpdate)(float seconds);
  void (*archiveStep)();
  void (*textCacheUpdate)(uint32_t ms);
  void (*textFlushBuffers)();
  void (*flushOutput)(uint32_t ms);
  void (*mapClientTick)(float seconds);
  uint32_t (*agentKind)(uint32_t agent);
  uint32_t (*charStance)(uint32_t agent);
  // The view's cursor: an archive file's image (hotspot 0, 0), or cleared for 0.
  void (*setCursor)(FrId view, uint32_t file);
  bool (*cinematicActive)();
};
const GmViewWorld& GmViewWorldReal();
// Test seam: the table in force (null: the real one).
void GmViewTestSetWorld(const GmViewWorld* world);
// Benchmark seam: `frame` is the view with that camera, without creating its HUD.
void GmViewTestAdopt(FrId frame, const Vec3& eye, const Vec3& target, float fov);
// Test seam: where the cursor is and what it is over (flags 0x1, 0x2, 0x100, 0x200).
void GmViewTestSetCursor(Vec2 point, uint32_t flags);

// ---- Neighbours' names the view calls ----------------------------------------------------------
// The game camera, the movement input and the world-attached labels have
// headers of their own (Camera/GmCamApi.h, View/GmWalkApi.h, Label/AtApi.h).
// The HUD clock is the loading frame's part (View/LdApi.h).
// The compass has a header of its own (Compass/CompassApi.h).
// The skill lists' owners: Controls/GmCtlSkListApi.h.
