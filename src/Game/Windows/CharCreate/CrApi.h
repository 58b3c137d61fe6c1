#pragma once
// Character creation: the creation context (every value the player has chosen,
// and the requests that keep the server's creation character in step), the
// creation window with its six steps, and the step bar. The UI shell reaches
// the window only through its neighbour slot (charCreateProc).
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Ui/UiGameApi.h"

#include <cstdint>

// ---- Context events: broadcasts private to the creation window's family --------------
enum CrEvent : uint32_t {
  CR_EVT_FIELD = 0x20000000,       // p1: the appearance field that changed (3: the profession)
  CR_EVT_SEX = 0x20000001,
  CR_EVT_CHAPTER = 0x20000002,     // p1: the chapter
  CR_EVT_READY = 0x20000003,       // readiness to create changed
  CR_EVT_SLOT_ITEM = 0x20000004,   // p1: the doll slot whose item changed
  CR_EVT_OPTIONS = 0x20000005,
  CR_EVT_PROFESSION = 0x20000006,  // the server confirmed a profession
  CR_EVT_STEP = 0x20000008,
};

// Appearance fields of the appearance word.
enum CrField : uint32_t {
  CR_FIELD_FACE = 0,
  CR_FIELD_HAIR_COLOR = 1,
  CR_FIELD_HAIR_STYLE = 2,
  CR_FIELD_PROFESSION = 3,
  CR_FIELD_VARIANT = 4,
  CR_FIELD_HEIGHT = 5,
  CR_FIELD_SEX = 6,
  CR_FIELD_SKIN = 7,
};

enum CrStep : uint32_t {
  CR_STEP_CHAPTER = 0,
  CR_STEP_PROFESSION = 1,
  CR_STEP_SEX = 2,
  CR_STEP_APPEARANCE = 3,
  CR_STEP_BODY = 4,
  CR_STEP_NAME = 5,
  CR_STEP_COUNT = 6,  // also "no step yet"
};

constexpr uint32_t CR_DOLL_SLOTS = 9;
constexpr uint32_t CR_VARIANTS = 3, CR_PROFESSIONS = 11;
constexpr uint32_t CR_WORD_COUNT = CR_VARIANTS * 2 * CR_PROFESSIONS;  // 66
constexpr uint32_t CR_PROFESSION_NONE = 11;                          // no profession pending
constexpr uint32_t CR_SLOT_KIND_NONE = 9;
// Options bits.
constexpr uint32_t CR_OPTION_HEADGEAR = 0x1, CR_OPTION_PVP = 0x2;
// The waits of the request throttle and the dye debounce.
constexpr uint32_t CR_PROFESSION_WAIT_MS = 50, CR_DYE_WAIT_MS = 500;

struct CrSlot {
  uint32_t dye;
  uint32_t flags;  // bit 0: the dye changed
};

// Everything chosen during creation; owned by the window, handed to every
// step control as its creation data.
struct CrContext {
  uint32_t words[CR_WORD_COUNT];  // index variant * 22 + sex * 11 + profession
  uint32_t nameOk;
  uint32_t createRequested;
  uint32_t busy;
  uint32_t options;
  uint32_t variant;
  FrId pregameFrame;
  uint32_t sex;
  uint32_t step;
  uint32_t slotItem[CR_DOLL_SLOTS];
  CrSlot slot[CR_DOLL_SLOTS];
  uint32_t requestedMask;
  uint32_t deferredMask;
  uint32_t lastDyeTime;
  uint32_t chapter;
  uint32_t profession;
  uint32_t lastProfessionTime;
  uint32_t pendingProfession;
};

