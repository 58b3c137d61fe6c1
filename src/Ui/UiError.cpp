// Error texts: the message of a failed server request by event kind and code.
#include "Ui/UiErrorApi.h"

#include "Base/rtl/AssertApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/UiGameWindowApi.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns a failed request into the message shown for it. UiErrorBuildText chooses by event kind and
// code, special cases first and then the base table with its default text. Diagnostics and server
// addresses are added in later steps, each taking the text so far and giving a longer one; a flag
// tells the address step when the text already names the address. The code is handed back
// separately because a portal failure replaces it with a combined number, and UiErrorAppendCode
// adds a code to a text.
constexpr uint32_t kUiErrTextWrap = 8;  // "%str1%": a literal shown as it is
constexpr uint32_t kUiErrTextDefault = 1272;
constexpr uint32_t kUiErrTextCode = 1240;
constexpr uint32_t kUiErrTextAddress = 1241, kUiErrTextTwoAddresses = 38864;
constexpr uint32_t kUiErrCodeGameServer = 7;
constexpr uint32_t kUiErrHoursPermanent = 8759;  // a year or more

struct UiErrCodeText {
  uint32_t code;
  uint32_t text;
};

// Codes without a row get kUiErrTextDefault. Some codes are caught before this table by the event
// kind or by UiErrorBaseText, so a changed row may not show for every kind.
constexpr UiErrCodeText kUiErrBaseTexts[] = {
    {3, 1262},    {4, 1262},    {5, 1258},    {6, 1255},    {7, 1257},    {9, 1283},    {10, 1262},   {11, 1265},
    {12, 1256},   {13, 1262},   {15, 1262},   {16, 1262},   {17, 1279},   {19, 1262},   {20, 1262},   {24, 1262},
    {26, 1264},   {34, 1302},   {35, 1282},   {40, 1262},   {41, 1266},   {42, 1262},   {43, 1267},   {44, 1268},
    {45, 1271},   {46, 1262},   {47, 1281},   {48, 1262},   {49, 1263},   {50, 1262},   {56, 1262},   {57, 1262},
    {58, 1253},   {72, 1262},   {93, 1284},   {94, 1299},   {95, 1300},   {102, 1244},  {103, 1243},  {104, 1246},
    {105, 1247},  {107, 1254},  {109, 1262},  {116, 1288},  {119, 1250},  {120, 1248},  {121, 1249},  {122, 1251},
    {125, 1297},  {126, 1298},  {127, 1262},  {133, 1245},  {140, 1306},  {141, 1305},  {164, 1259},  {165, 1260},
    {180, 61773}, {181, 41983}, {186, 47358}, {207, 59815}, {223, 81475}, {241, 1262},  {247, 99707},
};

// Portal sub-codes: runs of consecutive sub-codes with consecutive texts.
struct UiErrPortalRun {
  uint32_t first, last, text;
};

// Texts are counted on from the start of a run, so a run may span only sub-codes whose text ids
// are consecutive too. The gaps, such as 1033 to 1035, have no text.
constexpr UiErrPortalRun kUiErrPortalRuns[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401}, {1036, 1049, 39411},
    {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446}, {1079, 1080, 38534}, {1081, 1082, 39452},
    {1083, 1087, 39372}, {1088, 1089, 39454}, {1090, 1090, 39377}, {1091, 1092, 39456}, {1093, 1093, 39378},
    {1094, 1110, 39458}, {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833}, {1129, 1129, 78168},
    {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887}, {1187, 1187, 68153},
    {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326}, {1204, 1204, 81088}, {1205, 1238, 81340},
    {1239, 1240, 81089}, {1241, 1252, 81374}, {1253, 1253, 81091}, {1254, 1255, 81386}, {1256, 1257, 81092},
    {1258, 1288, 81388}, {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095}, {1298, 1322, 81426},
    {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};

