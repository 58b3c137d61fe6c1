#include "support/graphics/GrCapture.h"

#include "Engine/Graphics/GrInternal.h"

#include <gtest/gtest.h>

namespace {
GrCapture* g_current;

uint32_t Rd(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

GrCapture::GrCapture() {
  g_current = this;
  m_previous = GrBackEndSetEntry(GR_BACKEND_D3D9, &GrCapture::Entry);
}

GrCapture::~GrCapture() {
  GrBackEndSetEntry(GR_BACKEND_D3D9, m_previous);
  g_current = nullptr;
}

uint32_t GrCapture::Entry(uint32_t device, uint32_t bytes, const void* data) {
  if (!g_current) {
    ADD_FAILURE() << "capture back end called after its end";
    return GR_DDI_UNAVAILABLE;
  }
  return g_current->Process(device, bytes, static_cast<const uint8_t*>(data));
}

uint32_t GrCapture::Process(uint32_t device, uint32_t bytes, const uint8_t* data) {
  m_buffers.push_back({device, std::vector<uint8_t>(data, data + bytes)});
  // The buffer may move when a callback records into another array: answer from the copy.
  std::vector<uint8_t> copy = m_buffers.back().bytes;
  uint32_t result = 0;
  for (uint32_t at = 0; at + 8 <= bytes;) {
    uint32_t size = Rd(&copy[at]);
    uint32_t type = Rd(&copy[at + 4]);
    if (size < 8 || at + size > bytes) {
      ADD_FAILURE() << "record at " << at << " has a bad size " << size;
      break;
    }
    uint32_t step = size;
    if (type == GR_CMD_DRAW_BATCH && size >= 16) step = Rd(&copy[at + 12]);
    auto it = m_answers.find(type);
    result = it == m_answers.end() ? 0 : it->second;
    if (result == GR_DDI_LOST || result == GR_DDI_DROPPED) result = 0;
    if (onRecord) onRecord(device, type);
    if (step < size || at + step > bytes) {
      ADD_FAILURE() << "batch at " << at << " has a bad total length " << step;
      break;
    }
    at += step;
  }
  return result;
}

std::vector<uint32_t> GrCapture::Types(const GrCapturedBuffer& buffer) {
  std::vector<uint32_t> types;
  const std::vector<uint8_t>& b = buffer.bytes;
  for (size_t at = 0; at + 8 <= b.size();) {
    uint32_t size = Rd(&b[at]);
    uint32_t type = Rd(&b[at + 4]);
    types.push_back(type);
    if (size < 8) break;
    at += type == GR_CMD_DRAW_BATCH && size >= 16 ? Rd(&b[at + 12]) : size;
  }
  return types;
}
