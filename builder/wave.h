// Builds PCM WAVE files (RIFF "WAVE" with a "fmt " and a "data" chunk) that
// hold a generated tone: the kind of sound clip a camera records.
#ifndef TSK_BUILDER_WAVE_H
#define TSK_BUILDER_WAVE_H

#include <cstdint>
#include <vector>

namespace tsk::build {

using Bytes = std::vector<uint8_t>;

struct WaveOptions {
  uint32_t sampleRate = 8000;
  uint16_t channels = 1;
  uint16_t bitsPerSample = 8;  // 8 (unsigned samples) or 16 (signed, little-endian)
  uint32_t frames = 4000;      // samples per channel: 0.5 s at 8 kHz
  double frequency = 440.0;    // Hz
  double amplitude = 0.5;      // of full scale
};

// Size of the file MakeWave builds: 44 header bytes and the samples.
uint64_t WaveSize(const WaveOptions& options);
// A sine tone with 10 ms fades at both ends. The RIFF size field is the file
// size - 8, as every RIFF file has it; a file of size n comes from 8-bit mono
// with frames = n - 44.
Bytes MakeWave(const WaveOptions& options = {});

}  // namespace tsk::build

#endif  // TSK_BUILDER_WAVE_H
