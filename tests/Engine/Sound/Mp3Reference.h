/*
 * Decodes an MP3 held in memory to interleaved float samples through mpg123's feed interface, and
 * measures how far a 16-bit decode lies from them. ComparePcm takes ReferenceDecode's result as
 * ref and pairs samples by index, so both sides need the same channel count.
 */
#pragma once
// The reference decoder (libmpg123's portable decoder, float output, nothing
// trimmed), and the comparison of our 16-bit output with its output.
#include <mpg123.h>

#include <cmath>
#include <cstdint>
#include <vector>

// Decodes the whole stream; samples scaled to 16-bit units. Empty on failure.
inline std::vector<float> ReferenceDecode(const std::vector<uint8_t>& mp3, uint32_t* channels = nullptr) {
  std::vector<float> out;
  int err = 0;
  mpg123_handle* mh = mpg123_new("generic", &err);
  if (!mh) return out;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  // Clearing the default formats first leaves float as the only encoding, which the read into buf
  // relies on.
  mpg123_format_none(mh);
  for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  mpg123_open_feed(mh);
  mpg123_feed(mh, mp3.data(), mp3.size());
  std::vector<float> buf(16384);
  for (;;) {
    size_t done = 0;
    int r = mpg123_read(mh, buf.data(), buf.size() * sizeof(float), &done);
    // Samples are kept before r is looked at, since a read may return some together with a status
    // that ends the loop.
    for (size_t i = 0; i < done / sizeof(float); ++i) out.push_back(buf[i] * 32768.0f);
    if (r == MPG123_NEW_FORMAT) {
      long rate;
      int ch, enc;
      mpg123_getformat(mh, &rate, &ch, &enc);
      if (channels) *channels = uint32_t(ch);
      continue;
    }
    if (r != MPG123_OK) break;
  }
  mpg123_delete(mh);
  return out;
}

struct PcmDifference {
  double maxAbs = 0;
  double rms = 0;
  size_t worstAt = 0;
};

inline PcmDifference ComparePcm(const std::vector<int16_t>& ours, const std::vector<float>& ref, size_t offset = 0) {
  PcmDifference d;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < ours.size() && i + offset < ref.size(); ++i, ++n) {
    double r = ref[i + offset];
    // A reference of 40000 counts as 32767, so a saturated output sample there has error 0.
    r = r > 32767 ? 32767 : r < -32768 ? -32768 : r;
    double e = std::fabs(double(ours[i]) - r);
    if (e > d.maxAbs) d.maxAbs = e, d.worstAt = i;
    sum += e * e;
  }
  d.rms = n ? std::sqrt(sum / n) : 0;
  return d;
}
