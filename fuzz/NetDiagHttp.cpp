// The external address check's receive text: the input after its first bytes
// arrives cut into pieces (byte 0: how many cuts, then 16-bit piece lengths;
// byte 1 repeats the rest that many times, to reach the text's bound), then
// the body is searched. The text never passes its bound, and an answer that
// did is refused whatever it holds.
#include "Base/rtl/ByteReaderApi.h"
#include "Net/Diag/NetDiagInternal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t cuts = data[0] & 7;
  const size_t repeats = size_t(data[1]) + 1;
  size_t at = 2;
  std::vector<size_t> pieces;
  for (size_t i = 0; i < cuts && at + 2 <= size; ++i, at += 2) pieces.push_back(ByteGetU16(data + at));
  std::vector<uint8_t> answer;
  for (size_t i = 0; i < repeats; ++i) answer.insert(answer.end(), data + at, data + size);

  NetDiagReceive receive;
  bool refused = false;
  size_t fed = 0;
  auto feed = [&](size_t n) {
    if (!receive.Add(answer.data() + fed, n)) refused = true;
    fed += n;
    if (receive.Size() > NET_DIAG_RECEIVE_LIMIT) abort();
  };
  for (size_t piece : pieces) feed(std::min(piece, answer.size() - fed));
  feed(answer.size() - fed);

  NetDiagText text;
  receive.Finish(&text);
  const bool invalid = strcmp(text.Str(), "Invalid http response\n") == 0;
  if (refused && !invalid) abort();
  if (!invalid && text.Length() < 2) abort();
  return 0;
}
