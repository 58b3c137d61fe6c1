// The world labels' fixture over the agent view's door kit.
#include "support/agentview/AtLabelKit.h"

#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvInternal.h"
#include "support/agentview/AvApiKit.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/fakes/TextStringFiles.h"

namespace {
// File id under which Start registers the kit's string records in the in-memory archive.
constexpr uint32_t kAtLabelKitStrings = 0x3F800;
}  // namespace

// The door kit run by hand: its set-up and tear-down are the label kit's.
class AtLabelKitCore : public AvApiKit {
 public:
  explicit AtLabelKitCore(bool onScreen) : onScreen_(onScreen) {}
  // gtest leaves TestBody pure virtual, so this empty one is what lets the class be created by
  // hand instead of through TEST_F.
  void TestBody() override {}
  bool OnScreen() const override { return onScreen_; }

  // The base set-up runs first because everything after it uses what it made: the archive takes
  // the strings and the framework's device becomes the current one.
  void Start() {
    AvApiKit::SetUp();
    // The frames draw on the framework's device, not the agent view kit's.
    GrDeviceSetCurrent(FrKit::device);
    FrKit::ScreenSize(1024, 768);
    FrRectSetScreenMetrics(1024, 768, 1);
    prefs_ = std::make_unique<PrDefaultsScope>();
    // Each id of the file gets an empty record first, then the number and literal ids are
    // overwritten, so both must lie below TEXT_STRINGS_PER_FILE. The other ids yield no text.
    std::vector<TextFiles::Bytes> records(TEXT_STRINGS_PER_FILE, TextFiles::PlainRecord(u""));
    records[TextIdNumber] = TextFiles::PlainRecord(u"%num1%");
    records[TextIdLiteral] = TextFiles::PlainRecord(u"%str1%");
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    TextFiles::RegisterArchiveLanguage(&archive, 0, kAtLabelKitStrings, {TextFiles::Join(records)});
  }
  void Stop() {
    // The preferences scope was opened after the base set-up, so it is closed before the base
    // tear-down.
    prefs_.reset();
    AvApiKit::TearDown();
  }
  // Position and height are written straight into the view, after the door has made it. Only
  // bounds[1] takes the height.
  bool MakeChar(uint32_t agent, Vec3 at, float height) {
    AvCharView* v = DoorChar(agent);
    if (!v) return false;
    v->position = at;
    v->bounds[1].height = height;
    return true;
  }
  // AtLabelKit holds this class rather than deriving from it, so what it needs of the kit passes
  // through public forwarders like these.
  void Frame(uint32_t ms = 16) { FrKit::Frame(ms); }
  void Screen(uint32_t width, uint32_t height) { FrKit::ScreenSize(width, height); }
  static std::vector<HGrModel> Layer(FrId frame, uint32_t layer) { return LayerModels(frame, layer); }
  LogLines& Log() { return log; }
  const WsEventRecorder& Events() const { return events; }
  HGrDevice FrameDevice() const { return FrKit::device; }
  void Put(uint32_t fileId, std::vector<uint8_t> bytes) { archive.Add(fileId, 0, std::move(bytes)); }

 private:
  bool onScreen_;
  std::unique_ptr<PrDefaultsScope> prefs_;
};

AtLabelKit::AtLabelKit() = default;
AtLabelKit::~AtLabelKit() = default;

void AtLabelKit::SetUp() {
  // OnScreen is asked here and not in the constructor, where a derived suite's override would not
  // yet be called.
  core_ = std::make_unique<AtLabelKitCore>(OnScreen());
  core_->Start();
  view_ = std::make_unique<GmViewStandIn>();
  AtInitialize();
  Step();
}

// Undoes SetUp from the top down: the labels stop first, then the view that hosts their frames
// goes, and the kit beneath both is stopped last.
void AtLabelKit::TearDown() {
  AtShutdown();
  AtSetViewWidth(0);
  view_.reset();
  core_->Stop();
  core_.reset();
}

bool AtLabelKit::Char(uint32_t agent, Vec3 at, float height) { return core_->MakeChar(agent, at, height); }

// Changes the view's position only; the agent itself is not moved, and an agent without a view is
// passed over.
void AtLabelKit::Move(uint32_t agent, Vec3 at) {
  if (AvAgent* v = AvGetAgentView(agent)) v->position = at;
}

