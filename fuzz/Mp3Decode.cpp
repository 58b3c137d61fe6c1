// The MP3 decoder over outside bytes. Opening and decoding to the end must
// not stop the program or touch memory outside the data and the context;
// the format must be one the decoder makes; every call delivers exactly one
// frame of PCM or ends, and each frame consumes data, so the calls are
// bounded by the size.
#include "Engine/Sound/Mp3Api.h"

#include <cstdlib>

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  Mp3InitTables();
  static Mp3Decoder dec;
  Mp3WaveFormat fmt;
  if (!Mp3Open(&dec, data, size, &fmt)) return 0;
  Check(fmt.channels == 1 || fmt.channels == 2);
  Check(fmt.bitsPerSample == 16 && fmt.blockAlign == fmt.channels * 2);
  uint32_t frameBytes = Mp3FrameSamples(fmt.samplesPerSec, fmt.channels, 2);
  static uint8_t pcm[4608 + 64];
  uint8_t* out = pcm;
  uint32_t room = frameBytes - 1;
  int rc = Mp3Decode(&dec, &out, &room);
  Check((rc == -2 || rc == 0) && out == pcm && room == frameBytes - 1);
  size_t frames = 0;
  for (;;) {
    out = pcm;
    room = frameBytes;
    rc = Mp3Decode(&dec, &out, &room);
    Check(rc == 1 || rc == 0);
    if (rc == 0) break;
    Check(room == 0 && out == pcm + frameBytes);
    Check(++frames <= size / 4 + 1);
  }
  return 0;
}
