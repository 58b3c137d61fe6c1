// The creation doll: keeps the character the pre-game scene shows in step
// with the creation context. It sends the appearance word and, per item slot
// kind, the item to wear, but only once the item's files are in the archive;
// until then the kind shows nothing and the download indicator lists it.
// Missing files never block Create: they only delay what the character wears.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/RtlHelpersApi.h"
#include "AgentView/CpsApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiPregameApi.h"

#include <new>

namespace {

constexpr uint32_t kCrDollKinds = 9;
constexpr uint32_t kCrDollHeadKind = 4;
constexpr uint32_t kCrDollOpenFlags = 1;
constexpr uint32_t kCrDollManifestMax = 64;

// The readiness of the files the dolls asked for, shared by every doll and
// emptied when the last one goes: one entry per file, bounded by what nine
// slots' items and their manifests name.
struct CrDollFiles {
  Hash<HandleListEntry>* table = nullptr;
  uint32_t dolls = 0;
};
CrDollFiles& CrDollFileCache() {
  static CrDollFiles files;
  return files;
}

void CrDollFilesAcquire() {
  CrDollFiles& f = CrDollFileCache();
  if (f.dolls++ || f.table) return;
  void* block = MemAlloc(sizeof(Hash<HandleListEntry>), 0, "CrAppearanceDoll.cpp", __LINE__);
  f.table = new (block) Hash<HandleListEntry>(HANDLE_LIST_ENTRY_LINK);
}

void CrDollFilesRelease() {
  CrDollFiles& f = CrDollFileCache();
  if (!f.dolls || --f.dolls || !f.table) return;
  while (HandleListEntry* e = f.table->First()) {
    HandleListEntryDestroy(e, f.table);
    MemFree(e);
  }
  f.table->~Hash<HandleListEntry>();
  MemFree(f.table);
  f.table = nullptr;
}

// A file asked for once (the first ask queues its download) and answered
// from the archive until it is there; a ready file's handle is let go.
bool CrDollFileReady(uint32_t fileId) {
  Hash<HandleListEntry>* table = CrDollFileCache().table;
  if (!table || !fileId) return true;
  const uint32_t hash = HashCalc(&fileId, sizeof fileId);
  HandleListEntry* e = table->Find(hash, [fileId](const HandleListEntry& x) { return x.key == fileId; });
  if (!e) {
    WorldSvcGet().DnRequestFiles(1, &fileId, DN_REQ_BACKGROUND);
    e = static_cast<HandleListEntry*>(MemAlloc(sizeof(HandleListEntry), 0, "CrAppearanceDoll.cpp", __LINE__));
    HandleListEntryInit(e, fileId);
    table->Add(e, hash);
  }
  if (e->loaded) return true;
  if (!e->handle) {
    uint32_t error = 0;
    e->handle = FileOpenId(fileId, kCrDollOpenFlags, &error);
  }
  if (!e->handle || !FileIsReady(e->handle)) return false;
  e->loaded = 1;
  HandleReleaseIfSet(&e->handle);
  return true;
}

// The creation window's play request is out: nothing loads or shows anew.
bool CrDollPlayPending() {
  uint32_t answer = 0;
  GameEvtUiAnswerQueryRec rec{&answer};
  GameEvtSend<GameEvtUiLeaveQuery>(&rec);
  return answer != 0;
}

// Every file the item is made of is in the archive (each asked for once).
bool CrDollItemReady(uint32_t item) {
  if (CrDollPlayPending()) return false;
  const ItCliItemData* data = ItCliItemExists(item) ? ItCliGetItemData(item) : nullptr;
  if (!data) return true;  // nothing to wait for: it is shown as no item
  if (!(data->flags & IT_FLAG_COMPOSITE)) return CrDollFileReady(data->fileId);
  // A composite item's file id is its composite's: the parts it is made of.
  Array<uint32_t> files(kCrDollManifestMax);
  CpsCollectManifest(1, &data->fileId, &files);
  bool ready = true;
  for (uint32_t file : files) ready = CrDollFileReady(file) && ready;
  return ready;
}

class CrDoll : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    ctx_ = reinterpret_cast<CrContext*>(CtlCreationDatum(p));
    EDASSERTMSG(ctx_, "CrAppearanceDoll.cpp: a doll without its context");
    CrDollFilesAcquire();
    // Textures unpack without a budget while the character is being made.
    GrTextureSetUnpackBudget(0);
    FrCreate(frameId, 0, 0, CrDownloadProc, 0, u"Download");
    for (uint32_t e : {uint32_t(CR_EVT_FIELD), uint32_t(CR_EVT_SEX), uint32_t(CR_EVT_SLOT_ITEM),
                       uint32_t(CR_EVT_OPTIONS), uint32_t(CR_EVT_STEP), uint32_t(FR_BCAST_LAID_OUT)})
      FrListen(frameId, e);
    Pregame(UI_PREGAME_MSG_APPEARANCE, CrContextGetWord(ctx_), 0);
    headgear_ = CrContextTestFlags(ctx_, CR_OPTION_HEADGEAR);
    ApplyAll();
    FrApplyForm(frameId, u"CharCreate-Doll");
  }
  void OnDetach() override {
    GrTextureSetUnpackBudget(1);
    CrDollFilesRelease();
  }
  void OnShow(uintptr_t p) override { Pregame(UI_PREGAME_MSG_FOCUS_CREATION, p ? 1 : 0, 0); }
  void OnDraw(uintptr_t p) override { Tick(p ? *reinterpret_cast<const float*>(p) : 0); }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case CR_EVT_FIELD:
      case CR_EVT_SEX:
        AppearanceChanged();
        break;
      case CR_EVT_SLOT_ITEM:
        ApplySlot(uint32_t(p));
        break;
      case CR_EVT_OPTIONS:
        if (CrContextTestFlags(ctx_, CR_OPTION_HEADGEAR) != headgear_) {
          headgear_ = !headgear_;
          ApplySlot(0);
        }
        break;
      case CR_EVT_STEP:
        ApplyAll();
        break;
      default:
        break;
    }
    return 0;
  }

 private:
  void Pregame(uint32_t message, uintptr_t p1, uintptr_t p2) const {
    if (ctx_->pregameFrame) FrSendMsg(ctx_->pregameFrame, message, p1, p2);
  }
  FrId Indicator() const { return FrGetChild(frameId, 0); }

  void SetSlotItem(uint32_t kind, uint32_t item) {
    if (item) {
      waiting_ &= ~(1u << kind);
      FrSendMsg(Indicator(), CR_DOWNLOAD_MSG_DONE, kind, 0);
    }
    const uint32_t step = CrContextGetStep(ctx_);
    if ((kind == 0 || kind == 1) && step != CR_STEP_BODY) {
      item = 0;
    } else if (kind == kCrDollHeadKind && (step != CR_STEP_BODY || !headgear_)) {
      item = 0;
    } else if (item && !ItCliItemExists(item)) {
      LogMsg(2, "Invalid item id %u set on slot %u\n", unsigned(item), unsigned(kind));
      item = 0;
    }
    Pregame(UI_PREGAME_MSG_CREATION_ITEM, item, kind);
  }

  void AppearanceChanged() {
    const uint32_t sex = CrContextGetSex(ctx_), profession = CrContextGetProfession(ctx_),
                   variant = CrContextGetVariant(ctx_);
    const bool changed = sex != sex_ || profession != profession_ || variant != variant_;
    if (changed) {
      sex_ = sex, profession_ = profession, variant_ = variant;
      for (uint32_t kind = 0; kind < kCrDollKinds; ++kind) Pregame(UI_PREGAME_MSG_CREATION_ITEM, 0, kind);
    }
    Pregame(UI_PREGAME_MSG_APPEARANCE, CrContextGetWord(ctx_), 0);
    if (changed) ApplyAll();
  }

  void ApplyAll() {
    for (uint32_t s = 0; s < CR_DOLL_SLOTS; ++s) ApplySlot(s);
  }

  void ApplySlot(uint32_t slot) {
    if (slot >= CR_DOLL_SLOTS || CrContextIsSlotBusy(ctx_, slot)) return;
    const uint32_t kind = CrSlotKind(slot);
    if (kind >= kCrDollKinds) return;
    const uint32_t item = CrContextGetSlotItem(ctx_, slot);
    if (item && !CrDollItemReady(item)) {
      SetSlotItem(kind, 0);
      waiting_ |= 1u << kind;
      FrSendMsg(Indicator(), CR_DOWNLOAD_MSG_WAIT, kind, 0);
      return;
    }
    SetSlotItem(kind, item);
  }

  void Tick(float seconds) {
    if (CrDollPlayPending()) return;
    for (uint32_t slot = 0; slot < CR_DOLL_SLOTS && waiting_; ++slot) {
      const uint32_t kind = CrSlotKind(slot);
      if (kind >= kCrDollKinds || !(waiting_ & (1u << kind))) continue;
      const uint32_t item = CrContextGetSlotItem(ctx_, slot);
      if (!item) {
        // Gone while it waited: the kind stops waiting and shows nothing.
        waiting_ &= ~(1u << kind);
        FrSendMsg(Indicator(), CR_DOWNLOAD_MSG_DONE, kind, 0);
        SetSlotItem(kind, 0);
      } else if (CrDollItemReady(item)) {
        SetSlotItem(kind, item);
      }
    }
    CpsPollComposites();
    ModelAdvanceTime(seconds);
  }

  CrContext* ctx_ = nullptr;
  // Values no context has, so the first comparison differs.
  uint32_t profession_ = 0, variant_ = 3, sex_ = 2;
  uint32_t waiting_ = 0;  // bit k: the item of slot kind k waits for its files
  bool headgear_ = false;
};

}  // namespace

uint32_t CrDollFileCacheCount() {
  const CrDollFiles& f = CrDollFileCache();
  return f.table ? f.table->Count() : 0;
}

uint32_t CrAppearanceDollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CrDoll>(msg, p1, p2);
}