// The word is written to the data record found by agent id and to the view's own data, so a reader
// of either sees the same state. Without a character view only the record changes.
void AtLabelKit::SetCharState(uint32_t agent, uint32_t word) {
  AvCharDataGet(agent, true)->stateFlags = word;
  if (auto* v = dynamic_cast<AvCharView*>(AvGetCharView(agent)); v && v->data) v->data->stateFlags = word;
}

void AtLabelKit::SetAllegiance(uint32_t agent, uint32_t allegiance) {
  if (auto* v = dynamic_cast<AvCharView*>(AvGetCharView(agent))) v->allegiance = allegiance;
}

// Each kind of label has its own base for the frame id, so agent 7's bubble (0x2000007) and plate
// (0x3000007) can be open together. The record is passed by address, not copied here.
FrId AtLabelKit::Bubble(const GameEvtCharAgentSaysRec& rec) {
  const FrId f = view_->Open(0x2000000 + int32_t(rec.agent), AtMonologProc, reinterpret_cast<uintptr_t>(&rec));
  FrSetLayer(f, AT_FRAME_LAYER);
  return f;
}

FrId AtLabelKit::Floater(FrProc proc, const void* rec, uint32_t agent) {
  const FrId f = view_->Open(0x1000000 + int32_t(agent), proc, reinterpret_cast<uintptr_t>(rec));
  FrSetLayer(f, AT_FRAME_LAYER);
  return f;
}

FrId AtLabelKit::Plate(const GameEvtAvLabelRec& rec) {
  const FrId f = view_->Open(0x3000000 + int32_t(rec.agent), AtNameProc, reinterpret_cast<uintptr_t>(&rec), 256);
  FrSetLayer(f, AT_FRAME_LAYER);
  return f;
}

FrId AtLabelKit::Party(uint32_t player, uint32_t kind, uint32_t colour) {
  // This record lives only until Party returns, so its address is good for the procedure only
  // while Open runs.
  const AtPartyRec rec{player, kind, colour};
  const FrId f = view_->Open(0x4000000 + int32_t(player), AtPartyProc, reinterpret_cast<uintptr_t>(&rec), 256);
  FrSetLayer(f, AT_FRAME_LAYER);
  return f;
}

// Goes through the "%str1%" record that Start registers, so it works only after SetUp.
const wchar* AtLabelKit::Literal(const char16_t* text) { return TextFormatId(TextIdLiteral, 7, text, 0); }

void AtLabelKit::Relax() {
  GrTransIdentity(GR_STACK_VIEW);
  // With this camera an agent at {1000, -100, -50} has depth 1000 and projects to 100 / 1000 = 0.1
  // right and 50 / 1000 = 0.05 up.
  GrTransLookAt(GR_STACK_VIEW, Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 0, -1});
  GrTransIdentity(GR_STACK_PROJECTION);
  AtAvoidRelax();
}

// Uses the core's default frame of 16 ms.
void AtLabelKit::Step() { core_->Frame(); }

void AtLabelKit::Step(uint32_t ms) { core_->Frame(ms); }

// The frame must exist: its record is used without a check.
uint32_t AtLabelKit::Deliver(FrId frame, uint32_t msg, uintptr_t p1, uintptr_t p2) {
  return FrSendToTop(&FrGetRecord(frame)->handlers, msg, p1, p2);
}

void AtLabelKit::Paint() { FrContentUpdate(0); }

uint32_t AtLabelKit::HitCode(FrId frame, Vec2 point) { return FrHitCode(FrGetRecord(frame), point); }

std::vector<HGrModel> AtLabelKit::LayerModels(FrId frame, uint32_t layer) {
  return AtLabelKitCore::Layer(frame, layer);
}

bool AtLabelKit::LogHas(const std::string& part) const { return core_->Log().Has(part); }

void AtLabelKit::LogClear() { core_->Log().Clear(); }

std::vector<const GameEvtKept*> AtLabelKit::EventsOf(uint32_t number) const { return core_->Events().Of(number); }

void AtLabelKit::PutFile(uint32_t fileId, std::vector<uint8_t> bytes) { core_->Put(fileId, std::move(bytes)); }

void AtLabelKit::ScreenSize(uint32_t width, uint32_t height) { core_->Screen(width, height); }

HGrDevice AtLabelKit::FrameDevice() const { return core_->FrameDevice(); }
