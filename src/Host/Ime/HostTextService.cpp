// The text-services back ends: none in a normal run, and the fake service
// that tests drive.
#include "Host/Ime/HostImeApi.h"

namespace {

// A fake text service that acts on one HostTsScript, installed together with its table by
// HostTsUseScript. Startup stores the module's event receiver, and Activate stores the text store
// and registers the script as its sink. From then on the table's functions answer from the script
// or record the request in it, while the store calls back through OnLockGranted and
// OnLayoutChange. Shutdown drops both stored pointers, which the script does not own.
const HostTsOps* g_ts = nullptr;
HostTsScript* g_s = nullptr;

bool Startup(HostTsEvents* events) {
  g_s->events = events;
  g_s->started = g_s->available;
  return g_s->available;
}
void Shutdown() {
  g_s->started = false;
  g_s->events = nullptr;
  g_s->store = nullptr;
}
uint32_t Activate(HostTsStore* store) {
  g_s->store = store;
  store->AdviseSink(g_s, 0xFFFFFFFFu);
  return 0x51;
}
void Focus(bool store) {
  g_s->focusCalls++;
  g_s->focusedStore = store;
}
void Terminate() { g_s->terminated++; }
// Zero means no key is eaten; without the first test, a vk of 0 would match it.
bool TestKey(bool, uint32_t vk) { return g_s->eatKeys && vk == g_s->eatKeys; }
bool Key(bool down, uint32_t vk) { return TestKey(down, vk); }
bool Element(uint32_t, HostTsElement* out) {
  *out = g_s->element;
  return out->kind != 0;
}
void SetPageIndex(uint32_t, const uint32_t* starts, uint32_t count) {
  g_s->pageIndex.assign(starts, starts + count);
  // The element points at this second copy, so pageIndex stays a plain record of the request.
  // Going through pageIndex first also keeps `starts` readable if it points into servicePages.
  g_s->servicePages = g_s->pageIndex;
  g_s->element.pageStarts = g_s->servicePages.data();
  g_s->element.pageCount = count;
  g_s->element.stringsChanged = false;
}
void Select(uint32_t id, uint32_t index) { g_s->selected.push_back({id, index}); }
void Abort(uint32_t id) { g_s->aborted.push_back(id); }
uint32_t Compartment(uint32_t which) {
  return which == HOST_TS_COMPARTMENT_KOREAN_MODE ? g_s->koreanMode : g_s->openValue;
}
uint32_t Language() { return g_s->languageId; }
uint32_t DisplayAttribute(int32_t atom) {
  // With three attributes, atom 2 gives the last one, while atoms 3 and -1 give 0.
  return atom >= 0 && size_t(atom) < g_s->attributes.size() ? g_s->attributes[size_t(atom)] : 0;
}
int32_t NullAtom() { return 7; }
void SetUiLess(bool on) { g_s->uiLessChanges.push_back(on); }
void AdviseCompartments() { g_s->compartmentsAdvised++; }

const HostTsOps g_hostTextServiceScripted = {Startup, Shutdown, Activate, Focus, Terminate, TestKey, Key, Element,
                              SetPageIndex, Select, Abort, Compartment, Language, DisplayAttribute,
                              NullAtom, SetUiLess, AdviseCompartments};

}  // namespace

const HostTsOps* HostTsBackEnd() { return g_ts; }
void HostTsSetBackEnd(const HostTsOps* ops) { g_ts = ops; }

void HostTsUseScript(HostTsScript* script) {
  g_s = script;
  g_ts = script ? &g_hostTextServiceScripted : nullptr;
}

int32_t HostTsScript::OnLockGranted(uint32_t) {
  locksGranted++;
  // Taken out and cleared before it runs, so a nested lock does not run it again and the callback
  // can set a new one for the next lock.
  auto run = std::move(inLock);
  inLock = nullptr;
  if (run) run(store);
  return 0;
}

void HostTsScript::OnLayoutChange(uint32_t change, uint32_t) { layoutChanges.push_back(change); }

void HostTsScript::SetCandidates(std::vector<std::u16string> strings, std::vector<uint32_t> pages,
                                 uint32_t current, int32_t selection) {
  candidates = std::move(strings);
  candidatePtrs.clear();
  // Pointers are taken after the move, from the strings in their final place; changing
  // `candidates` directly would leave them stale.
  for (const auto& c : candidates) candidatePtrs.push_back(c.c_str());
  servicePages = std::move(pages);
  element = {};
  element.kind = HOST_TS_ELEMENT_CANDIDATES;
  element.stringsChanged = true;
  element.count = static_cast<uint32_t>(candidates.size());
  element.selection = selection;
  element.pageStarts = servicePages.data();
  element.pageCount = static_cast<uint32_t>(servicePages.size());
  element.currentPage = current;
  element.strings = candidatePtrs.data();
}
