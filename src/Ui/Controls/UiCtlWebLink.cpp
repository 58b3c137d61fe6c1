// The game link: a text button standing for a page of the web site, with a
// tooltip saying where it leads; a click hands the address to the UI.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/UrlApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kUiWebLinkButtonStyle = 0x300;
constexpr uint32_t kUiWebLinkCaptionText = 3, kUiWebLinkTipText = 8;
constexpr uint32_t kUiWebLinkDefaultPage = 4, kUiWebLinkWikiPage = 20;
constexpr uint32_t kUiWebLinkFillFlags = 196;
constexpr float kUiWebLinkTallExtra = 8.0f;
constexpr uint32_t kUiWebLinkTipStyle = UI_TIP_WIDE;
// The quest number is an end, one past the last valid id; the other three are last ids and valid
// themselves.
constexpr uint32_t kUiWebLinkQuestEnd = 1440, kUiWebLinkMapLast = 876, kUiWebLinkSkillLast = 3421,
                   kUiWebLinkProfessionLast = 10;
constexpr uint32_t kUiWebLinkMapTypeExplorable = 2;
constexpr size_t kUiWebLinkTextBytes = 256;

// The ranges are spelled out in ASCII, so the locale has no say and bytes of 0x80 and above are
// always escaped.
bool UiWebLinkKeepsByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "Guild:" and the escaped name, cut before the first character (not byte)
// whose escape does not fit in `room` bytes with the terminator.
void UiWebLinkGuildText(const wchar* name, char* out, size_t room) {
  // Spaces become underscores before the conversion, so each costs one byte and needs no escape.
  std::u16string spaced(name, StrLenW(name));
  for (char16_t& c : spaced)
    if (c == u' ') c = u'_';
  const std::string utf8 = StrUtf16ToUtf8(reinterpret_cast<const wchar*>(spaced.c_str()));
  static const char kHex[] = "0123456789ABCDEF";
  size_t used = size_t(std::snprintf(out, room, "Guild:"));
  // snprintf returns the length it wanted, not what it wrote: with a room of 1 it returns 6, and
  // this brings the count back to 0. The room must be at least 1, or the subtraction wraps.
  if (used >= room) used = room - 1;
  size_t i = 0;
  while (i < utf8.size()) {
    // One whole UTF-8 sequence: a lead byte and its continuation bytes.
    size_t end = i + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    size_t need = 0;
    for (size_t k = i; k < end; ++k) {
      const auto c = static_cast<unsigned char>(utf8[k]);
      need += UiWebLinkKeepsByte(c) || c == ' ' ? 1 : 3;
    }
    // The extra 1 keeps a byte for the terminator. For "Ab é", 9 bytes are used when the last
    // letter asks for 6 (%C3%A9): a room of 16 takes it, while a room of 15 stops at "Guild:Ab_".
    if (used + need + 1 > room) break;
    for (size_t k = i; k < end; ++k) {
      const auto c = static_cast<unsigned char>(utf8[k]);
      if (UiWebLinkKeepsByte(c)) {
        out[used++] = char(c);
      } else if (c == ' ') {
        out[used++] = '+';
      } else {
        out[used++] = '%';
        out[used++] = kHex[c >> 4];
        out[used++] = kHex[c & 15];
      }
    }
    i = end;
  }
  out[used] = 0;
}

}  // namespace

