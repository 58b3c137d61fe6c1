#pragma once
// The stand-in music plug-in that the plug-in tests load: a tone generator
// with the eight entry points, built once per variant (see
// musicplugin.cmake). Tests reach its control record through the exported
// StandInPluginControl to script its answers and read what it was asked.
#include <cstdint>

#pragma pack(push, 1)
struct StandInFormat {
  uint16_t formatTag, channels;
  uint32_t samplesPerSec, avgBytesPerSec;
  uint16_t blockAlign, bitsPerSample, extraSize;
};
#pragma pack(pop)

struct StandInPluginControl {
  // Answers.
  int startResult = 1;
  int formatResult = 1;
  StandInFormat format{1, 2, 22050, 88200, 4, 16, 0};
  uint32_t chunkBytes = 4096;  // the most one ArtistryGetData call writes
  uint32_t totalBytes = 0xFFFFFFFF;  // the stream's data; then calls give 0
  uint32_t overReport = 0;     // added to each answer of ArtistryGetData
  int32_t volume = -300;
  // What it was asked.
  uint32_t params[6] = {};
  int initCalls = 0, destroyCalls = 0, loggingCalls = 0, startCalls = 0, stopCalls = 0,
      formatCalls = 0, dataCalls = 0, volumeCalls = 0;
  uint32_t givenBytes = 0;  // by ArtistryGetData since the last start
};

// The exported name of the control accessor: StandInPluginControl* ().
constexpr char STAND_IN_CONTROL_EXPORT[] = "StandInPluginGetControl";
