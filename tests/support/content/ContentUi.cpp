#include "support/content/ContentUi.h"

#include "Ui/UiArtApi.h"
#include "support/content/ContentModel.h"

#include <cmath>
#include <cstring>

const char* const kContentUiForms[] = {
    "UiRoot",       "UiPregame",  "UiCharSelect", "UiOptions",   "UiCtlGroupHeader", "ActFrLogin",
    "ActDlgLogin",  "ActCtlLogin", "ActDlgAuth",  "ActCrEmail",  "ActCrAddress",     "ActCtlChangeEmail",
    "ActEdContent", "DlgReconnect", "Motd",       "SCREEN",
};
const size_t kContentUiFormCount = sizeof kContentUiForms / sizeof kContentUiForms[0];

ContentBytes ContentUiFormFile() {
  std::string text;
  for (size_t i = 0; i < kContentUiFormCount; ++i) {
    // Positions of our own: each form 640 x 480 with its body inset by 16.
    text += std::string("[") + kContentUiForms[i] + "]\r\nDefSize=640,480\r\nBody=16,16,608,448,15,0,0\r\n";
  }
  ContentBytes bytes = {0xFF, 0xFE};  // UTF-16 with its byte-order mark, as profiles are kept
  for (char c : text) bytes.push_back(uint8_t(c)), bytes.push_back(0);
  return bytes;
}

namespace {
void ContentUiPut32(ContentBytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void ContentUiPut16(ContentBytes* out, uint16_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
}  // namespace

ContentBytes ContentUiWave(uint32_t milliseconds, uint32_t seed) {
  const uint32_t rate = 22050, samples = rate * milliseconds / 1000;
  ContentBytes out;
  const char* riff = "RIFF";
  out.insert(out.end(), riff, riff + 4);
  ContentUiPut32(&out, 36 + samples * 2);
  const char* wave = "WAVEfmt ";
  out.insert(out.end(), wave, wave + 8);
  ContentUiPut32(&out, 16);
  ContentUiPut16(&out, 1);  // PCM
  ContentUiPut16(&out, 1);  // mono
  ContentUiPut32(&out, rate);
  ContentUiPut32(&out, rate * 2);
  ContentUiPut16(&out, 2);
  ContentUiPut16(&out, 16);
  const char* data = "data";
  out.insert(out.end(), data, data + 4);
  ContentUiPut32(&out, samples * 2);
  const double pitch = 220.0 * (1 + seed % 4);
  for (uint32_t i = 0; i < samples; ++i)
    ContentUiPut16(&out, uint16_t(int16_t(4000 * std::sin(2 * 3.14159265358979 * pitch * i / rate))));
  return out;
}

std::vector<ContentUiFile> ContentUiFiles() {
  std::vector<ContentUiFile> files;
  const ContentBytes model = ContentModelDelivered(ContentModelCube()).Bytes();
  for (const UiArtRow& row : kUiArtRows) {
    switch (row.kind) {
      case UI_ART_KIND_FORM: files.push_back({row.fileId, ContentUiFormFile()}); break;
      case UI_ART_KIND_TEXTURE:
      case UI_ART_KIND_CURSOR: files.push_back({row.fileId, ContentAtex(row.width, row.height, row.fileId)}); break;
      case UI_ART_KIND_MODEL: files.push_back({row.fileId, model}); break;
      case UI_ART_KIND_SOUND: files.push_back({row.fileId, ContentUiWave(200, row.fileId)}); break;
    }
  }
  return files;
}
