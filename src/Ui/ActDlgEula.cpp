// The agreement dialog: the text of the account's territory laid out in
// lines, accept and decline.
#include "Ui/ActDlgEulaApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/ActLoginApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Shows an agreement text read from a file and reports whether it was accepted or declined. Load
// picks the file by territory and language and keeps it open and locked, because the line rows
// point into its text and do not copy it. Each size change or font broadcast runs Layout, and
// Layout runs Fill, which breaks the text into lines for the current width and creates one row per
// line. The list must therefore be cleared whenever the text is unloaded while the dialog lives
// on.
constexpr uint32_t kEulaTitleText = 82, kEulaAcceptText = 83, kEulaDeclineText = 84;
constexpr uint32_t kEulaTitleStyle = 8;
constexpr uint32_t kEulaViewStyle = 0x20000, kEulaAcceptStyle = 0x24000, kEulaDeclineStyle = 0x22000;
constexpr uint32_t kEulaLanguages = 11;
constexpr uint32_t kEulaTerritories = 7;
constexpr wchar kEulaByteOrderMark = 0xFEFF;
constexpr float kEulaLineExtra = 2;
constexpr uint32_t kEulaTextLayer = 6;
constexpr uint32_t kEulaLineTextMsg = 72;

class EulaLine : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum) {
    const auto* src = reinterpret_cast<const FrTextLine*>(datum);
    EDASSERTMSG(src && src->start, "ActDlgEula: a line without its text");
    // The record is copied since Fill's array of lines does not outlive the call, but start still
    // points into the dialog's loaded text.
    line = *src;
  }
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    switch (msg->message) {
      case FR_MSG_PAINT_LAYERS: {
        const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
        if (!(paint->mask & (1u << kEulaTextLayer))) return 0;
        const float rect[4] = {paint->client.x0, paint->client.y0, paint->client.x1, paint->client.y1};
        FrAddText(frameId, line.start, line.visible, rect, FR_TEXT_SINGLE_LINE, -1, 0, 0, nullptr, nullptr,
                  kEulaTextLayer);
        return 0;
      }
      case kEulaLineTextMsg: {
        // As a text control answers: the line's characters, terminated.
        auto* out = reinterpret_cast<Array<wchar>*>(p2);
        if (!out) return 0;
        out->SetCount(0);
        // The line is a slice of the whole text with no terminator of its own, so the length is
        // given and a zero added: 10 visible characters give a count of 11.
        out->Append(line.start, line.visible);
        out->Add(0);
        return 0;
      }
      case FR_MSG_PREFERRED_SIZE:
        *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = {line.right - line.left,
                                                                    line.top - line.bottom + kEulaLineExtra};
        return 0;
      default:
        return 0;
    }
  }
  FrTextLine line{};
};

class EulaDlg : public CtlWindow {
 public:
  ~EulaDlg() override { Unload(); }

