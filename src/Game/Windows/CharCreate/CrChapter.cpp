// The chapter step of character creation: one card per chapter on the card
// row; the card chosen sets the context's chapter, a double click moves on.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Ui/UiCardSelectApi.h"

namespace {

// Builds a row of chapter cards as child 0 and keeps the context's chapter equal to the card
// chosen. Attaching and the account event both run BuildCards, which replaces the row and selects
// its last card. Later choices come back as child notifications carrying a zero-based card index,
// which is stored as a chapter number one higher. The card art goes from chapter to file id to
// texture to material.
constexpr uint32_t kCrChapterCardStyle = FR_STYLE_FILL, kCrChapterTextStyle = 9;
constexpr UiCardSelectCreate kCrChapterCards = {0.5f, 0.5f, 0, 0.5f, 1.0f, 5};
// Because the first chapter is 1, the last one doubles as the card count: indices 0 to 2 stand for
// chapters 1 to 3.
constexpr uint32_t kCrChapterFirst = 1, kCrChapterLast = 3;
constexpr uint32_t kCrChapterEvtAccount = 0x10000006;  // the account's data changed

class CrChapterStep : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    ctx_ = reinterpret_cast<CrContext*>(CtlCreationDatum(p));
    EDASSERTMSG(ctx_, "CrChapter.cpp: a chapter step without its context");
    BuildCards();
    FrListen(frameId, kCrChapterEvtAccount);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId != 0 || rec->code != UI_CARD_SELECT_NOTIFY_SELECTED) return;
    const int32_t index = int32_t(rec->p2);
    EDASSERTMSG(index >= 0 && uint32_t(index) < kCrChapterLast, "CrChapter.cpp: a card beyond the chapters");
    // Repeats the assert's range as a real test, so if execution goes on past it, index 3 leaves
    // the context unchanged.
    if (index < 0 || uint32_t(index) >= kCrChapterLast) return;
    CrContextSetChapter(ctx_, uint32_t(index) + 1);
    // The chapter is stored first, so the parent already finds the new choice when told to move
    // on.
    if (rec->p1) FrNotifyParent(frameId, CR_NOTIFY_NEXT, 0, 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message == kCrChapterEvtAccount) BuildCards();
    return 0;
  }

 private:
  void BuildCards() {
    // The old row goes first because the new one takes the same child id, the only one
    // OnChildNotify accepts.
    if (const FrId old = FrGetChild(frameId, 0)) FrDestroy(old);
    const FrId cards = FrCreate(frameId, kCrChapterCardStyle, 0, UiCardSelectProc,
                                reinterpret_cast<uintptr_t>(&kCrChapterCards), nullptr);
    FrSetTextStyle(cards, kCrChapterTextStyle);
    int32_t last = -1;
    for (uint32_t chapter = kCrChapterFirst; chapter <= kCrChapterLast; ++chapter) {
      HGrMaterial material = CrChapterCardMaterial(chapter);
      UiCardAddRec card = {1, material, {0, 0, 1, 1}, {}};
      FrSendMsg(cards, UI_CARD_SELECT_MSG_ADD, reinterpret_cast<uintptr_t>(&card), 0);
      HandleCloseSafe(material);
      // Set before the label, which names its card by this index: chapter 2 gives 1.
      last = int32_t(chapter - kCrChapterFirst);
      const UiCardLabelRec label = {uint32_t(last), 0, 0, TextFromId(ConstGetChapterWordA(chapter))};
      FrSendMsg(cards, UI_CARD_SELECT_MSG_LABEL, reinterpret_cast<uintptr_t>(&label), 0);
    }
    FrSendMsg(cards, UI_CARD_SELECT_MSG_SELECT, uintptr_t(last), 0);
    // Index 2 stores chapter 3. A rebuild therefore replaces whatever chapter was chosen before.
    CrContextSetChapter(ctx_, uint32_t(last) + 1);
  }

  CrContext* ctx_ = nullptr;
};

}  // namespace

// The caller owns the returned material and must close it; the texture handle is closed here.
HGrMaterial CrCardMaterial(uint32_t fileId, uint32_t loadFlags, uint32_t materialFlags) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  HGrTexture texture = GrTextureLoad(name, loadFlags);
  const uint32_t code = 0, stage = CR_CARD_STAGE;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, materialFlags, 0);
  HandleCloseSafe(texture);
  return material;
}

uint32_t CrChapterCardFile(uint32_t chapter) {
  // Entry 0 is filler so the chapter indexes directly: 2 gives 164431.
  static constexpr uint32_t kFiles[] = {0, 164429, 164431, 205456};
  EDASSERTMSG(chapter >= kCrChapterFirst && chapter <= kCrChapterLast, "CrChapter.cpp: a chapter without a card");
  return chapter >= kCrChapterFirst && chapter <= kCrChapterLast ? kFiles[chapter] : 0;
}

HGrMaterial CrChapterCardMaterial(uint32_t chapter) {
  return CrCardMaterial(CrChapterCardFile(chapter), CR_CHAPTER_CARD_LOAD, CR_CHAPTER_CARD_MATERIAL);
}

uint32_t CrChapterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CrChapterStep>(msg, p1, p2);
}
