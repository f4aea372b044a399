/*
 * Builds the list of files a benchmark reads, along with a one-line description of it. Generated
 * corpora cycle through sixteen in-memory JPEG variants; given inputs are used where they are when
 * there are enough, and otherwise copied in rotation. Both writing paths first empty the target
 * directory, then number their files, and failures surface as exceptions.
 */
#include "bench/corpus.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "builder/sample.h"

namespace tsk::bench {
namespace {

namespace fs = std::filesystem;
using tsk::build::Bytes;

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this test covers it as well.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Removes the files an earlier run left, so that the directory holds
// exactly this run's corpus.
void Fresh(const fs::path& dir) {
  fs::create_directories(dir);
  // Only regular files directly in dir are deleted; subdirectories and their contents stay.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) fs::remove(e.path());
}

std::string Name(size_t i, const std::string& ext) {
  char name[32];
  // Zero padding makes name order match index order up to 99999.
  std::snprintf(name, sizeof name, "%05zu", i);
  return name + ext;
}

// The variants: every combination of byte order, thumbnail, clip and GPS
// directory, with JFIF, SHORT dimensions, the picture size and the camera
// strings varied along.
std::vector<Bytes> SampleVariants() {
  static const int kSizes[][2] = {{320, 240}, {640, 480}, {1024, 768}};
  static const char* const kMakes[][2] = {
      {"ACME Optical", "ACME X100"},
      {"NIKON CORPORATION", "NIKON D70s"},  // longer than a short string keeps in place
      {"Canon", "Canon PowerShot S40"},
  };
  std::vector<Bytes> out;
  for (int i = 0; i < 16; ++i) {
    tsk::build::SampleOptions o;
    // The four low bits of i select four independent switches, so 0 to 15 covers each combination
    // once. For i = 6 (binary 0110): little-endian, no thumbnail, no clip, GPS directory present.
    o.order = (i & 1) ? tsk::build::Order::kBig : tsk::build::Order::kLittle;
    o.thumbnail = (i & 2) == 0;
    o.clip = (i & 4) == 0;
    o.gpsIfd = (i & 8) == 0;
    // Remainders by 3 and 5 run out of step with the bits above. JFIF shares i % 3 with size and
    // camera, so it comes with the 640x480 NIKON variants.
    o.jfif = i % 3 == 1;
    o.dimensionsAsShort = i % 5 == 2;
    o.width = kSizes[i % 3][0];
    o.height = kSizes[i % 3][1];
    o.fields.make = kMakes[i % 3][0];
    o.fields.model = kMakes[i % 3][1];
    o.fields.flash = static_cast<uint16_t>(i % 2 ? 0x10 : 0x19);
    o.fields.exposureDen = 30u + 20u * static_cast<uint32_t>(i);
    o.fields.focalNum = 50u + 10u * static_cast<uint32_t>(i);
    // The remainders keep each number at two digits: i = 6 gives "2024:07:16 16:30:45", and i = 15
    // wraps to month 07, day 15, hour 15.
    o.fields.dateTaken = "2024:0" + std::to_string(1 + i % 9) + ":1" + std::to_string(i % 10) + " 1" +
                         std::to_string(i % 10) + ":30:45";
    out.push_back(tsk::build::MakeSampleJpeg(o));
  }
  return out;
}

}  // namespace

Corpus MakeSampleCorpus(const std::string& dir, size_t count) {
  Fresh(dir);
  const std::vector<Bytes> variants = SampleVariants();
  Corpus c;
  size_t bytes = 0;
  for (size_t i = 0; i < count; ++i) {
    fs::path p = fs::path(dir) / Name(i, ".jpg");
    // With 20 files, numbers 16 to 19 repeat variants 0 to 3.
    const Bytes& b = variants[i % variants.size()];
    Write(p, b);
    bytes += b.size();
    c.files.push_back(p.string());
  }
  c.description = "generated: " + std::to_string(variants.size()) + " sample variants, " +
                  std::to_string(bytes / std::max<size_t>(count, 1) / 1024) + " KiB each on average";
  return c;
}

Corpus CollectCorpus(const std::vector<std::string>& inputs, const std::string& dir, size_t count) {
  std::vector<std::string> found;
  for (const std::string& in : inputs) {
    if (fs::is_directory(in)) {
      for (const auto& e : fs::recursive_directory_iterator(in))
        if (e.is_regular_file()) found.push_back(e.path().string());
    } else if (fs::is_regular_file(in)) {
      found.push_back(in);
    } else {
      throw std::runtime_error("not a file or directory: " + in);
    }
  }
  // Directory iteration has no specified order; sorting makes the choice of the first count files
  // repeatable.
  std::sort(found.begin(), found.end());
  if (found.empty()) throw std::runtime_error("no files in the inputs");
  Corpus c;
  size_t bytes = 0;
  for (const std::string& f : found) bytes += fs::file_size(f);
  const std::string avg = std::to_string(bytes / found.size() / 1024) + " KiB each on average";
  // Enough inputs: their own paths are listed, and dir is neither created nor emptied.
  if (found.size() >= count) {
    c.files.assign(found.begin(), found.begin() + static_cast<long>(count));
    c.description = std::to_string(count) + " given files, " + avg;
    return c;
  }
  Fresh(dir);
  // Each source is held in memory, so it is read once however many copies are written.
  std::vector<Bytes> contents;
  for (const std::string& f : found) contents.push_back(Read(f));
  for (size_t i = 0; i < count; ++i) {
    const std::string& src = found[i % found.size()];
    // Three sources and count 5 give sources 0, 1, 2, 0, 1 as 00000 to 00004, each keeping its
    // source's extension.
    fs::path p = fs::path(dir) / Name(i, fs::path(src).extension().string());
    Write(p, contents[i % found.size()]);
    c.files.push_back(p.string());
  }
  c.description = std::to_string(found.size()) + " given files copied to " + std::to_string(count) + ", " + avg;
  return c;
}

}  // namespace tsk::bench
