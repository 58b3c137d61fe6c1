#pragma once
// The cinematic client's context (slot 12): the protocol block's CiClient.
#include "Client/Cinematic/CiCliApi.h"
#include "Client/Cinematic/CiScriptApi.h"
#include "Net/Proto/CiMsgApi.h"

#include <memory>
#include <vector>

class CiCliContext final : public CiClient {
 public:
  CiCliContext();
  ~CiCliContext() override;
  CiCliContext(const CiCliContext&) = delete;
  CiCliContext& operator=(const CiCliContext&) = delete;

  void CiCliRecvMsg256() override;
  void CiCliRecvMsg257(uint32_t a, uint32_t b) override;
  void CiCliRecvMsg258(uint32_t scene) override;
  void CiCliRecvMsg259(uint32_t flag) override;
  void CiCliRecvMsg260(uint32_t token, uint32_t agent, const wchar* name) override;
  void CiCliRecvMsg261() override;
  void CiCliRecvMsg262(uint32_t count, const uint8_t* bytes) override;
  void CiCliRecvMsg263() override;

  // Ends the current cinematic; `announce` sends the end broadcast.
  void End(bool announce);
  // Ends a running cinematic about to be replaced, with its log line.
  void Replace();
  void Create(const uint8_t* script, size_t size);
  void Begin(uint32_t flag);
  // The message's cinematic; null, logged, without one.
  CiCinematic* Need(uint32_t message);

  uint32_t agentValue = 0;
  std::unique_ptr<CiCinematic> cinematic;
  std::vector<uint8_t> pending;
  bool pendingBroken = false;
  float savedVolumes[CI_CATEGORY_COUNT] = {};
};

CiCliContext* CiCliGetContext();