  void OnCreate(uintptr_t datum) {
    const auto* rec = reinterpret_cast<const ConstEulaRec*>(datum);
    EDASSERTMSG(rec && rec->index < kEulaTerritories, "ActDlgEula: a territory beyond the table");
    territory = int32_t(rec->index);
    const FrId title = FrCreate(frameId, 0, ACT_EULA_TITLE, CtlTextProc,
                                reinterpret_cast<uintptr_t>(TextFromId(kEulaTitleText)), u"TxtTitle");
    FrSetTextStyle(title, kEulaTitleStyle);
    const FrId view = FrCreate(frameId, kEulaViewStyle, ACT_EULA_VIEW, UiCtlViewProc, 0, u"TxtEula");
    CtlViewCreateContent(view, 0, CtlFrameListProc, 0);
    FrCreate(frameId, kEulaAcceptStyle, ACT_EULA_ACCEPT, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kEulaAcceptText)), u"BtnAccept");
    FrCreate(frameId, kEulaDeclineStyle, ACT_EULA_DECLINE, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kEulaDeclineText)), u"BtnDecline");
    FrApplyForm(frameId, u"ActDlgEula");
    FrListen(frameId, FR_BCAST_FONT_SET);
    // Load needs the Accept button to exist, as it switches it on or off. The rows come later,
    // with the first size change, because width is still 0 here.
    Load();
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case FR_BCAST_FONT_SET:
        // A language or font change: the text of the language now in use.
        Unload();
        // Layout cannot be relied on for this: it stops early without a size, and Fill does when
        // the new language has no text.
        ClearList();  // its lines point into the text just given back
        Load();
        FrRefreshPlacement(frameId);
        Layout();
        return 0;
      case FR_MSG_CHILD_NOTIFY:
        OnChild(*reinterpret_cast<const FrNotifyRec*>(p1));
        return 0;
      case FR_MSG_SIZE_CHANGED: {
        const auto* size = reinterpret_cast<const float*>(p1);
        width = size[0];
        height = size[1];
        Layout();
        return 0;
      }
      default:
        return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  void Load() {
    EDASSERTMSG(!file && !text, "ActDlgEula: loaded twice");
    const ConstEulaRec* rec = ConstGetEula(uint32_t(territory));
    uint32_t language = ActLoginGetHooks().textLanguage();
    // A language of 11 or more falls back to entry 0 of the territory's files.
    if (language >= kEulaLanguages) language = 0;
    version = rec->pageCount;
    const wchar* name = rec->files[language];
    uint32_t error = 0;
    if (name) file = FileOpen(name, FILE_OPEN_READ, &error);
    if (file) text = FileLockTextW(file, &length);
    // Accept stands for the text shown: none shown, nothing to accept.
    FrEnable(Child(ACT_EULA_ACCEPT), text != nullptr);
    if (!text) LogMsg(2, "ActDlgEula Load (%d, %u): no agreement text (error %u)", territory, language, error);
  }

  void Unload() {
    // The text is unlocked while its file is still open. Clearing the members makes a repeated
    // call do nothing and satisfies the assertion in Load.
    if (text) FileUnlockData(file, text);
    if (file) HandleClose(file);
    text = nullptr;
    file = nullptr;
    length = 0;
  }

  // Title at the top, buttons at the bottom right, the list between.
  void Layout() {
    if (width <= 0 || height <= 0) return;
    const Vec2 title = FrGetPreferredSize(Child(ACT_EULA_TITLE), {width, 0});
    const Vec2 accept = FrGetPreferredSize(Child(ACT_EULA_ACCEPT), {0, 0});
    const Vec2 decline = FrGetPreferredSize(Child(ACT_EULA_DECLINE), {0, 0});
    const float buttons = accept.y > decline.y ? accept.y : decline.y;
    // y grows upwards from the bottom edge. In 400 by 300 with a title 20 high and buttons 24
    // high, the title starts at y 280 and the list fills 24 to 280; a Decline 80 wide starts at x
    // 320.
    FrSetRect(Child(ACT_EULA_TITLE), {0, height - title.y}, {width, title.y});
    FrSetRect(Child(ACT_EULA_DECLINE), {width - decline.x, 0}, decline);
    FrSetRect(Child(ACT_EULA_ACCEPT), {width - decline.x - accept.x, 0}, accept);
    const float listHeight = height - title.y - buttons;
    FrSetRect(Child(ACT_EULA_VIEW), {0, buttons}, {width, listHeight > 0 ? listHeight : 0});
    Fill();
  }

  // Creating the content again replaces the old list and its rows, so a list id fetched earlier
  // must not be used.
  FrId ClearList() {
    const FrId view = Child(ACT_EULA_VIEW);
    CtlViewCreateContent(view, 0, CtlFrameListProc, 0);
    return CtlViewGetContent(view);
  }

  void Fill() {
    if (!text) return;
    const FrId list = ClearList();
    const wchar* start = text;
    uint32_t count = length;
    // The byte order mark is not part of the wording, so pointer and count move together: a length
    // of 5 leaves 4.
    if (count && start[0] == kEulaByteOrderMark) ++start, --count;
    Array<FrTextLine> lines;
    FrTextLayoutOut out{};
    out.flags = FR_TEXT_OUT_LINES;
    out.lines = &lines;
    const float rect[4] = {0, 0, width - ACT_EULA_MARGIN, ACT_EULA_HEIGHT_LIMIT};
    FrMeasureText(frameId, start, count, rect, 0, -1, 0, &out);
    for (uint32_t i = 0; i < lines.Count(); ++i)
      CtlFrameListAddFrame(list, 0, int32_t(i), ActDlgEulaLineProc, reinterpret_cast<uintptr_t>(&lines[i]));
  }

  void OnChild(const FrNotifyRec& n) {
    if ((n.childId != ACT_EULA_ACCEPT && n.childId != ACT_EULA_DECLINE) || n.code != CTL_NOTIFY_BTN_CLICKED) return;
    // Both buttons go off before the parent is told, so a second click cannot send another answer
    // while this one is being handled.
    FrEnable(Child(ACT_EULA_ACCEPT), 0);
    FrEnable(Child(ACT_EULA_DECLINE), 0);
    if (n.childId == ACT_EULA_ACCEPT) FrNotifyParent(frameId, ACT_EULA_ACCEPTED, version, 0);
    else FrNotifyParent(frameId, ACT_EULA_DECLINED, 0, 0);
  }

  int32_t territory = -1;
  HFile file = nullptr;
  const wchar* text = nullptr;
  uint32_t length = 0;
  uint32_t version = 0;
  float width = 0, height = 0;
};

}  // namespace

uint32_t ActDlgEulaProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    CtlSetDefProc(p1);
    return 0;
  }
  return CtlInstance<EulaDlg>::Proc(msg, p1, p2);
}

uint32_t ActDlgEulaLineProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<EulaLine>::Proc(msg, p1, p2);
}
