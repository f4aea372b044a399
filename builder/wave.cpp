/*
 * Generates a PCM WAVE file holding a sine tone with faded ends. MakeWave checks the options,
 * takes the total size from WaveSize for the header's length fields, then appends the samples
 * frame by frame. The header is written before any sample, so WaveSize must match what the loop
 * produces.
 */
#include "builder/wave.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tsk::build {
namespace {

void PutLe(Bytes& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Copies exactly four characters, so a shorter tag must be padded, as "fmt " is.
void PutTag(Bytes& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

uint64_t WaveSize(const WaveOptions& o) {
  // 44 is the 12-byte RIFF header, the 24-byte fmt chunk and the 8-byte data header. 1000 stereo
  // 16-bit frames give 44 + 4000 = 4044.
  return 44 + uint64_t{o.frames} * o.channels * (o.bitsPerSample / 8);
}

Bytes MakeWave(const WaveOptions& o) {
  if (o.bitsPerSample != 8 && o.bitsPerSample != 16) throw std::invalid_argument("8 or 16 bits per sample");
  if (o.channels == 0 || o.sampleRate == 0) throw std::invalid_argument("no channels or no sample rate");
  const uint64_t size = WaveSize(o);
  if (size - 8 > UINT32_MAX) throw std::length_error("WAVE file too large");
  const uint16_t sampleBytes = o.bitsPerSample / 8;
  const uint16_t blockAlign = static_cast<uint16_t>(o.channels * sampleBytes);

  Bytes out;
  out.reserve(size);
  PutTag(out, "RIFF");
  PutLe(out, static_cast<uint32_t>(size - 8), 4);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, o.channels, 2);
  PutLe(out, o.sampleRate, 4);
  PutLe(out, o.sampleRate * blockAlign, 4);
  PutLe(out, blockAlign, 2);
  PutLe(out, o.bitsPerSample, 2);
  PutTag(out, "data");
  PutLe(out, static_cast<uint32_t>(size - 44), 4);

  // The fade lasts 10 ms at each end, or 80 frames at 8000 Hz.
  const double fade = 0.01 * o.sampleRate;
  for (uint32_t i = 0; i < o.frames; ++i) {
    const double edge = std::min<double>(i, o.frames - 1 - i);
    const double envelope = fade > 0 ? std::min(1.0, edge / fade) : 1.0;
    const double s = o.amplitude * envelope * std::sin(2 * M_PI * o.frequency * i / o.sampleRate);
    for (uint16_t c = 0; c < o.channels; ++c) {
      // 8-bit WAVE samples are unsigned around 128, 16-bit ones signed around 0.
      if (o.bitsPerSample == 8)
        out.push_back(static_cast<uint8_t>(std::lround(128 + 127 * s)));
      else
        PutLe(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(32767 * s))), 2);
    }
  }
  return out;
}

}  // namespace tsk::build