// ---- The context -------------------------------------------------------------------
void CrContextInit(CrContext* ctx, FrId pregameFrame);
uint32_t CrContextGetWord(const CrContext* ctx);
uint32_t CrContextGetWordForSex(const CrContext* ctx, uint32_t sex);
uint32_t CrContextGetField(const CrContext* ctx, uint32_t field);
uint32_t CrContextGetVariant(const CrContext* ctx);
uint32_t CrContextGetSex(const CrContext* ctx);
uint32_t CrContextGetProfession(const CrContext* ctx);
uint32_t CrContextGetChapter(const CrContext* ctx);
uint32_t CrContextGetStep(const CrContext* ctx);
bool CrContextIsPvp(const CrContext* ctx);
bool CrContextTestFlags(const CrContext* ctx, uint32_t mask);
uint32_t CrContextGetSlotDye(const CrContext* ctx, uint32_t slot);
// Read live from the first bag of the inventory.
uint32_t CrContextGetSlotItem(const CrContext* ctx, uint32_t slot);
bool CrContextIsSlotBusy(const CrContext* ctx, uint32_t slot);
uint32_t CrSlotKind(uint32_t slot);  // the item slot kind of a doll slot; 9: none
bool CrContextIsIdle(const CrContext* ctx);
bool CrContextIsReady(const CrContext* ctx);
bool CrContextHasPendingProfession(const CrContext* ctx);

void CrContextSetStep(CrContext* ctx, uint32_t step);
void CrContextSetPvp(CrContext* ctx);
void CrContextClearPvp(CrContext* ctx);
void CrContextSetSex(CrContext* ctx, uint32_t sex);
void CrContextSetChapter(CrContext* ctx, uint32_t chapter);
// Fields 0, 1, 2, 5 and 7, by choice index.
void CrContextSetField(CrContext* ctx, uint32_t field, uint32_t index);
void CrContextSetNameOk(CrContext* ctx, uint32_t ok);
void CrContextSetFlags(CrContext* ctx, uint32_t mask);
void CrContextClearFlags(CrContext* ctx, uint32_t mask);
void CrContextSetSlotDye(CrContext* ctx, uint32_t slot, uint32_t dye);
void CrContextRequestProfession(CrContext* ctx, uint32_t profession);
void CrContextRequestProfessionNow(CrContext* ctx, uint32_t profession);
void CrContextMarkCreating(CrContext* ctx);
// The server's answers.
void CrContextOnItemAdded(CrContext* ctx, uint32_t item);
void CrContextOnItemRemoved(CrContext* ctx, uint32_t item);
void CrContextOnProfession(CrContext* ctx, uint32_t profession);
// The window's request pump.
void CrContextSendProfession(CrContext* ctx, uint32_t profession);
void CrContextSendDye(CrContext* ctx, uint32_t slot);
void CrContextQueueDye(CrContext* ctx, uint32_t slot);
void CrContextBeginRequest(CrContext* ctx);
void CrContextEndRequest(CrContext* ctx);
void CrContextPlayMusic(const CrContext* ctx);

// ---- Appearance helpers ------------------------------------------------------------
// A random appearance word for (variant, profession, sex); 0 when the variant
// has no face, hair style or random-eligible colour for it.
uint32_t CrContextRandomWord(uint32_t variant, uint32_t profession, uint32_t sex);
// The stored value of choice `index` of a field, and its inverse.
uint32_t CrAppearanceValue(uint32_t field, uint32_t index, uint32_t variant, uint32_t sex, uint32_t profession);
uint32_t CrAppearanceChoice(uint32_t field, uint32_t value, uint32_t variant, uint32_t sex, uint32_t profession);
// The word with one field replaced by `value`.
uint32_t CrAppearanceWordWith(uint32_t word, uint32_t field, uint32_t value);
// The number of choices of a field for the context's current word.
uint32_t CrAppearanceChoiceCount(const CrContext* ctx, uint32_t field);
// Chapter 1-3 (or -1) to the appearance variant; chapter 4 is fatal.
uint32_t CrChapterToVariant(int32_t chapter);
bool CrContextProfessionAllowed(const CrContext* ctx, uint32_t profession);
// One of the default dyes, drawn at random; 0 when there is none.
uint32_t CrRandomDye();
// The music value of a profession.
uint32_t CrProfessionMusic(uint32_t profession);