// Permanent suspensions by reason, then timed ones (with the hours); others
// take the last row's text.
constexpr UiErrCodeText kUiErrSuspendPermanent[] = {
    {4, 1315},   {5, 1309},   {6, 1308},   {7, 1307},   {16, 1311},  {17, 1312},
    {18, 1313},  {19, 1314},  {20, 81870}, {26, 81875}, {27, 81874}, {29, 88053},
    {30, 88053},
};
constexpr uint32_t kUiErrSuspendPermanentOther = 1310;
constexpr UiErrCodeText kUiErrSuspendTimed[] = {
    {1, 1319},  {2, 1321},  {4, 1322},  {5, 1318},  {6, 1317},  {7, 1316},  {10, 1320}, {12, 1324},
    {13, 1325}, {14, 1326}, {15, 1327}, {16, 1328}, {17, 1329}, {18, 1330}, {19, 1331}, {21, 1333},
    {22, 1334}, {28, 85985}, {29, 88053}, {30, 88053},
};
// For a reason without a row here; its text still receives the hours.
constexpr uint32_t kUiErrSuspendTimedOther = 1323;
constexpr uint32_t kUiErrSuspendReasonOwnText = 25;  // 79423 names its hours through text 81877

// The first matching row wins and the whole table is scanned, so rows need no order, but a second
// row for the same code would never be reached.
template <size_t N>
uint32_t UiErrLookup(const UiErrCodeText (&table)[N], uint32_t code, uint32_t other) {
  for (const UiErrCodeText& row : table)
    if (row.code == code) return row.text;
  return other;
}

// Gives the formatter an empty string in place of a null one.
const wchar* UiErrLiteral(const wchar* text) { return text ? text : u""; }

const wchar* UiErrAddressText(const SockAddr* address) {
  wchar buffer[32];
  ExeAddrFormat(address, buffer, 32, EXE_ADDR_FORM_IP_PORT);
  return TextFormatId(kUiErrTextWrap, 7, buffer, 0);
}

// Null without a request, which UiErrorHasAddress counts as no address.
const SockAddr* UiErrRequestAddress(const UiErrorRecord* record) {
  return record->request ? &record->request->address : nullptr;
}

const wchar* UiErrRequestName(const UiErrorRecord* record) {
  return UiErrLiteral(record->request ? record->request->name : nullptr);
}

// Texts 1273, 1274 and 1275 of codes 25, 29 and 31 with a name; 0 for others.
uint32_t UiErrNamedText(uint32_t code) {
  switch (code) {
    case 25: return 1273;
    case 29: return 1274;
    case 31: return 1275;
    default: return 0;
  }
}

}  // namespace

// An address whose bytes are all zero counts as none, just as null does.
bool UiErrorHasAddress(const SockAddr* address) {
  static const SockAddr kNone{};
  return address && std::memcmp(address, &kNone, sizeof kNone) != 0;
}

const wchar* UiErrorBaseText(uint32_t code, uint32_t* addressShown) {
  // Reset on each call, because none of the texts below contains an address.
  if (addressShown) *addressShown = 0;
  switch (code) {
    case 128: return TextFormatId(81872, 10, TextFromId(81862), 0);
    case 167: return TextFormatId(31413, 10, TextFromId(31412), 0);
    default: return TextFromId(UiErrLookup(kUiErrBaseTexts, code, kUiErrTextDefault));
  }
}

const wchar* UiErrorAddAddress(uint32_t code, const SockAddr* address, const wchar* text) {
  // q is the address shown first and r the second one, if there is any.
  const wchar* q = UiErrorHasAddress(address) ? UiErrAddressText(address) : nullptr;
  const wchar* r = nullptr;
  if (code == kUiErrCodeGameServer) {
    SockAddr game{};
    MsCliGetServerAddress(&game);
    // The game server is added only when it says something new. With a given address A and game
    // server B the text names A then B; with A equal to B it names A once; without a given address
    // B takes the first place.
    const bool differs = !UiErrorHasAddress(address) || std::memcmp(&game, address, sizeof game) != 0;
    if (UiErrorHasAddress(&game) && differs) (q ? r : q) = UiErrAddressText(&game);
  }
  if (!q) return text;
  if (!r) return TextFormatId(kUiErrTextAddress, 10, text, 11, q, 0);
  return TextFormatId(kUiErrTextTwoAddresses, 10, text, 11, q, 12, r, 0);
}

// Reports through addressShown that the address is already part of the sentence, so that
// UiErrorBuildText does not add it again. Without an address a different sentence is used and the
// flag is left alone.
const wchar* UiErrorTerritoryText(int32_t territory, const SockAddr* address, uint32_t* addressShown) {
  const wchar* name = TextFromId(UiGetTerritoryNameText(territory));
  if (!UiErrorHasAddress(address)) return TextFormatId(1295, 10, name, 11, TextFromId(17), 0);
  if (addressShown) *addressShown = 1;
  return TextFormatId(1296, 10, name, 11, UiErrAddressText(address), 12, TextFromId(17), 0);
}