// The explorable flag is read only for maps and the name only for guilds, where null counts as
// empty. A map value with the flag set must be a valid mission id, because it is looked up.
void UiWebLinkAddress(uint32_t kind, uint32_t value, uint32_t explorable, const wchar* guild, char* address,
                      size_t size) {
  EDASSERTMSG(address && size, "UiCtlWebLink.cpp: no address buffer");
  if (kind == UI_WEB_LINK_PAGE) {
    UrlFormatPage(value, size, address);
  } else {
    char text[kUiWebLinkTextBytes] = {};
    switch (kind) {
      case UI_WEB_LINK_QUEST:
        std::snprintf(text, sizeof text, "Game_link:Quest_%u", value);
        break;
      case UI_WEB_LINK_GUILD: {
        // The name's room: what the address leaves after the page's own text.
        char bare[UI_WEB_LINK_ADDRESS_BYTES] = {};
        UrlBuild(kUiWebLinkWikiPage, "Guild:", sizeof bare, bare);
        // A trial address with no name shows how much the page's own text takes. If it is 40 long,
        // the prefix is 34, and a buffer of 128 leaves 94 bytes for the guild text, terminator
        // included.
        const size_t prefix = std::strlen(bare) - std::strlen("Guild:");
        // When the prefix alone fills the buffer, the room drops to 1, which yields an empty text
        // and avoids an unsigned wrap.
        const size_t room = prefix + 1 < size ? std::min(sizeof text, size - prefix) : 1;
        UiWebLinkGuildText(guild ? guild : u"", text, room);
        break;
      }
      case UI_WEB_LINK_MAP: {
        // Without the flag the map is an outpost whatever its mission record says; with it, the
        // record's kind separates explorable areas from missions.
        const char* kindName = "Outpost";
        if (explorable)
          kindName = ConstGetMission(value)->words[MISSION_W_KIND] == kUiWebLinkMapTypeExplorable ? "Explorable"
                                                                                                 : "Mission";
        std::snprintf(text, sizeof text, "Game_link:%s_%u", kindName, value);
        break;
      }
      case UI_WEB_LINK_SKILL:
        std::snprintf(text, sizeof text, "Game_link:Skill_%u", value);
        break;
      case UI_WEB_LINK_PROFESSION:
        std::snprintf(text, sizeof text, "Game_link:Skills_for_profession_%u", value);
        break;
      default:
        EDASSERTMSG(false, "UiCtlWebLink.cpp: a link of no kind");
        break;
    }
    UrlBuild(kUiWebLinkWikiPage, text, size, address);
  }
  EDASSERTMSG(address[0], "UiCtlWebLink.cpp: an empty address");
}

// The result points into the caller's address and is not terminated at the length given, so the
// caller must keep the address alive and use the length.
const char* UiWebLinkTipPart(const char* address, size_t* length) {
  // Both schemes: the table's addresses are https, and a tooltip reading
  // "https:" for every wiki link says nothing.
  const char* rest = address;
  if (StrCmpIA(rest, "http://", 7) == 0) rest += 7;
  else if (StrCmpIA(rest, "https://", 8) == 0) rest += 8;
  size_t shown = std::strlen(rest);
  // A wiki address is cut at its first slash, leaving the host; one without a slash is shown
  // whole.
  if (std::strstr(rest, "wiki.")) {
    const char* slash = std::strchr(rest, '/');
    if (slash) shown = size_t(slash - rest);
  }
  *length = shown;
  return rest;
}

