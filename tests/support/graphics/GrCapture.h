#pragma once
// The capture back end: stands in for back-end kind 1, keeps every buffer the
// renderer hands it and answers each record with a scripted result.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

struct GrCapturedBuffer {
  uint32_t device = 0;
  std::vector<uint8_t> bytes;
};

class GrCapture {
 public:
  // Installs itself as the entry of kind 1; the destructor puts back the previous one.
  GrCapture();
  ~GrCapture();
  GrCapture(const GrCapture&) = delete;
  GrCapture& operator=(const GrCapture&) = delete;

  // Answer to every record of a type (0 unless scripted).
  void ScriptAnswer(uint32_t type, uint32_t answer) { m_answers[type] = answer; }
  // Runs while a buffer is being answered, once per record (to record from a
  // callback during a flush, as a real back end's callbacks may).
  std::function<void(uint32_t device, uint32_t type)> onRecord;

  const std::vector<GrCapturedBuffer>& Buffers() const { return m_buffers; }
  // The record types of one buffer, in order, stepping over batches whole.
  static std::vector<uint32_t> Types(const GrCapturedBuffer& buffer);
  void Clear() { m_buffers.clear(); }

 private:
  static uint32_t Entry(uint32_t device, uint32_t bytes, const void* data);
  uint32_t Process(uint32_t device, uint32_t bytes, const uint8_t* data);

  std::vector<GrCapturedBuffer> m_buffers;
  std::map<uint32_t, uint32_t> m_answers;
  using Proc = uint32_t (*)(uint32_t, uint32_t, const void*);
  Proc m_previous = nullptr;
};
