// The notices' neighbours as the program has them, and their slots of the
// windows seam.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Cinematic/CiCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Notice/GmNoticeApi.h"

// Answers the notices' questions with short calls into the game's clients and draws the quest
// display's model through the engine. Callers go through GmNoticePeersGet, which gives the
// program's own object unless a test has put another in force. A model's life runs from ModelStart
// over repeated ModelDraw calls to ModelClose. Static initialisation also enters the notices'
// procedures into the windows seam, and a flag per problem kind keeps the log to one line for
// each.
uint32_t GmNoticePeers::MapId() { return MsCliGetMapId(); }
uint32_t GmNoticePeers::InstanceType() { return MsCliGetInstanceType(); }
uint32_t GmNoticePeers::DisplayType(uint32_t map) { return GmMissionDisplayType(map); }
// The bound check keeps a map id from the server from reading past the table; callers must expect
// null.
const ConstMissionRec* GmNoticePeers::Mission(uint32_t map) { return map < CONST_MAP_COUNT ? ConstGetMission(map) : nullptr; }
uint32_t GmNoticePeers::HallGuild() { return GuCliGetHallGuild(); }
const wchar* GmNoticePeers::GuildName(uint32_t guild) { return GuCliGetGuildString(guild); }
const wchar* GmNoticePeers::GuildTag(uint32_t guild) { return GuCliGetGuildTag(guild); }
// On false neither output is written, so the caller must not read them.
bool GmNoticePeers::MapEntry(uint32_t map, const wchar** name, const wchar** tag) {
  const GuCliListEntry* entry = GuCliFindMember(map);
  if (!entry) return false;
  *name = entry->name;
  *tag = entry->tag;
  return true;
}
uint32_t GmNoticePeers::MissionFlag2() { return MsCliTestMissionFlag2() ? 1 : 0; }
void GmNoticePeers::RequestSkip() { CiCliRequestSkip(); }
uint32_t GmNoticePeers::PartyFlag4() { return PyCliTestFlag4() ? 1 : 0; }
void GmNoticePeers::PostText(uint32_t channel, const wchar* text) { CommCliPostText(channel, text); }
// The reward kinds' names are not in the constant tables yet: the placeholder.
uint32_t GmNoticePeers::RewardKindName(uint32_t) { return TextIdPlaceholder; }

// On success the caller owns both the model and the light and gives them back through ModelClose.
// On false none of the three outputs has been written.
bool GmNoticePeers::ModelStart(uint32_t file, uint32_t sequence, HModel* model, HandleRec** light, float* seconds) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  const float origin[3] = {0, 0, 0};
  const HModel made = ModelCreateFromFile(name, origin, 18, nullptr);
  uint32_t count = 0, first = 0;
  // The sequence can be looked up only once the model exists, so a model made in vain is closed
  // again here.
  ModelGetSequenceInfo(made, sequence, &count, &first);
  if (!count) {
    HandleClose(made);
    return false;
  }
  uint32_t id = 0, extra = 0;
  // The length is asked by the index found above, while playing takes the sequence's own id.
  ModelQuerySequence(made, first, &id, seconds, &extra);
  ModelPlaySequence(made, sequence, 4);
  const uint32_t white = 0xFFFFFFFF;
  HGrLight made2 = GrLightCreate(GR_LIGHT_DIRECTIONAL, &white, 1);
  GrLightSetDirection(made2, Vec3{1, -1, 1}, 0);
  GrLightSetDiffuse(made2, &white, 0.5f);
  // Left off between draws; ModelDraw turns it on just around its own rendering, so it does not
  // light other models.
  GrLightDisable(made2);
  *model = made;
  *light = made2;
  return true;
}

// Either handle may be null and is then skipped.
void GmNoticePeers::ModelClose(HModel model, HandleRec* light) {
  if (model) HandleClose(model);
  if (light) HandleClose(light);
}

// Puts its own camera, light and fog in force and takes them back at the end, in reverse order, so
// that whatever is drawn next finds the state it left.
void GmNoticePeers::ModelDraw(HModel model, HandleRec* light, float seconds) {
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  // Both stacks multiply: the frames' own projection would bend the model's.
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspectiveForScreen(0, GM_QUEST_FOV, GM_QUEST_FAR);
  GrTransIdentity(GR_STACK_VIEW);
  // The up vector is -z, so z = -35 places the eye a little above the origin, about 252 units away
  // and well within the far distance of 1000.
  GrTransLookAt(GR_STACK_VIEW, Vec3{0, 250, -35}, Vec3{0, 0, 0}, Vec3{0, 0, -1});
  GrDeviceClear(nullptr, 2, nullptr);
  GrLightEnable(light);
  ModelDrawList list;
  // Must come before the camera and render calls: it moves the animation on by the given seconds
  // and fills the list they work on.
  ModelUpdateForDraw(model, &list, seconds, 0);
  const uint32_t black = 0;
  GrDevicePushFog(nullptr);
  GrDeviceSetFog(nullptr, &black, 0, 0);
  GrModelSetCameraMany(list.Count(), list.Data());
  GrDeviceRenderModels(nullptr, list.Count(), list.Data(), 0);
  GrDevicePopFog(nullptr);
  GrLightDisable(light);
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
}

namespace {
GmNoticePeers s_gmNoticeProgramPeers;
GmNoticePeers* s_gmNoticePeers = &s_gmNoticeProgramPeers;

// The variable exists for its initialiser: the fill runs during static initialisation, and the
// comma expression yields true.
const bool s_gmWinNoticeFilled = (GmWindowsFill({
                                      .GmCinematicEffectsProc = GmCinematicEffectsProcOwn,
                                      .GmMatchOverviewProc = GmMatchOverviewProcOwn,
                                      .GmOverlayProc = GmOverlayProcOwn,
                                      .GmQuestCompleteProc = GmQuestCompleteProcOwn,
                                      .GmLabelShowMapName = GmLabelShowMapNameOwn,
                                      .GmLabelCreate = GmLabelCreateOwn,
                                      .GmLabelFadeAll = GmLabelFadeAllOwn,
                                  }),
                                  true);
}  // namespace

GmNoticePeers& GmNoticePeersGet() { return *s_gmNoticePeers; }

namespace {
bool s_gmNoticeLogged[GM_NOTICE_PROBLEMS];
}  // namespace

// The flag belongs to the problem, not to the value: after tier 7 has been logged, tier 9 stays
// silent.
void GmNoticeLogOnce(GmNoticeProblem problem, const char* where, const char* what, uint32_t value) {
  if (s_gmNoticeLogged[problem]) return;
  s_gmNoticeLogged[problem] = true;
  LogMsg(2, "%s: %s (%u)", where, what, value);
}

void GmNoticeTestForgetLogs() {
  for (bool& logged : s_gmNoticeLogged) logged = false;
}
// Keeps the pointer without owning it, so a test's object must outlive its use or be replaced by
// null first.
void GmNoticeTestSetPeers(GmNoticePeers* peers) { s_gmNoticePeers = peers ? peers : &s_gmNoticeProgramPeers; }
