#pragma once
// The in-game store: its small controls (buttons with five looks and a
// pulsing glow, the picture that flies into the cart, the start page's
// banner, the requirement line, the badge, the border hooks) and the scene
// behind the store window (five background models blending over a gliding
// clear colour, with an overlay quad). The shell reaches the store only
// through its neighbour slots; the store calls the shell and below.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Net/Connection/GcAccountApi.h"

#include <cstdint>

// ---- The store's fixed files (the id plan's "store" block) ---------------------------
// The five looks of the store button: 128 x 128 pages of four 64 x 64 cells
// (normal, mouse over, selected, glow).
constexpr uint32_t STORE_FILE_BUTTON_LOOKS[5] = {237000, 237001, 237002, 237003, 237004};
// The requirement line's check cells: a 64 x 64 page of four 32 x 32 cells.
constexpr uint32_t STORE_FILE_CHECK_CELLS = 237005;
// The banner label's nine-grids, normal and under the mouse.
constexpr uint32_t STORE_FILE_LABEL = 237006, STORE_FILE_LABEL_HOVER = 237007;
// The badge's 128 x 128 picture.
constexpr uint32_t STORE_FILE_BADGE = 237008;
// The frame border's two nine-grids (the paint request's flag picks the second).
constexpr uint32_t STORE_FILE_BORDER = 237009, STORE_FILE_BORDER_ALT = 237010;
// The hover border's 32 x 32 nine-grid.
constexpr uint32_t STORE_FILE_HOVER_BORDER = 237011;
// The click sound.
constexpr uint32_t STORE_FILE_CLICK_SOUND = 237012;
// The banner's two side pictures (64 x 64), left and right.
constexpr uint32_t STORE_FILE_BANNER_SIDE_LEFT = 237013, STORE_FILE_BANNER_SIDE_RIGHT = 237014;
// The banner picture of kind k is STORE_FILE_BANNER_FIRST + k (kind 3 has none).
constexpr uint32_t STORE_BANNER_KINDS = 22;
constexpr uint32_t STORE_FILE_BANNER_FIRST = 237015;
constexpr uint32_t STORE_FILE_COUNT = 37;  // 237000 .. 237036
// The payment form's two pictures (128 x 32): the one always shown and the
// one of payment kind 8.
constexpr uint32_t STORE_FILE_PAY_PICTURE = 237037, STORE_FILE_PAY_PICTURE_KIND8 = 237038;
// The category tabs' strip (256 x 64).
constexpr uint32_t STORE_FILE_TAB_STRIP = 237039;
// The cart line's 16 x 16 picture.
constexpr uint32_t STORE_FILE_CART_LINE = 200559;
// The scene's fixed files (given ids, outside the plan's block).
constexpr uint32_t STORE_SCENE_MODELS = 5;
constexpr uint32_t STORE_FILE_SCENE_MODELS[STORE_SCENE_MODELS] = {193159, 193156, 296983, 272066, 200569};
constexpr uint32_t STORE_FILE_OVERLAY = 200556;
// The link page's 256 x 128 picture (a given id).
constexpr uint32_t STORE_FILE_LINK_PICTURE = 200561;

// ---- Glides ------------------------------------------------------------------------------
// A value eased toward its target by a critically damped step over the
// frame time (time constant T in seconds). A step of 0 seconds leaves it as
// it is.
struct StoreGlide {
  float time = 1.0f;
  float value = 0, target = 0, velocity = 0;
};
struct StoreGlide3 {
  float time = 1.0f;
  Vec3 value{0, 0, 0}, target{0, 0, 0}, velocity{0, 0, 0};
};
void StoreGlideStep(StoreGlide* glide, float dt);
// Per component: the same as three scalar steps.
void StoreGlideStep(StoreGlide3* glide, float dt);

// ---- Store button -------------------------------------------------------------------------
// Style bits choosing the look (first match in this order): 0x1000 look 0,
// 0x10000 look 4, 0x4000 look 2, 0x2000 look 1, 0x8000 look 3; none look 0.
constexpr uint32_t STORE_BTN_STYLE_LOOK0 = 0x1000, STORE_BTN_STYLE_LOOK4 = 0x10000, STORE_BTN_STYLE_LOOK2 = 0x4000,
                   STORE_BTN_STYLE_LOOK1 = 0x2000, STORE_BTN_STYLE_LOOK3 = 0x8000;
constexpr uint32_t STORE_BTN_STYLE_LOOKS = 0x1F000;
// Control messages: 70 press (select, notify, click sound), 71 pulsing
// on/off, 72 selected flag. The parent hears notification 6 on a press.
constexpr uint32_t STORE_MSG_PRESS = 70, STORE_MSG_PULSE = 71, STORE_MSG_SELECT = 72;
constexpr uint32_t STORE_NOTIFY_CLICK = 6;
// Text colours (ARGB): disabled, under the mouse, otherwise.
constexpr uint32_t STORE_TEXT_DISABLED = 0xFF808080u, STORE_TEXT_HOVER = 0xFFFFFFFFu, STORE_TEXT_PLAIN = 0xFFDCDCDCu;
// A disabled button's cell colour (143, 143, 143, 143).
constexpr uint32_t STORE_BTN_DISABLED_TINT = 0x8F8F8F8Fu;