// ---- The window --------------------------------------------------------------------
enum CrChild : int32_t {
  CR_CHILD_APPEARANCE = 0,
  CR_CHILD_BODY_SCALE = 1,
  CR_CHILD_CAMERA_HELP = 2,
  CR_CHILD_CHAPTER = 3,
  CR_CHILD_DOLL = 4,
  CR_CHILD_ITEM_COLOR = 5,
  CR_CHILD_NAME = 6,
  CR_CHILD_PROFESSION = 7,
  CR_CHILD_SEX = 8,
  CR_CHILD_STATE = 9,
  CR_CHILD_CANCEL = 10,
  CR_CHILD_CREATE = 11,
  CR_CHILD_NEXT = 12,
  CR_CHILD_PREV = 13,
  CR_CHILD_TITLE = 14,
  CR_CHILD_TABLE_COUNT = 15,
  CR_CHILD_NET_WAIT = 16,
  CR_CHILD_CREATE_ERROR = 17,
  CR_CHILD_PLAY_ERROR = 18,
};
// Notifications to the window's parent.
constexpr uint32_t CR_NOTIFY_BACK = 6, CR_NOTIFY_CANCELLED = 7, CR_NOTIFY_CREATED = 8;
// A step control's "next step" notification.
constexpr uint32_t CR_NOTIFY_NEXT = 6;
// The name step's message: copy the typed name (p1: characters, p2: wchar buffer).
constexpr uint32_t CR_MSG_NAME_COPY = 70;
// The window's message: its context into *(CrContext**)p2 (for tests).
constexpr uint32_t CR_MSG_GET_CONTEXT = 71;
// The step buttons' message: the selected step.
constexpr uint32_t CR_STATE_MSG_SELECTED = 70;
// The click of every navigation.
constexpr uint32_t CR_SOUND_CLICK = 175328;

// The created character handed to the parent with notification 8.
constexpr uint32_t CR_CREATED_DATA_MAX = UI_CREATED_DATA_MAX, CR_NAME_CHARS = UI_CREATED_NAME_CHARS;
using CrCreatedRecord = UiCreatedCharacter;

// Test seam: what sends the play command for the created character's name
// (null: the authentication server's name command). Answers the one before.
using CharCreatePlayCommand = void (*)(const wchar* name);
CharCreatePlayCommand CharCreateTestSetPlayCommand(CharCreatePlayCommand send);

uint32_t CharCreateProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CharCreateCameraHelpProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CharCreateBtnCancelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CharCreateBtnCreateProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CharCreateBtnNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CharCreateBtnPrevProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The step bar and its buttons.
uint32_t CrStateProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CrStateButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The camera mode of the pre-game scene for a step; `reached` is kept.
uint32_t CrStateCameraMode(uint32_t step, bool* reached);
// The highlight's eight vertices over a button of w x h whose label is
// labelWidth wide.
struct CrStateHighlightVertex {
  float x, y, z, u, v;
};
void CrStateHighlightVertices(float w, float h, float labelWidth, CrStateHighlightVertex out[8]);
// The step controls (those not built yet pass every message on).
uint32_t CrAppearanceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CrBodyScaleProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CrChapterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CrAppearanceDollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CrItemColorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CrNameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CrProfessionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CrSexProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- The appearance step ---------------------------------------------------------------
// Four pickers of up to sixteen doll cells each; the one under the mouse is active.
constexpr uint32_t CR_APPEARANCE_PICKERS = 4, CR_APPEARANCE_CELLS = 16;
// The art: the picker's background (128 x 128 nine-grid), a cell's frame
// (64 x 64), the label's backdrop (256 x 64); the click of a cell.
constexpr uint32_t CR_APPEARANCE_BACKGROUND_FILE = 164457, CR_APPEARANCE_CELL_FILE = 164437,
                   CR_APPEARANCE_LABEL_FILE = 164439;
