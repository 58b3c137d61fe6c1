// The recording executor.
#include "Host/Gfx/HostGfxInternal.h"

#include <algorithm>
#include <memory>

// Scripts and logs the calls that the device model reports. Each call goes through Begin, which
// numbers it and may answer a fault instead of OK, and its result reaches End, which appends it to
// the log and keeps a copy of the state when one is passed. Faults, both logs and the call counter
// live in the recorder, so every adapter object opened over it shares them. The predicate makers
// and the ready-made device at the end build on this.
HostGfxRecorder::HostGfxRecorder(std::vector<HostGfxAdapterDesc> adapters) : m_adapters(std::move(adapters)) {}

HostGfxRecorder::~HostGfxRecorder() = default;

HostGfx* HostGfxRecorder::Open() { return HostGfxOpenWith(this); }

void HostGfxRecorder::AddFault(HostGfxResult result, HostGfxFaultWhen when, uint32_t times) {
  m_faults.push_back({result, std::move(when), times});
}

void HostGfxRecorder::ClearFaults() { m_faults.clear(); }

size_t HostGfxRecorder::CountCalls(HostGfxOp op) const {
  return size_t(std::count_if(m_calls.begin(), m_calls.end(), [op](const HostGfxCall& c) { return c.op == op; }));
}

// Leaves the scripted faults and the call counter alone, so numbering continues across a clear.
void HostGfxRecorder::ClearLog() {
  m_calls.clear();
  m_draws.clear();
}

HostGfxResult HostGfxRecorder::Begin(HostGfxCall& call) {
  call.number = ++m_number;
  // Every predicate sees every call, so counting predicates stay in step.
  auto hit = m_faults.end();
  // The first fault added wins when several match; the others keep their remaining count.
  for (auto it = m_faults.begin(); it != m_faults.end(); ++it)
    if (it->when(call) && hit == m_faults.end()) hit = it;
  if (hit == m_faults.end()) return HOST_GFX_OK;
  HostGfxResult r = hit->result;
  // With `left` at 2, two hits answer the fault and the second erases it. The result is copied
  // first because erasing invalidates `hit`.
  if (hit->left != 0 && --hit->left == 0) m_faults.erase(hit);
  return r;
}

void HostGfxRecorder::End(const HostGfxCall& call, const HostGfxDrawState* drawState) {
  m_calls.push_back(call);
  if (!drawState) return;
  m_draws.push_back({call, *drawState});
  HostGfxDrawState& s = m_draws.back().state;
  // Each register is four floats. Zeroing the unread ones keeps leftover values out of snapshot
  // comparisons.
  for (size_t r = 0; r < HOST_GFX_VS_CONSTANTS; ++r)
    if (!s.vertexConstantsRead[r]) std::fill_n(&s.vertexConstants[r * 4], 4, 0.0f);
  for (size_t r = 0; r < HOST_GFX_PS_CONSTANTS; ++r)
    if (!s.pixelConstantsRead[r]) std::fill_n(&s.pixelConstants[r * 4], 4, 0.0f);
}

HostGfxFaultWhen HostGfxWhenOp(HostGfxOp op) {
  return [op](const HostGfxCall& c) { return c.op == op; };
}

HostGfxFaultWhen HostGfxWhenCall(uint32_t number) {
  return [number](const HostGfxCall& c) { return c.number == number; };
}

HostGfxFaultWhen HostGfxWhenNth(HostGfxOp op, uint32_t n) {
  // Copies of a std::function copy its captures, so the count is shared through a pointer to stay
  // common to them all.
  auto seen = std::make_shared<uint32_t>(0);
  return [op, n, seen](const HostGfxCall& c) { return c.op == op && ++*seen == n; };
}

HostGfxRecordedDevice::HostGfxRecordedDevice() : gfx(rec.Open()) {
  HostGfxPresentParams p{};
  p.backBufferWidth = 64;
  p.backBufferHeight = 64;
  p.backBufferFormat = HOST_GFX_FMT_X8R8G8B8;
  p.swapEffect = HOST_GFX_SWAP_DISCARD;
  p.windowed = 1;
  if (gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 1, HOST_GFX_CREATE_HARDWARE_VP, &p, &dev) != HOST_GFX_OK) dev = nullptr;
}

// The device goes before its adapter object, and `rec`, being a member, is destroyed only after
// this body, so it outlives both.
HostGfxRecordedDevice::~HostGfxRecordedDevice() {
  if (dev) dev->Release();
  gfx->Release();
}