struct StoreButton;
// Creation datum: the button's text (decoded), or null.
uint32_t StoreButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreButtonLook(uint32_t style);
// The cell drawn: 1 enabled under the mouse, else 2 selected in looks 0
// and 4, else 0.
uint32_t StoreButtonCell(uint32_t look, bool enabled, bool mouseOver, bool selected);
// Whether the look's square sits at the left end (looks 0 and 4).
inline bool StoreButtonSquareLeft(uint32_t look) { return look == 0 || look == 4; }
uint32_t StoreButtonTextColour(bool enabled, bool mouseOver);
// What a test reads of a button: its look, flags, glow and the last drawn cell.
struct StoreButtonState {
  uint32_t look;
  bool selected, pulsing;
  StoreGlide glow;
  HGrModel glowModel;
  uint32_t drawnCell;  // 4: none drawn yet
  FrRect drawnRect;
  uint32_t drawnColour;
  uint32_t textColour;  // the last colour given to the text
};
StoreButtonState StoreButtonStateOf(FrId button);
// The glow's one draw: the level's step, then the target flipped above 0.9
// (target 1) and below 0.1 (target 0).
void StoreButtonGlowStep(StoreGlide* glow, float dt);

// ---- Flying picture ---------------------------------------------------------------------
struct StoreFlyPictureRec {
  uint32_t pictureFile;
  float startX, startY, startWidth, startHeight;
  float endX, endY;
  uint32_t unused;
  float endSize;
};
// Creation datum: a StoreFlyPictureRec*.
uint32_t StoreFlyPictureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The placement at progress h: x, y, width, height.
struct StoreFlyPlace {
  float x, y, w, h;
};
StoreFlyPlace StoreFlyPicturePlace(const StoreFlyPictureRec& rec, float h);
constexpr float STORE_FLY_FADE_AT = 0.98f, STORE_FLY_FADE_SECONDS = 0.25f;
// Whether the picture still listens to draws (false once it has begun to fade).
bool StoreFlyPictureFlying(FrId picture);

// ---- Banner -------------------------------------------------------------------------------
struct StoreBannerKindRow {
  uint32_t title, body;  // text ids, 0 none
  bool blue;             // body colour (0, 186, 255)
  uint32_t bodyStyle;    // 9 or 10
  bool label;            // the label button (kinds 2 and 3)
  bool picture;          // the banner picture (all but kind 3)
};
StoreBannerKindRow StoreBannerKind(uint32_t kind);
constexpr uint32_t STORE_BANNER_BLUE = 0xFF00BAFFu;
constexpr uint32_t STORE_BANNER_LABEL_TEXT = 80950;
// The text column of a W x H banner picture: width e, right offset d from
// the picture's right edge, the body's top at v x H.
struct StoreBannerColumn {
  float v, e, d;
};
StoreBannerColumn StoreBannerPlacement(uint32_t kind, float w);
// Creation datum: the kind (0-21). Children: 0 picture, 1 label, 2 and 3 side
// pictures, 4 title, 5 body. A click notifies 6 with the kind.
uint32_t StoreBannerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreBannerLabelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The label's nine-grid margins (left, bottom, right, top) and its widening
// of the label's rectangle (left, bottom, right, top).
constexpr float STORE_LABEL_MARGINS[4] = {16.6667f, 12, 34.3333f, 12};
constexpr float STORE_LABEL_WIDEN[4] = {9, 22, 25, 12};