constexpr uint32_t CR_SOUND_APPEARANCE = 175330;
// The keys a picker moves through its grid with: a row on, one back, one on, a row back.
constexpr uint32_t CR_KEY_ROW_ON = 28, CR_KEY_BACK = 29, CR_KEY_ON = 30, CR_KEY_ROW_BACK = 31;
// A picker's messages: 70 activate (p1: 1 active); 71 its state into *(CrAppearancePickState*)p2.
constexpr uint32_t CR_PICK_MSG_ACTIVATE = 70, CR_PICK_MSG_STATE = 71;
// A cell's messages: 84 selected (p1), 85 fade (p1: float[3] from, to, seconds),
// 86 its state into *(CrAppearanceCellState*)p2.
constexpr uint32_t CR_CELL_MSG_SELECTED = 84, CR_CELL_MSG_FADE = 85, CR_CELL_MSG_STATE = 86;
struct CrAppearancePickData {
  CrContext* ctx;
  uint32_t field, cellStyle;
};
struct CrAppearanceCellData {
  CrContext* ctx;
  uint32_t field, index;
};
// A critically damped spring reaching `target` in about `smooth` seconds.
struct CrSpring {
  float current, target, velocity, smooth;
};
void CrSpringStep(CrSpring* s, float seconds);
struct CrFade {
  float from, to, duration, elapsed;
};
struct CrAppearancePickState {
  bool active, needsRefresh, reloadPending;
  uint32_t loaded;
};
struct CrAppearanceCellState {
  CrSpring size, lift;
  CrFade fade;
  bool selected, hovered;
};
// Cell `index`'s base point in a picker `pickerHeight` high (rows of four,
// the first at the top).
Vec2 CrAppearanceCellBase(uint32_t index, float pickerHeight);
// A picker's size for `count` choices: every row counted, a partial last one too.
Vec2 CrAppearancePickSize(uint32_t count);
// The choice after key `key` from choice `c` of `n` (n = 0: c unchanged).
uint32_t CrAppearanceKeyStep(uint32_t key, uint32_t c, uint32_t n);
uint32_t CrAppearancePickProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CrAppearanceCellProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- The body step's height slider ----------------------------------------------------
// The height field's range, and the slider's sound.
constexpr int32_t CR_HEIGHT_LOWEST = -8, CR_HEIGHT_HIGHEST = 7;
constexpr uint32_t CR_SOUND_HEIGHT = 175332;
// The control's messages: 71 the slider's track model (p1, the control takes
// the handle); 72 its state into *(CrBodyScaleState*)p2.
constexpr uint32_t CR_SCALE_MSG_TRACK = 71, CR_SCALE_MSG_STATE = 72;
struct CrBodyScaleState {
  float lastBottom, lastTop, clock;
  bool hasTrack;
};
// The character's projected vertical extent, normalized screen values; (0, 0): none.
struct CrExtent {
  float bottom, top;
};
enum CrScaleMove : uint32_t { CR_SCALE_KEEP, CR_SCALE_PLACE, CR_SCALE_HIDE };
bool CrBodyScaleExtentValid(CrExtent extent);
// What a frame does with the extent, given the stored top and the control's opacity.
CrScaleMove CrBodyScaleDecide(CrExtent extent, float lastTop, float opacity);
struct CrBodyScaleRect {
  Vec2 pos, size;
};
struct CrBodyScaleLayout {
  CrBodyScaleRect slider, marker, label;  // the label's size is its own
};
// Where the parts stand for the extent's frame coordinates y0 (bottom) and y1 (top).
CrBodyScaleLayout CrBodyScaleLayoutFor(float y0, float y1, float halfWidth);
uint32_t CrScaleSliderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CrSliderMarkerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Swallows the hit test: the frame is never under the mouse.
uint32_t CrNoHitProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- The body step's armour colours ------------------------------------------------------
// A picker per doll slot 0-4 (child id = slot), its label at slot + 5.
constexpr uint32_t CR_COLOR_PICKERS = 5, CR_DEFAULT_DYES = 8;
constexpr int32_t CR_COLOR_CHILD_SHOW_HEAD = 0, CR_COLOR_CHILD_ICON = 1, CR_COLOR_CHILD_SWATCHES = 2;
// A picker's messages: 70 the dye (p1), 71 the item (p1, 0: none), 72 redraw the item.
constexpr uint32_t CR_COLOR_MSG_DYE = 70, CR_COLOR_MSG_ITEM = 71, CR_COLOR_MSG_REDRAW = 72;
// A picker's notifications: 6 show headgear (p1: on), 7 a dye (p1: slot, p2: default dye index).
constexpr uint32_t CR_COLOR_NOTIFY_SHOW_HEAD = 6, CR_COLOR_NOTIFY_DYE = 7;
// The label text of a doll slot (0-8).
uint32_t CrItemColorLabelText(uint32_t slot);
uint32_t CrItemColorPickProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The dark band behind a picker's label.
uint32_t CrLabelBackdropProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- The creation doll and its download indicator ---------------------------------------
// The indicator's messages: 70 an item slot kind waits for its files (p1:
// kind), 71 it stopped waiting (p1: kind); 72 its state into *(CrDownloadState*)p2.
constexpr uint32_t CR_DOWNLOAD_MSG_WAIT = 70, CR_DOWNLOAD_MSG_DONE = 71, CR_DOWNLOAD_MSG_STATE = 72;
// The indicator's words and its icons' image list (eight cells of 32 x 32).
constexpr uint32_t CR_DOWNLOAD_TEXT = 684, CR_DOWNLOAD_ICONS_FILE = 122641;
constexpr uint32_t CR_DOWNLOAD_NO_ICON = 8;
constexpr float CR_DOWNLOAD_SPACING = 28, CR_DOWNLOAD_ICON = 24, CR_DOWNLOAD_FADE = 0.5f;
// The icon cell of an item slot kind (0-8); CR_DOWNLOAD_NO_ICON: none.
uint32_t CrDownloadIconCell(uint32_t kind);
constexpr uint32_t CR_DOWNLOAD_MAX = 9;
struct CrDownloadEntry {
  uint32_t kind;
  float start, target, progress;
};
struct CrDownloadState {
  uint32_t count;
  CrDownloadEntry entries[CR_DOWNLOAD_MAX];
};
uint32_t CrDownloadProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The files the dolls have asked after (for tests: emptied with the last doll).
uint32_t CrDollFileCacheCount();