namespace {

// The kind, value, flag and guild name together are the link. Control messages change them and
// rebuild the tooltip, and a click formats the address afresh from the same fields, so both lead
// to the same page.
class UiCtlWebLinkObj : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // The button must exist before RebuildTip, which hangs the tooltip on it; its child id 0 is
    // what Button() looks up.
    FrCreate(frameId, kUiWebLinkButtonStyle, 0, CtlTextBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kUiWebLinkCaptionText)), u"Link");
    m_kind = UI_WEB_LINK_PAGE;
    m_value = kUiWebLinkDefaultPage;
    RebuildTip();
    FrListen(frameId, FR_BCAST_FONT_SET);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId != 0) return;
    if (rec->code == CTL_NOTIFY_TEXTBTN_CLICKED) {
      char address[UI_WEB_LINK_ADDRESS_BYTES];
      Address(address);
      UiBroadcastTextMsg(address);
    } else if (rec->code == CTL_NOTIFY_TEXTBTN_ARRIVED) {
      // The button's arrival notice is passed up to this control's parent as code 7.
      FrNotifyParent(frameId, 7, rec->p1, 0);
    }
  }
  void OnFontsChanged(uintptr_t) override { RebuildTip(); }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect rect = {0, 0, size[0], size[1]};
    FrPlaceInRect(Button(), kUiWebLinkFillFlags, &rect, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    Vec2 size = FrGetPreferredSize(Button(), {rec->availWidth, rec->availHeight});
    if (FrTestStyle(frameId, UI_CTL_WEB_LINK_TALL)) size.y += kUiWebLinkTallExtra;
    *rec->answer = size;
  }
  // The return value is always 0; messages 76 and 77 answer through r.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case 70:
        // Callers pass constants: a page outside the table is their error.
        EDASSERTMSG(p >= 1 && p <= URL_PAGE_MAX, "UiCtlWebLink.cpp: a site page outside 1 to 51");
        Set(UI_WEB_LINK_PAGE, uint32_t(p), 0);
        break;
      case 71:
        SetChecked(UI_WEB_LINK_QUEST, p, kUiWebLinkQuestEnd - 1, "quest");
        break;
      case 72: {
        const auto* name = reinterpret_cast<const wchar*>(p);
        // A refused name leaves the current link and tooltip as they were.
        if (!name || !name[0]) {
          LOG_AT(1, "UiCtlWebLink: %s guild name ignored", name ? "an empty" : "a missing");
          break;
        }
        Set(UI_WEB_LINK_GUILD, 0, 0);
        // Set empties the name only when the kind changes, so without this a second guild name
        // would be appended to the first.
        m_guild.SetCount(0);
        // The terminator is stored too, because Address hands the array on as a plain string.
        m_guild.Append(name, uint32_t(StrLenW(name) + 1));
        RebuildTip();
        break;
      }
      case 73: {
        const auto* rec = reinterpret_cast<const UiWebLinkMapRec*>(p);
        // Map 876 is still accepted. Checking here keeps an id beyond it from reaching the mission
        // lookup in UiWebLinkAddress.
        if (!rec || rec->map > kUiWebLinkMapLast || rec->explorable > 1) {
          LOG_AT(1, "UiCtlWebLink: map link (%u, %u) ignored", rec ? rec->map : 0u, rec ? rec->explorable : 0u);
          break;
        }
        Set(UI_WEB_LINK_MAP, rec->map, rec->explorable);
        break;
      }
      case 74:
        SetChecked(UI_WEB_LINK_SKILL, p, kUiWebLinkSkillLast, "skill");
        break;
      case 75:
        SetChecked(UI_WEB_LINK_PROFESSION, p, kUiWebLinkProfessionLast, "profession");
        break;
      case 76: {
        auto* out = reinterpret_cast<Array<wchar>*>(r);
        EDASSERTMSG(out, "UiCtlWebLink.cpp: no string for the caption");
        const uint32_t length = CtlTextBtnGetTextLength(Button());
        out->SetCount(0);
        // The array's count includes the terminator, so a caption of 4 characters gives a count of
        // 5.
        out->GrowToCount(length + 1);
        CtlTextBtnGetText(Button(), out->Data(), length + 1);
        break;
      }
      case 77:
        if (r) *reinterpret_cast<uint32_t*>(r) = 1;
        break;
      case 78:
        CtlTextBtnSetText(Button(), reinterpret_cast<const wchar*>(p));
        break;
      default:
        break;
    }
    return 0;
  }

 private:
  FrId Button() const { return FrGetChild(frameId, 0); }
  // Taking the array by reference keeps its size in the type, so sizeof gives the whole buffer and
  // not a pointer's size.
  void Address(char (&address)[UI_WEB_LINK_ADDRESS_BYTES]) const {
    UiWebLinkAddress(m_kind, m_value, m_flag, m_guild.IsEmpty() ? u"" : m_guild.Data(), address, sizeof address);
  }
  // A link of another kind starts from an empty name and cleared numbers.
  void Set(uint32_t kind, uint32_t value, uint32_t flag) {
    if (kind != m_kind) m_guild.SetCount(0);
    m_kind = kind;
    m_value = value;
    m_flag = flag;
    // A guild link's name is not stored yet at this point, so message 72 rebuilds the tooltip
    // itself once it is.
    if (kind != UI_WEB_LINK_GUILD) RebuildTip();
  }
  void SetChecked(uint32_t kind, uintptr_t id, uint32_t last, const char* what) {
    // The id is compared at full width before it is narrowed; otherwise 0x100000005 would pass as
    // 5 on a 64-bit build.
    if (id > last) {
      LOG_AT(1, "UiCtlWebLink: %s %llu out of range ignored", what, static_cast<unsigned long long>(id));
      return;
    }
    Set(kind, uint32_t(id), 0);
  }
  void RebuildTip() {
    char address[UI_WEB_LINK_ADDRESS_BYTES];
    Address(address);
    size_t length = 0;
    const std::string shown(UiWebLinkTipPart(address, &length), length);
    // UTF-16 never needs more units than UTF-8 needs bytes, so a buffer of the same count is
    // enough.
    wchar wide[UI_WEB_LINK_ADDRESS_BYTES] = {};
    StrUtf8ToUtf16(wide, shown.c_str(), UI_WEB_LINK_ADDRESS_BYTES);
    const wchar* tip = TextFormatId(kUiWebLinkTipText, 7, static_cast<const wchar*>(wide), 0);
    // The size is in bytes, not characters: a tip of 30 characters passes 60.
    FrSetTooltip(Button(), kUiWebLinkTipStyle, UiTipStaticProc, tip,
                 uint32_t((TextTermOf(tip) - tip) * sizeof(wchar)));
  }

  // UiWebLinkAddress asserts on the kind NONE, so OnAttach sets a page before it first builds the
  // tooltip.
  uint32_t m_kind = UI_WEB_LINK_NONE, m_value = 0, m_flag = 0;
  Array<wchar> m_guild;
};

}  // namespace

uint32_t UiCtlWebLinkProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<UiCtlWebLinkObj>(msg, p1, p2);
}
