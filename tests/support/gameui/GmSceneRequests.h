#pragma once
// The expected request list of the scene's script (GmSceneRequests.txt beside
// this file): one request a line, its message id and then its fields in
// order, each a 32-bit word. A field is an integer (compared exactly), a
// float with a '.' (exact), `inf` or `-inf`, or a float with a tolerance
// (`-1024.0~10`: within 10). Text after '#' is a note. No test framework here.
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* GM_SCENE_REQUESTS = "tests/support/gameui/GmSceneRequests.txt";

struct GmSceneField {
  bool isFloat = false;
  uint32_t word = 0;     // an integer field
  float value = 0;       // a float field
  float tolerance = 0;   // 0: exact
  std::string text;      // as written, for the diff
};
struct GmSceneRequest {
  uint32_t line = 0;
  std::vector<GmSceneField> words;  // the message id first
};

// False with the reason (the line and what is wrong) when the file does not
// read or a field does not parse.
bool GmSceneRequestsLoad(const std::string& path, std::vector<GmSceneRequest>* out, std::string* error);
// Empty when the recorded requests (as the server parsed them, the id first)
// match the list; otherwise a diff: every line of both, the first mismatch
// and each differing word marked.
std::string GmSceneRequestsDiff(const std::vector<GmSceneRequest>& want,
                                const std::vector<std::vector<uint8_t>>& got);