// ---- Requirement line, badge, border hooks ----------------------------------------------
// Creation datum: the text id. Control message 70 with a flag: cell 3 (set)
// or 1 (clear).
uint32_t StoreCheckLineProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCheckLineCell(FrId line);  // the cell the icon shows
// Creation datum 0 or 1: caption 88096 or 80522.
uint32_t StoreBadgeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t STORE_BADGE_TEXTS[2] = {88096, 80522};
// Pushed onto a frame: margins 5 on every side and, on a paint of content
// layer 7, a nine-grid border around the frame's outer rectangle widened by
// (13, 16, 11, 26) (left, bottom, right, top); the handler flags' bit 0
// picks the second file.
uint32_t StoreFrameBorderHook(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr float STORE_BORDER_WIDEN[4] = {13, 16, 11, 26};
constexpr float STORE_BORDER_MARGIN = 5;
// Pushed onto a frame: while the mouse is over it, a nine-grid on its
// rectangle widened by 4; a hover change redraws it.
uint32_t StoreHoverBorderHook(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr float STORE_HOVER_WIDEN = 4;
// The rectangle a border hook last drew for the frame (zero size: none).
FrRect StoreBorderDrawnRect(FrId frame);

// ---- Shared helpers -----------------------------------------------------------------------
// The stage flags of the store's page art: the texture's alpha modulated by
// the model colour's alpha, so a page's fade reaches its art as it reaches
// its text.
constexpr uint32_t STORE_ART_STAGE_FLAGS = GR_STAGE_EXTRA_MODULATE | GR_STAGE_EXTRA_ALPHA_FACTOR;
// The store's click sound, not looping.
void StoreUiClickSound();
// A one-stage material of the texture `fileName`: loaded with flags 112 and
// adjusted (0, 1, 0, 0.3, 0.8) when softening, with 48 and as it is
// otherwise. Null when the texture does not load.
HGrMaterial StoreMakePictureMaterial(const wchar* fileName, bool soften);

// ---- The scene behind the store window -------------------------------------------------
constexpr uint32_t STORE_THEME_NONE = 100;
constexpr uint32_t STORE_STATES = 11;
constexpr uint32_t STORE_MUSIC_AREA = 4;
constexpr uint32_t STORE_MUSIC_DEFAULT = 0xF1145736u;
struct StoreScene {
  HModel models[STORE_SCENE_MODELS] = {};
  StoreGlide3 colour;                          // blue, green, red bytes of the clear colour
  StoreGlide weights[STORE_SCENE_MODELS];      // 0-1 each
  uint32_t themeProduct = STORE_THEME_NONE;
  uint32_t state = 0;                          // the page state (0-10)
  HGrModel overlay = nullptr;
  ModelDrawList drawList;
};
// The theme a state and product choose: model, colour (blue, green, red
// order) and the music value (0: the music is left alone).
struct StoreTheme {
  uint32_t model;
  Vec3 colour;
  uint32_t music;
};
StoreTheme StoreSceneTheme(uint32_t state, uint32_t themeProduct);
// Creates the five models (at the origin, flags 0x82) and sets the glides.
void StoreSceneCreate(StoreScene* scene);
// Closes the models and the overlay and sets the area-4 music back.
void StoreSceneDestroy(StoreScene* scene);
void StoreFrameSetTheme(StoreScene* scene);
void StoreFrameSetThemeProduct(StoreScene* scene, uint32_t product);
void StoreFrameTick(StoreScene* scene, float dt);
// On a paint whose mask has bit 0: the overlay rebuilt for a window
// `height` units high (none in states 7 and 8).
void StoreFramePaint(StoreScene* scene, FrId frame, uint32_t mask, float height);
// The band left uncovered in states 9 and 10: c = 1 - 105 / height.
float StoreOverlayTop(uint32_t state, float height);
void StoreFrameRenderScene(StoreScene* scene, FrId frame, const FrCustomRenderRec& rec);
// The overlay's material (file 200556, flags 48; one stage, operation 7,
// argument 402; flags 992). Null when the texture does not load.
HGrMaterial StoreOverlayMaterialCreate();
// The projection's field of view and far distance, and the eye.
constexpr float STORE_SCENE_FOV = 1.3089969f, STORE_SCENE_FAR = 1000.0f;
constexpr Vec3 STORE_SCENE_EYE = {-60, 0, 0}, STORE_SCENE_UP = {0, 0, -1};

// ---- The store's frame messages ---------------------------------------------------------
// Broadcast with FrBroadcastMsg to the store frames that listen (FrListen);
// inside the store window only, not game events. Two are queries: the
// sender passes the address of an output word.
constexpr uint32_t STORE_MSG_CART_ADDED = 0x20000000;      // store item index
constexpr uint32_t STORE_MSG_SHOP_SHOWN = 0x20000001;      // shop 0 or 1
constexpr uint32_t STORE_MSG_PURCHASE_DONE = 0x20000002;   // 1 success, 0 failure
constexpr uint32_t STORE_MSG_SHOP_RESET = 0x20000003;      // none
constexpr uint32_t STORE_MSG_GET_CART = 0x20000004;        // out: StoreShopCart** (StoreGetCartRec)
constexpr uint32_t STORE_MSG_GET_SHOP = 0x20000005;        // out: uint32_t* (state - 9)
constexpr uint32_t STORE_MSG_FILE_LOADED = 0x20000006;     // data-file id
constexpr uint32_t STORE_MSG_PRODUCT_SHOWN = 0x20000007;   // store item index
constexpr uint32_t STORE_MSG_PAY_BY_PHONE = 0x20000008;    // store item index
constexpr uint32_t STORE_MSG_PHONE_WAIT = 0x20000009;      // none
constexpr uint32_t STORE_MSG_CART_REMOVED = 0x2000000A;    // store item index, or -1 after a clear
constexpr uint32_t STORE_MSG_CART_CHANGED = 0x2000000B;    // const StoreCartChangedRec*
constexpr uint32_t STORE_MSG_SHOW_SHOP = 0x2000000C;       // shop 0 or 1
constexpr uint32_t STORE_MSG_SHOW_PROMO = 0x2000000D;      // none
constexpr uint32_t STORE_MSG_CART_REPLACED = 0x2000000E;   // const StoreCartReplacedRec*
constexpr uint32_t STORE_MSG_CART_RESOLVED = 0x2000000F;   // none
constexpr uint32_t STORE_MSG_ACCOUNT_PAGE = 0x20000010;    // none
constexpr uint32_t STORE_MSG_FIRST = STORE_MSG_CART_ADDED, STORE_MSG_LAST = STORE_MSG_ACCOUNT_PAGE;
constexpr uintptr_t STORE_CART_CLEARED = uintptr_t(-1);    // STORE_MSG_CART_REMOVED after a clear

struct StoreCartChangedRec {
  uint32_t item, quantity;
};
struct StoreCartReplacedRec {
  uint32_t oldItem, newItem;
};

// ---- The shopping cart -------------------------------------------------------------------
constexpr uint32_t STORE_ITEMS = 100;
constexpr uint32_t STORE_NO_ITEM = 100;   // no slot choice
constexpr uint32_t STORE_PRICE_SETS = 3, STORE_CURRENCIES = 4;
constexpr uint32_t STORE_CART_MAX_TOTAL = 127;  // more in all: the cart is full
struct ConstStoreItemRec;
struct StoreCartLine {
  const ConstStoreItemRec* item;
  uint32_t quantity;
};
struct StoreShopCart {
  Array<StoreCartLine> lines{32};
  uint32_t phoneProduct = 0;
  uint32_t currency = 0;     // 0-3
  uint32_t offerMode = 0;    // 0-3
  uint32_t productMask = 0;  // the account's promotion bits
  uint32_t slotChoice = STORE_NO_ITEM;
  uint32_t purchased = 0;
};
// Why an item cannot be added (StoreShopCartCanAdd).
enum StoreCanAdd : uint32_t {
  STORE_ADD_OK = 0,
  STORE_ADD_UNAVAILABLE = 1,    // owned, at its maximum, or excluded
  STORE_ADD_NEEDS_CAMPAIGN = 2,
  STORE_ADD_NEEDS_FIRST = 3,    // the first campaign
  STORE_ADD_NEEDS_MATCHING = 4, // the matching campaign
  STORE_ADD_CART_FULL = 5,
};
// The slot items, in their order.
constexpr uint32_t STORE_SLOT_ITEMS[13] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};

void StoreShopCartInit(StoreShopCart* cart);
int32_t StoreShopCartFind(const StoreShopCart* cart, uint32_t item);  // line index, -1 when absent
uint32_t StoreShopCartQuantity(const StoreShopCart* cart, uint32_t item);
void StoreShopCartLines(const StoreShopCart* cart, const StoreCartLine** first, const StoreCartLine** last);
void StoreShopCartAdd(StoreShopCart* cart, uint32_t item);
// The line must exist; the quantity is cut to what the rules allow.
void StoreShopCartSetQuantity(StoreShopCart* cart, uint32_t item, uint32_t quantity);
// The line must exist; items that depended on it go with it.
void StoreShopCartRemove(StoreShopCart* cart, uint32_t item);
void StoreShopCartClear(StoreShopCart* cart);
void StoreShopCartSetPhoneProduct(StoreShopCart* cart, uint32_t item);
void StoreShopCartSetProducts(StoreShopCart* cart, uint32_t productMask);
// How many more units the account may buy (never a wrapped count).
uint32_t StoreShopCartRemaining(const StoreShopCart* cart, uint32_t item, bool countCart);
uint32_t StoreShopCartCanAdd(const StoreShopCart* cart, uint32_t item);
bool StoreShopCartPromoted(const StoreShopCart* cart, uint32_t item, bool countCart);
// The regular price a sale price stands for in the cart's currency, 0 when none.
float StoreShopCartRegularPrice(const StoreShopCart* cart, float price);
// The store data reply: false (and the prices as they were) when its
// currency kind or offer mode is above 3 or its count above 128.
bool StoreShopCartSetPrices(StoreShopCart* cart, const GcCatalogueRecord& reply);
void StoreShopCartOnPurchase(StoreShopCart* cart, float amount);
void StoreShopCartRegionChanged(StoreShopCart* cart);
bool StoreShopCartIsOffered(const StoreShopCart* cart, uint32_t item);
bool StoreShopCartCanBuyDirect(const StoreShopCart* cart, uint32_t item);
bool StoreProductPhoneOffered(const StoreShopCart* cart, uint32_t item);
// The price copies the pages show: set 1's four prices, the same halved,
// set 2's and set 3's.
void StoreShopCartPrices(uint32_t item, uint32_t set, float out[STORE_CURRENCIES]);
void StoreShopCartHalfPrices(uint32_t item, float out[STORE_CURRENCIES]);
uint32_t StoreProductIdOf(uint32_t item);
// The player's store region (the current territory and the text language).
uint32_t StoreRegion();

// ---- The offer switch ---------------------------------------------------------------------
// No in the program, so nothing is offered; yes in a run that sets XQ_STORE=1
// (the loopback runs), read once.
constexpr const char* STORE_OFFER_VARIABLE = "XQ_STORE";
bool StoreOfferSwitch(uint32_t item);
// Test seam: 1 on, 0 off, -1 back to the environment's answer.
void StoreOfferSwitchSetForTest(int32_t on);

// ---- The store's content files ------------------------------------------------------------
// 1 when the file is loaded (announced once with STORE_MSG_FILE_LOADED); the
// download is asked for once per id per cache lifetime. Id 0 answers 0.
uint32_t StoreFileRequest(uint32_t fileId, bool closeWhenLoaded);
inline uint32_t StoreFileReady(uint32_t fileId) { return StoreFileRequest(fileId, true); }
// Every offered entry's picture files of the shop, kept open.
void StoreShopRequestFiles(uint32_t shop);
void StoreFileCacheClear();
void StoreFileCacheInit();
void StoreFileCacheDestroy();
// Test seams: the table's bucket count and entry count.
uint32_t StoreFileCacheBuckets();
uint32_t StoreFileCacheCount();

// ---- The store's edit filter --------------------------------------------------------------
// Pushed on every store edit (the edit frame itself: child 0 of a labelled
// edit). Typed "<" and ">" are dropped and a pasted text is cleaned of them;
// the copy and cut keys (Ctrl+C, Ctrl+X, Ctrl+Insert, Shift+Delete) do
// nothing, so no store field reaches the clipboard; while the edit holds the
// keyboard focus, event recordings get its keys as zeros.
uint32_t StoreEditFilterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Payment records ---------------------------------------------------------------------
// The purchase request's record: zeroed by the store window, filled by the
// checkout page and its forms. Texts are 16-bit and terminated; a field's
// count includes the terminator. It holds payment data: wiped after use,
// never logged.
struct StorePurchaseRecord {
  uint32_t lineCount;
  uint32_t productIds[100];
  uint32_t quantities[100];
  uint32_t paymentKind;  // 1-13
  wchar securityCode[6];
  uint32_t issueNumber;
  uint32_t startMonth;  // 1-12, 0 none
  uint32_t startYear;   // year modulo 100, 0 none
  wchar nameOnCard[64];
  wchar street[64];  // two lines joined by a line feed
  wchar city[28];
  wchar stateCode[3];
  wchar stateText[28];
  wchar countryCode[3];
  wchar provinceText[28];
  wchar cardNumber[64];
  wchar postalCode[12];
  wchar expiry[64];  // "%02d/%s": month, year
  wchar bankField1[64];
  wchar bankField2[64];
  wchar bankField3[10];
};
static_assert(sizeof(StorePurchaseRecord) == 1824);

// The store account request's record: zeroed by the store window, filled by
// the two account pages. Texts are 16-bit and terminated; it holds a
// password: wiped after use, never logged.
struct StoreAccountRecord {
  uint32_t birthYear;   // 1900 or later
  uint32_t birthMonth;  // 1-12
  uint32_t birthDay;    // 1-31
  uint32_t firstChoice;
  wchar loginName[36];
  wchar password[16];
  wchar freeText1[256];
  wchar freeText2[32];
  wchar firstName[28];
  wchar lastName[28];
  wchar address1[32];
  wchar address2[32];
  wchar city[28];
  wchar stateCode[32];   // two letters, "Ot" outside the United States
  wchar regionText[32];
  wchar countryCode[28];  // two letters
  wchar unused[28];       // always empty
  wchar postalCode[12];
  wchar phone[20];
  wchar email[64];
  uint32_t secondChoice;
};

// The cart quote's reply is the account connection's cart record, read by
// the quote's field names.
using StoreCartReply = GcCartRecord;
constexpr uint32_t STORE_PAY_KINDS = 13, STORE_PAY_METHODS_MAX = 13;
inline uint32_t StoreCartReplyCurrency(const StoreCartReply& r) { return r.totals[1]; }
// The amounts 0-3 (subtotal first) and 4 the total.
float StoreCartReplyAmount(const StoreCartReply& r, uint32_t which);
// The payment methods, at most 13 (a count above is cut).
uint32_t StoreCartReplyMethodCount(const StoreCartReply& r);
inline uint32_t StoreCartReplyMethodKind(const StoreCartReply& r, uint32_t i) { return r.items[i]; }
inline int32_t StoreCartReplyMethodValue(const StoreCartReply& r, uint32_t i) { return int32_t(r.counts[i]); }

// ---- Payment and billing-address rules -----------------------------------------------------
// The children a payment kind shows: bit n for child n of the payment form.
uint32_t StorePaymentShown(uint32_t kind);
// The child that takes the focus when a kind is applied: 0 for kind 13, else 1.
inline uint32_t StorePaymentFocusChild(uint32_t kind) { return kind == 13 ? 0u : 1u; }
// What validation reads of the payment form.
struct StorePaymentFields {
  uint32_t kind;  // 0: no method selected
  bool name, number;     // not empty
  uint32_t codeDigits;
  bool bank[3];          // not empty
  uint32_t startMonth, startYear, expiryMonth, expiryYear;  // months 1-12
  bool noStartDate;      // the check button
  const wchar* issueNumber;  // digits, may be empty or null
};
bool StorePaymentValid(const StorePaymentFields& f);
// The issue number as a 32-bit number; false when it does not fit.
bool StoreParseIssueNumber(const wchar* digits, uint32_t* out);
// The order of the country and state lists: the priority codes "__", "CA",
// "FR", "DE", "IT", "ES", "GB", "US" first in that order, then the names
// without regard to ASCII case (names equal but for case by code). Answers
// whether a goes before b.
bool StoreCountryOrder(const wchar* codeA, const wchar* nameA, const wchar* codeB, const wchar* nameB);

// ---- Payment and billing-address forms ------------------------------------------------------
// Children of the payment form: 0-6 labelled edits (name on card, card
// number, security code, bank fields 1-3, issue number), 7 heading, 8 expiry
// label, 9 the kind-13 text, 10 start-date label, 11-14 the expiry and start
// month and year lists, 15 the check button (no start date), 16 and 17 the
// pictures, 18 the offered methods. Children of the billing form: 0-5
// labelled edits (street lines 1 and 2, city, state or region, province,
// postal code), 6 heading, 7 and 8 the country and state labels, 9 and 10
// the country and state lists. Both notify their parent with 6 and 1 (complete)
// or 0 after every change.
constexpr uint32_t STORE_FORM_NOTIFY_VALID = 6;
// Payment form messages: 70 reset, 71 writes the payment fields into a
// StorePurchaseRecord*, 72 fills the methods from a StoreCartReply* (once:
// while the list holds items a reply changes nothing).
constexpr uint32_t STORE_PAY_MSG_RESET = 70, STORE_PAY_MSG_WRITE = 71, STORE_PAY_MSG_METHODS = 72;
// Billing form message: 70 writes the address fields into a StorePurchaseRecord*.
constexpr uint32_t STORE_BILL_MSG_WRITE = 70;
// The billing form's children that depend on the chosen codes (null: none
// chosen): bit 4 the province text for country "Ot", bits 8 and 10 the state
// label and list for "US", bit 3 the state or region text for "US" with state
// "Ot".
uint32_t StoreBillingShown(const wchar* country, const wchar* state);
uint32_t StorePaymentFormProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreBillingAddressProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Price text and category tabs ----------------------------------------------------------
// A price in the four currencies, the currency kind shown (0: kinds 2 and 3
// side by side) and a regular price (0: none) the price is a sale of.
struct StorePriceRecord {
  float prices[STORE_CURRENCIES];
  uint32_t currency;
  float regular;
};
static_assert(sizeof(StorePriceRecord) == 24);
// The value with two decimals (a decimal comma for currency 2) inside the
// currency's text: 34889 (kind 2), 34891 (kind 3), 33142 (others).
const wchar* StorePriceFormat(uint32_t currency, float value);
// The record's text: the price, or text 78936 with the regular price and the
// price; kind 0: the kind-2 price, text 2, the kind-3 price.
const wchar* StorePriceText(const StorePriceRecord& r);
// The marked-up text of a price record (CtlTextMlProc, the frame's child 0,
// which takes its other control messages): the creation datum a
// StorePriceRecord*, control message 78 with one replaces the text.
uint32_t StorePriceTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t STORE_PRICE_MSG_SET = 78;
// The category tabs: child 0 shows shop 1 (text 32944), child 1 shop 0 (text
// 32943), both store buttons at the strip's right end; a click selects the
// tab and broadcasts STORE_MSG_SHOW_SHOP with its shop.
uint32_t StoreCtlCategoriesProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The shop page's title: child 0 the shop's name (text style 8, unseen at
// first), child 1 a small picture across the width under it. Control message
// 70 with a shop (0: text 32943, 1: 32944) sets the name and fades it in over
// 0.125 s; with 2 it fades out.
uint32_t StoreShopPageTitleProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The small fixed picture under a title (the shop title's, a skill section
// header's): 16 x 16, stretched across the width it is given.
constexpr float STORE_SMALL_PICTURE_SIZE = 16;
uint32_t StoreSmallPictureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t STORE_TITLE_MSG_SHOP = 70;

// ---- Product tile ------------------------------------------------------------------------
// Creation datum: the store item index. Children: 0 the item's picture
// ("ImgItem", with the hover border), 1 its name (text style 1), 2 the
// highlight while the item is the one shown, 3 a small picture along the
// bottom (not on a compact tile). Style STORE_TILE_COMPACT: picture over the
// name, never highlighted; STORE_TILE_TALL: a picture 200 units tall (else
// 128). Messages: 70 answers the item, 71 (and STORE_MSG_PRODUCT_SHOWN) the
// item shown: the highlight on when it is the tile's own, off otherwise. A
// left press broadcasts STORE_MSG_SHOW_SHOP with the item's shop, then
// STORE_MSG_PRODUCT_SHOWN with the item.
constexpr uint32_t STORE_TILE_COMPACT = 0x2000, STORE_TILE_TALL = 0x4000;
constexpr uint32_t STORE_TILE_MSG_ITEM = 70, STORE_TILE_MSG_HIGHLIGHT = 71;
uint32_t StoreProductTileProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The texels of the item's tile picture: item 54 230 x 230, item 56 and most
// others 256 x 256, items 37-42 and layout kinds 1 and 3 185 x 256.
Vec2 StoreTilePictureTexels(uint32_t item);
// What a test reads of a tile: its item, the highlight, and the picture's
// size (its texels; zero until the picture is in).
struct StoreTileState {
  uint32_t item;
  bool highlighted;
  Vec2 pictureTexels;
};
StoreTileState StoreProductTileStateOf(FrId tile);

// ---- Shop page ---------------------------------------------------------------------------
// Child 0 a vertical scroll view whose extra frame is the shop title and
// whose content is a frame list of product tiles (child id the item), kept
// in display-rank order. It listens to STORE_MSG_SHOP_SHOWN (a new shop
// slides the list out; at the bottom of the slide the list is rebuilt for it
// and slides back in), STORE_MSG_PRODUCT_SHOWN (the item the tiles
// highlight), the cart broadcasts and game event 0x10000006 (a rebuild that
// keeps the scroll position) and STORE_MSG_CART_RESOLVED (a rebuild).
uint32_t StoreShopPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The display rank of a store item (lower first); 255 past the items.
uint32_t StoreShopDisplayRank(uint32_t item);

// ---- Product skill list --------------------------------------------------------------------
// Child 9 of the details pane: a heading (child 1) over a scroll view
// (child 0) of rows, one section per (campaign, profession): a header row,
// then rows of two skills sorted by their decoded names. Control message 70
// (item, StoreSkillCounts*) fills it for a store item; names arrive by
// message 54 under the key (profession | campaign << 8) << 16 | skill.
constexpr uint32_t STORE_SKILLS_MSG_FILL = 70;
constexpr uint32_t STORE_SKILL_CAMPAIGNS = 6, STORE_SKILL_PROFESSIONS = 11,
                   STORE_SKILL_SECTIONS = STORE_SKILL_CAMPAIGNS * STORE_SKILL_PROFESSIONS;
constexpr uint32_t STORE_SKILL_NAME_CHARS = 128;
// Skills left out of the lists: record flags 0x80000 or 0x2000000.
constexpr uint32_t STORE_SKILL_EXCLUDED = 0x80000 | 0x2000000;
constexpr uint32_t STORE_SKILL_ELITE = 0x4;
constexpr uint32_t STORE_SKILL_ELITE_COLOUR = 0xFF32B9E6u, STORE_SKILL_PLAIN_COLOUR = 0xFFF0F0F0u;
struct StoreSkillCounts {
  uint32_t base;  // a: skills shared from the base campaign (items 27-29)
  uint32_t own;   // b: the item's own skills
};
// One listed skill: its decoded name (empty until it arrives) and its id.
struct StoreSkillEntry {
  wchar name[STORE_SKILL_NAME_CHARS];
  uint32_t skill;
};
// What a skill row shows (control message 70 of a row): up to two entries.
struct StoreSkillPair {
  const StoreSkillEntry* entries[2];
};
constexpr uint32_t STORE_SKILL_ROW_MSG_SHOW = 70;
// What a row answers to control message 71 (a StoreSkillRowState*).
constexpr uint32_t STORE_SKILL_ROW_MSG_STATE = 71;
struct StoreSkillRowState {
  uint32_t skills[2];
  bool iconReady[2];
};
uint32_t StoreSkillListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A section's header row: creation datum the profession.
uint32_t StoreSkillListRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreSkillRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The key a skill's name is decoded under, and back.
constexpr uint32_t StoreSkillKey(uint32_t campaign, uint32_t profession, uint32_t skill) {
  return ((profession | campaign << 8) << 16) + skill;
}
// The sections an item lists: first campaign, professions [0, count) and
// whether the base campaign's skills join them; count 0 for other items.
struct StoreSkillPlan {
  uint32_t campaign, professions;
  bool withBase;
};
StoreSkillPlan StoreSkillPlanOf(uint32_t item);

// ---- Product details pane ------------------------------------------------------------------
// Children: 0 add to cart (text 32948), 1 pay by phone (71948, shown only for
// the items bought at once), 2 the large picture (layout kind 3), 3 why the
// item cannot be bought, 4 its price (StorePriceTextProc), 5 and 6 badges
// (hidden while an item is shown), 7 the description (marked-up text, its
// links 1-3 opening web pages), 8 the check button that shows the skill list,
// 9 the skill list (layout kind 3). Control message 70 shows a store item; the
// cart broadcasts show it again, a replacement shows the new item, a region
// change the region's entry. The add button notifies the parent with
// STORE_DETAILS_NOTIFY_ADD and a StoreDetailsAddRec*, then adds the item.
constexpr uint32_t STORE_DETAILS_MSG_SHOW = 70, STORE_DETAILS_MSG_STATE = 71;
constexpr uint32_t STORE_DETAILS_NOTIFY_ADD = 6;
// The reason texts: a campaign needed, the first campaign needed, the
// matching campaign (with its name), and any other refusal.
constexpr uint32_t STORE_REASON_TEXT_NEEDS_CAMPAIGN = 78980, STORE_REASON_TEXT_NEEDS_FIRST = 57695,
                   STORE_REASON_TEXT_CAMPAIGN = 78935, STORE_REASON_TEXT_OTHER = 54242;
struct StoreDetailsAddRec {
  uint32_t pictureFile;  // the item's first picture
  Vec2 pos, size;        // of the description
};
uint32_t StoreProductDetailsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The price the pane shows: set 1 in the cart's currency; a promoted item
// with its regular price (item 63, promoted counting the cart too, at half
// price with its full price as the regular one).
StorePriceRecord StoreDetailsPrice(const StoreShopCart* cart, uint32_t item);
// The reason text of a StoreCanAdd answer (0 for STORE_ADD_OK) and the
// campaign name the matching-campaign text names.
uint32_t StoreDetailsReasonText(uint32_t item, uint32_t canAdd);
uint32_t StoreDetailsCampaignName(uint32_t item);
// The web page a description's link 1-3 opens for the item (0: none).
uint32_t StoreDetailsLinkId(uint32_t item, uint32_t link, int32_t territory);
// What a test reads of a pane: the shown item (0xFFFFFFFF none), its price
// record and the reason text shown (0 none).
struct StoreDetailsState {
  uint32_t item;
  StorePriceRecord price;
  uint32_t reason;
};
StoreDetailsState StoreProductDetailsStateOf(FrId pane);

// ---- Cart list and cart lines --------------------------------------------------------------
// Whether the cart may go to checkout: at least one line, none of quantity 0.
bool StoreCartReady(const StoreShopCart* cart);
// A cart line's price: set 1's prices in the cart's currency; a line the
// cart reports promoted (counting the cart) shows half its prices with the
// full price as the regular one (items 7-12, 14, 17, 31-36 and 63), or its
// price as the sale of the cart's regular price (the others).
StorePriceRecord StoreCartLinePrice(const StoreShopCart* cart, uint32_t item);
// The cart's lines in cart order (checkout style: frame style 0x1000; else
// cart style, with a checkout button, child 1, and a close button, child 2).
// Child 0 is a scroll view whose content is a frame list of lines. It follows
// the cart's broadcasts: a line added fades in, a line removed fades out. In
// cart style it notifies its parent with 70 and 1 (the cart has lines) or 0
// after a line came or went; 71 for its checkout button, 72 for close.
constexpr uint32_t STORE_CART_LIST_CHECKOUT = 0x1000;
constexpr uint32_t STORE_CART_LIST_NOTIFY_LINES = 70, STORE_CART_LIST_NOTIFY_CHECKOUT = 71,
                   STORE_CART_LIST_NOTIFY_CLOSE = 72;
uint32_t StoreCartListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// One line (creation datum: the store item index). Children: 0 remove, 1 the
// quantity field (two digits), 2 the name, 3 the price, 4 a small picture.
// Control message 70 writes the item into a uint32_t*; 71 shows a quantity
// (the name blue for 0); 72 marks a line fading out (its item is then none).
constexpr uint32_t STORE_CART_LINE_MSG_ITEM = 70, STORE_CART_LINE_MSG_QUANTITY = 71, STORE_CART_LINE_MSG_GONE = 72;
uint32_t StoreCartLineProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Checkout page, order totals, confirmation ------------------------------------------
// The order totals: five prices (children 0-4) with their labels (5-9).
// Control message 70 with a StoreCartReply* sets them in the reply's currency;
// the second, third and fourth amounts' rows are hidden when not above 0.
constexpr uint32_t STORE_TOTALS_MSG_SET = 70;
uint32_t StoreOrderTotalsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// What the checkout page holds: the readiness bits (1 address, 2 payment,
// 4 quote received, 8 no line of quantity 0; ready at 15).
constexpr uint32_t STORE_READY_ADDRESS = 1, STORE_READY_PAYMENT = 2, STORE_READY_QUOTE = 4, STORE_READY_LINES = 8,
                   STORE_READY_ALL = 15;
// The checkout page's error dialog (a refused quote) and its timers.
constexpr int32_t STORE_CHECKOUT_CHILD_ERROR = 6;
constexpr uint32_t STORE_CHECKOUT_TIMER_QUOTE = 0, STORE_CHECKOUT_TIMER_IDLE = 1;
constexpr float STORE_CHECKOUT_IDLE_SECONDS = 600;

// ---- Pay-by-phone page -------------------------------------------------------------------
// The payment provider's web server: a name on the reserved test domain, so
// no outside provider is ever asked for anything.
constexpr const char* STORE_PHONE_PROVIDER_HOST = "https://pay.xq.test/";
// The phone product kind of a store item (the provider page tables' row),
// -1 for an item not sold by phone.
int32_t StorePhoneProductKind(uint32_t item);
// The provider pages.
enum StorePhoneWebPage : uint32_t { STORE_PHONE_TERMS = 0, STORE_PHONE_PRIVACY = 1, STORE_PHONE_SUPPORT = 2 };
// The address of a provider page for the product kind, provider (0 or 1) and
// route (0 or 1), written into `out` (at most `size` bytes with the
// terminator); empty when the table has none (or it does not fit).
void StorePhonePageAddress(int32_t kind, uint32_t provider, uint32_t route, uint32_t page, char* out, uint32_t size);
// The provider a reply's country code names: 0 for "GB", 1 for "DE",
// `current` otherwise. The code is read within its four units.
uint32_t StorePhoneProvider(const wchar (&code)[4], uint32_t current);
// The route cards' and panels' messages and notifications.
constexpr uint32_t STORE_PHONE_CARD_MSG_PRICE = 70;
constexpr uint32_t STORE_PHONE_PANEL_MSG_RESET = 70, STORE_PHONE_PANEL_MSG_REPLY = 71, STORE_PHONE_PANEL_MSG_PRICE = 72;
constexpr uint32_t STORE_PHONE_NOTIFY_CHOOSE = 7, STORE_PHONE_NOTIFY_BUY = 6;
constexpr uint32_t STORE_PHONE_ROUTE_NONE = 2;
constexpr uint32_t STORE_PHONE_TEXT_CHARS = 17;
constexpr int32_t STORE_PHONE_CHILD_WAIT = 4, STORE_PHONE_CHILD_INSTRUCTIONS = 17;
// A route card (creation datum the route): picture, name, price; a press
// notifies the page with 7.
uint32_t StorePhoneRouteCardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A route panel (creation datum the route): children 0 buy, 6 the phone
// edit, 7 the price, 8 the product's name, 9 the provider line, 10 the
// instructions link, 13-15 the privacy, support and terms links, 1-5 and 11,
// 12 pictures and texts. Buy notifies the page with 6 and the phone text.
uint32_t StorePhoneRoutePanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The instructions pop-up (creation datum the provider text).
uint32_t StorePhoneInstructionsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// What a test reads of the page: the chosen route, the product id, and the
// glides of children 0-3.
struct StorePhoneState {
  uint32_t route, productId;
  StoreGlide3 glides[4];
};
StorePhoneState StorePhonePageStateOf(FrId page);
// The panels' provider (0 or 1).
uint32_t StorePhonePanelProviderOf(FrId panel);

// ---- Start page ----------------------------------------------------------------------------
// The start page's panel of shop 1 from the account's product mask: six
// slots, STORE_NO_ITEM (100) for an empty one.
void StoreStartSlots(uint32_t productMask, uint32_t out[6]);
// The panel list of a shop (shop 0 the fixed list, shop 1 the slots).
uint32_t StoreStartPanelItems(uint32_t shop, uint32_t productMask, uint32_t out[27]);
// The banner kind and the product the banner shows when clicked
// (STORE_NO_ITEM: none) for a product mask and the account's feature mask.
uint32_t StoreStartBannerKind(uint32_t productMask, uint64_t featureMask);
uint32_t StoreStartBannerProduct(uint32_t productMask, uint64_t featureMask);
// A shop panel of the start page (creation datum the shop): child 0 its
// header, child 1 a frame list of tiles side by side.
uint32_t StoreShopPanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A shop panel's header (creation datum the shop): a press shows the shop.
uint32_t StoreShopHeaderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The start page's hidden second text.
uint32_t StoreStartTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Promotion page ------------------------------------------------------------------------
// Whether a point of the page (x, y) lies in a child's rectangle at pos of size.
bool StorePromoInside(Vec2 pos, Vec2 size, float x, float y);
// The strip under the promotion page's children 14 and 16: its content
// layer (beneath the text's) and its stage flags (those of the page art with
// the stage's texture transform, which mirrors the strip).
constexpr uint32_t STORE_PROMO_UNDERLINE_LAYER = 5, STORE_PROMO_UNDERLINE_FLAGS = 3090;

// ---- Shop view (the store window's "Store") ----------------------------------------------
// Control message 70 selects no shop and broadcasts STORE_MSG_SHOP_RESET; 71
// writes the view's state into a StoreShopViewState*.
constexpr uint32_t STORE_SHOP_VIEW_MSG_RESET = 70, STORE_SHOP_VIEW_MSG_STATE = 71;
struct StoreShopViewState {
  uint32_t current;  // the detail view shown, 1 or 2
  uint32_t shop;     // 0, 1, 2 none
  uint32_t product;  // 0xFFFFFFFF none
  StoreGlide view1, view2, panel;
};
StoreShopViewState StoreShopViewStateOf(FrId view);
// The products a shop page (shop 0 or 1) offers first, in its order: the
// page shows the first of them that the cart reports as offered. Answers the
// count (0 for any other shop) and points *items at them.
uint32_t StoreShopViewItems(uint32_t shop, const uint32_t** items);