// Zero minutes gives a text without a duration. Otherwise the length decides between the permanent
// and the timed table, and the reason picks the row.
const wchar* UiErrorSuspensionText(uint32_t minutes, uint32_t reason) {
  if (minutes == 0) return TextFromId(1271);
  // A started hour counts as whole.
  const uint64_t hours64 = (uint64_t(minutes) + 59) / 60;
  const uint32_t hours = uint32_t(hours64 ? hours64 : 1);
  // 525540 minutes round to 8759 hours and are still timed; 525541 round to 8760 and are
  // permanent. This comes before the test for reason 25, which therefore has its own text only
  // when timed.
  if (hours > kUiErrHoursPermanent)
    return TextFromId(UiErrLookup(kUiErrSuspendPermanent, reason, kUiErrSuspendPermanentOther));
  if (reason == kUiErrSuspendReasonOwnText) return TextFormatId(79423, 10, TextFromId(81877), 1, hours, 0);
  return TextFormatId(UiErrLookup(kUiErrSuspendTimed, reason, kUiErrSuspendTimedOther), 1, hours, 0);
}

// Codes with their own wording for this kind come first; the rest fall back to the base text. Only
// code 8 can set addressShown to 1.
const wchar* UiErrorTextKind14(const UiErrorRecord* record, uint32_t* addressShown) {
  const wchar* literal = UiErrLiteral(record->literal);
  switch (record->code) {
    case 8: return UiErrorTerritoryText(record->territory, UiErrRequestAddress(record), addressShown);
    case 18: return TextFromId(1280);
    case 21: return TextFormatId(1277, 7, literal, 0);
    case 32: return TextFromId(1261);
    case 45: return UiErrorSuspensionText(record->suspendMinutes, record->suspendReason);
    case 128: return TextFormatId(81872, 10, TextFromId(81862), 0);
    case 224: return TextFromId(81871);
    case 225: return TextFormatId(81873, 10, TextFromId(81864), 0);
    case 226: return TextFromId(82873);
    case 227: return TextFromId(89055);
    case 244: return TextFormatId(99708, 7, literal, 0);
    case 249: return TextFromId(kUiErrTextDefault);
    default: return UiErrorBaseText(record->code, addressShown);
  }
}

const wchar* UiErrorAppendDiag(const UiErrorRecord* record, const wchar* text) {
  const uint16_t* d = record->diag;
  // A zero first word means there are no diagnostics, whatever the other three hold.
  if (d[0] == 0) return text;
  char line[64];
  // The first and last words are read as signed: 65535, 2, 3, 65534 print as [-1:2:3:-2]. The
  // longest line has 29 characters, well within the buffer.
  std::snprintf(line, sizeof line, "\n\n[%d:%u:%u:%d]", int(int16_t(d[0])), unsigned(d[1]), unsigned(d[2]),
                int(int16_t(d[3])));
  wchar wide[64];
  size_t n = 0;
  // The line is plain ASCII, so widening it one character at a time is enough.
  for (; line[n]; ++n) wide[n] = wchar(line[n]);
  wide[n] = 0;
  return TextConcat(text, TextFormatId(kUiErrTextWrap, 7, static_cast<const wchar*>(wide), 0));
}

// Sub-code 1010 lies in the run from 1009, so its text is 39388 + 1 = 39389. A sub-code in no run
// gives 0, which the caller takes as no text.
uint32_t UiErrorPortalText(uint32_t subCode) {
  for (const UiErrPortalRun& run : kUiErrPortalRuns)
    if (subCode >= run.first && subCode <= run.last) return run.text + (subCode - run.first);
  return 0;
}

const wchar* UiErrorTextForCode(const UiErrorRecord* record, uint32_t* code) {
  EDASSERTMSG(code, "UiError.cpp: a text for a code without a place for the code");
  *code = record->code;
  // Stays null until a special text is found, which is what sends the other codes to the base text
  // below.
  const wchar* text = nullptr;
  // A text missing from the current language's string files gives way to
  // the base text with the plain code.
  switch (record->code) {
    case 173:
    case 174:
      if (const uint32_t id = record->code == 173 ? 40825 : 41252; TextHasString(id)) text = TextFromId(id);
      break;
    case 175:
    case 179:
      // The combined code is set only together with its text: code 175 with sub-code 1001 shows
      // text 39379 and hands back 1751001. Otherwise the plain code stays.
      if (const uint32_t id = UiErrorPortalText(record->subCode); id && TextHasString(id)) {
        text = TextFromId(id);
        *code = record->subCode + record->code * 10000;
      }
      break;
    default: break;
  }
  if (!text) text = UiErrorBaseText(record->code, nullptr);
  // No address is passed, so only code 7 gains one, that of the game server. A combined code is
  // far above 7 and leaves the text as it is.
  return UiErrorAddAddress(*code, nullptr, text);
}