// ---- The steps' cards ----------------------------------------------------------------
// A one-stage card material (operations 0 and 0x180) of an archive file's
// picture loaded with `loadFlags`; the caller closes it.
constexpr uint32_t CR_CARD_STAGE = 0x180;
constexpr uint32_t CR_CHAPTER_CARD_LOAD = 64, CR_CHAPTER_CARD_MATERIAL = 256;
constexpr uint32_t CR_PROFESSION_CARD_LOAD = 32, CR_PROFESSION_CARD_MATERIAL = 384;
HGrMaterial CrCardMaterial(uint32_t fileId, uint32_t loadFlags, uint32_t materialFlags);
// Chapters 1-3 (any other is fatal).
uint32_t CrChapterCardFile(uint32_t chapter);
HGrMaterial CrChapterCardMaterial(uint32_t chapter);
// Professions 1-10 (any other is fatal for the card, 0 for the text).
uint32_t CrProfessionCardFile(uint32_t profession);
uint32_t CrProfessionDescriptionText(uint32_t profession);
HGrMaterial CrProfessionCardMaterial(uint32_t profession);

// ---- The sex step's previews -----------------------------------------------------------
constexpr uint32_t CR_SEX_RENDER_TARGETS = 0x80000;  // device option 19: render to textures
constexpr uint32_t CR_SEX_TARGET_WIDTH = 256, CR_SEX_TARGET_HEIGHT = 512;
constexpr uint32_t CR_SEX_ATTACH_KEY = 36543;  // the model's point the camera looks at
constexpr float CR_SEX_FOV = 0.3126069903373718f, CR_SEX_DISTANCE = 1000;
// The device calls of the previews (a seam for the tests, which watch the
// order of the calls and make the device refuse).
struct CrSexCalls {
  HGrTexture (*createTarget)(ImgSize size, int withAlpha);
  void (*setTarget)(HGrDevice device, HGrTexture texture, int depth);
  int (*endScene)(HGrDevice device);
  void (*clear)(HGrDevice device, uint32_t flags, const uint32_t* argb);
  void (*render)(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags);
  int (*validate)(HGrDevice device, HGrMaterial material);
  int (*commit)(HGrDevice device);
};
extern CrSexCalls g_crSexCalls;
// The two targets shared by every sex step alive, made when missing; a
// target the device cannot draw to, a material it refuses or options it
// cannot commit release both (the cards show their pictures).
void CrSexCreateTargets();
void CrSexReleaseTargets();
HGrTexture CrSexTarget(uint32_t sex);
HGrMaterial CrSexTargetMaterial(uint32_t sex);
// The preview projection: a window of the field of view `fov` across the
// width, at `distance`, on the projection stack (reset first). The select
// screen's portraits and the card row use it too.
void CrPreviewProjectionOwn(Vec2 viewport, float fov, float distance);
