/*
 * Opens an in-memory MP3 and drains it block by block into one interleaved sample vector.
 */
#pragma once
// Decoding a whole stream with our decoder.
#include "Engine/Sound/Mp3Api.h"

#include <cstdint>
#include <vector>

struct OurDecode {
  int opened = 0;
  Mp3WaveFormat format{};
  std::vector<int16_t> pcm;
  size_t frames = 0;
};

inline OurDecode DecodeAll(const std::vector<uint8_t>& mp3) {
  Mp3InitTables();
  OurDecode r;
  static Mp3Decoder dec;
  r.opened = Mp3Open(&dec, mp3.data(), mp3.size(), &r.format);
  if (!r.opened) return r;
  std::vector<uint8_t> buf(4608);
  for (;;) {
    uint8_t* out = buf.data();
    uint32_t room = uint32_t(buf.size());
    int rc = Mp3Decode(&dec, &out, &room);
    // End of data and a decode error both stop here, keeping the samples gathered so far.
    if (rc != 1) break;
    // room now holds the bytes left unused: 2304 left of 4608 gives 1152 samples, counted across
    // channels.
    size_t n = (buf.size() - room) / 2;
    const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
    r.pcm.insert(r.pcm.end(), s, s + n);
    ++r.frames;
  }
  return r;
}