// Codes 25, 29 and 31 have texts that take the name; for other codes the name is not used.
const wchar* UiErrorTextForShowCode(uint32_t code, const wchar* name) {
  if (const uint32_t id = UiErrNamedText(code)) return TextFormatId(id, 7, UiErrLiteral(name), 0);
  return UiErrorBaseText(code, nullptr);
}

const wchar* UiErrorAppendCode(uint32_t code, const wchar* text) {
  wchar digits[16];
  char narrow[16];
  // Short codes are padded to three digits, 7 becoming 007, while longer ones such as 1751001 are
  // printed whole. The largest value has ten digits and fits.
  std::snprintf(narrow, sizeof narrow, "%03u", code);
  size_t n = 0;
  for (; narrow[n]; ++n) digits[n] = wchar(narrow[n]);
  digits[n] = 0;
  return TextFormatId(kUiErrTextCode, 10, text, 8, static_cast<const wchar*>(digits), 0);
}

const wchar* UiErrorBuildText(uint32_t kind, const UiErrorRecord* record, uint32_t* code) {
  EDASSERTMSG(code, "UiError.cpp: an error text without a place for the code");
  *code = record->code;
  const uint32_t c = record->code;
  const wchar* literal = UiErrLiteral(record->literal);
  const SockAddr* address = nullptr;
  // Set when the chosen text already names the address; the last line then passes none on.
  uint32_t shown = 0;
  const wchar* text = nullptr;
  switch (kind) {
    case 13:
      text = c == 22 ? TextFormatId(1270, 7, UiErrRequestName(record), 0) : UiErrorBaseText(c, &shown);
      address = UiErrRequestAddress(record);
      break;
    case 14:
      // The diagnostics join the text here, so the address added at the end is wrapped around
      // both.
      text = UiErrorAppendDiag(record, UiErrorTextKind14(record, &shown));
      address = UiErrRequestAddress(record);
      break;
    case 16:
      if (c == 22) text = TextFormatId(1270, 7, UiErrRequestName(record), 0);
      else if (c == 70) text = TextFromId(1252);
      else text = UiErrorBaseText(c, &shown);
      break;
    case 18:
      if (c == 21) text = TextFormatId(1277, 7, literal, 0);
      else if (c == 67) text = TextFormatId(1278, 7, literal, 0);
      else if (c == 68) text = TextFromId(1269);
      else text = UiErrorBaseText(c, &shown);
      break;
    case 22:
    case 30:
      text = UiErrorBaseText(c, &shown);
      // These two kinds take the address from the record itself, not from its request.
      address = &record->address;
      break;
    case 29:
      if (c == 19) text = TextFromId(record->fourth ? 1290 : 1289);
      else if (c == 33) text = TextFromId(1291);
      else text = UiErrorBaseText(c, &shown);
      address = UiErrRequestAddress(record);
      break;
    case 35:
      // The territory comes from the account here, where kind 14 takes the one in the record.
      text = c == 8 ? UiErrorTerritoryText(GcGetTerritory(), UiErrRequestAddress(record), &shown)
                    : UiErrorBaseText(c, &shown);
      address = UiErrRequestAddress(record);
      break;
    case 55:
    case 59:
    case 60:
      // Returns at once because the helper sets the code and adds the address itself; going on
      // would add the game server twice for code 7.
      return UiErrorTextForCode(record, code);
    case 37:
    case 203: {
      uint32_t id = UiErrNamedText(c);
      // Kind 203 has two further codes with a text for the literal; for kind 37 the same codes get
      // the base text.
      if (!id && kind == 203) id = c == 232 ? 88054 : c == 235 ? 87738 : 0;
      text = id ? TextFormatId(id, 7, literal, 0) : UiErrorBaseText(c, &shown);
      break;
    }
    default:
      text = UiErrorBaseText(c, &shown);
      break;
  }
  // Kinds that set no address pass null, yet code 7 still gains the game server's address inside
  // the call.
  return UiErrorAddAddress(c, shown ? nullptr : address, text);
}
