// The FlashPix sound clip: the walk over the APP2 records, the copy of the
// RIFF file and its block arithmetic, and the failures of the copy.
#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>

#include "builder/flashpix_builder.h"
#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "builder/wave.h"
#include "base/errors.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"
#include "tessark/extra.h"

namespace tsk::test {
namespace {

using build::Bytes;
using build::ClipOptions;
using build::JpegBuilder;

Bytes CameraTiff() {
  build::TiffBuilder t;
  build::AddCameraFields(t, build::CameraFields());
  return t.Build();
}

// An Exif JPEG with app2 (FlashPix segments) after the Exif APP1 segment;
// *app2At receives the file offset of app2.
Bytes WithApp2(const Bytes& app2, size_t* app2At = nullptr, bool xmpBefore = false, const Bytes& before = {},
               const Bytes& between = {}) {
  JpegBuilder b;
  b.Add(before).Exif(CameraTiff()).Add(between);
  if (xmpBefore) b.Add(build::XmpSegment());
  if (app2At) *app2At = b.size();
  return b.Add(app2).Body().bytes();
}

// A RIFF file of n bytes (n >= 8): tag, size n - 8, a recognisable pattern.
Bytes Riff(size_t n) {
  Bytes b = {'R', 'I', 'F', 'F'};
  const uint32_t size = static_cast<uint32_t>(n - 8);
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(size >> (8 * i)));
  for (size_t i = 8; i < n; ++i) b.push_back(uint8_t(i * 13 + i / 251));
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Whether the walk finds a clip: tskExifHasAudio and tskGetExifAudioData
// agree, and neither a clip nor its absence is reported as an error.
TEST(SoundClip, RecordWalk) {
  const Bytes wave = build::MakeWave();
  const Bytes audio = Concat({Bytes(build::kAudioStreamHeader, 0), wave});
  const Bytes list = build::FpxrContentsList({{"/", build::kFpxrStorage, 0, {}},
                                              {"/\x05" "Audio Info", 72, 0, {}},
                                              {"/Audio Stream 000000", uint32_t(audio.size()), 0, {}}});
  const Bytes audioSegment = build::FpxrStreamData(2, 0, audio);
  auto clip = [&](ClipOptions o) { return build::FlashPixClip(wave, o); };
  ClipOptions third;
  third.segmentsBefore = 2;
  ClipOptions fourth;
  fourth.segmentsBefore = 3;
  ClipOptions fourthCount4 = fourth;
  fourthCount4.count = 4;
  ClipOptions count2;
  count2.count = 2;
  ClipOptions count0x8000;
  count0x8000.count = 0x8000;
  ClipOptions nearMiss;
  nearMiss.nearMiss = true;
  ClipOptions first;
  first.segmentsBefore = 0;
  // Ends 30 bytes into the audio stream's segment, inside its 53-byte record.
  Bytes cut = JpegBuilder().Exif(CameraTiff()).Add(list).Add(audioSegment).bytes();
  cut.resize(cut.size() - audioSegment.size() + 30);

  struct Case {
    const char* name;
    Bytes file;
    int has;
  };
  const Case cases[] = {
      {"only the Exif APP1", build::ExifJpeg(CameraTiff()), 0},
      {"clip in the first stream-data segment", WithApp2(clip(first)), 1},
      {"clip in the second stream-data segment", WithApp2(clip({})), 1},
      {"clip in the third stream-data segment", WithApp2(clip(third)), 1},
      {"clip past the listed count of segments", WithApp2(clip(fourth)), 0},
      {"clip within a larger count", WithApp2(clip(fourthCount4)), 1},
      {"count 2", WithApp2(clip(count2)), 0},
      {"count read as unsigned 16-bit", WithApp2(clip(count0x8000)), 1},
      {"an XMP APP1 between the Exif block and the list", WithApp2(clip({}), nullptr, true), 1},
      {"ICC profile before the Exif block", WithApp2(clip({}), nullptr, false, build::IccSegment()), 1},
      {"ICC profile between the Exif block and the list",
       WithApp2(clip({}), nullptr, false, {}, build::IccSegment()), 1},
      {"two ICC parts before, one between", WithApp2(clip(third), nullptr, false,
       Concat({build::IccSegment(1, 3), build::IccSegment(2, 3)}), build::IccSegment(3, 3)), 1},
      {"fill bytes before the list", WithApp2(Concat({Bytes{0xFF, 0xFF}, clip({})})), 1},
      {"list before the Exif block", JpegBuilder().Add(clip({})).Exif(CameraTiff()).Body().bytes(), 0},
      {"contents list without the FlashPix identifier",
       WithApp2(Concat({build::Segment(0xE2, {'F', 'P', 'X', 'Q', 0, 0, 1, 0, 3}), clip({})})), 0},
      {"ICC between the list and the stream",
       WithApp2(Concat({list, build::IccSegment(), audioSegment})), 0},
      {"R I F G", WithApp2(clip(nearMiss)), 0},
      {"no contents list", WithApp2(audioSegment), 0},
      {"comment segment between the list and the stream",
       WithApp2(Concat({list, build::Segment(0xFE, {'h', 'i'}), audioSegment})), 0},
      {"reserved FlashPix segment before the stream",
       WithApp2(Concat({list, build::Segment(0xE2, {'F', 'P', 'X', 'R', 0, 0, 3, 0, 0}), audioSegment})), 0},
      {"file ends inside the stream record", cut, 0},
  };
  ExifFiles files;
  for (const Case& c : cases) {
    const std::string path = files.Write(c.file);
    ErrorCapture errors;
    Handle h;
    ASSERT_EQ(h.Open(path, 0), 1) << c.name;
    EXPECT_EQ(tskExifHasAudio(h.get()), c.has) << c.name;
    h.Release();
    EXPECT_EQ(tskGetExifAudioData(path.c_str(), nullptr), c.has ? 1 : -1) << c.name;
    EXPECT_EQ(errors.Count(), 0u) << c.name;
  }
}

// n = RIFF size + 8 bytes from the tag on, copied in (n - 1) / 64000 full
// blocks and then the rest. A clip longer than its segment goes on in the
// next ones, whose headers are not part of it: the output is the RIFF file.
TEST(SoundClip, CopiesRiffSizePlus8BytesForEveryBlockBoundary) {
  struct Case {
    size_t n;
    int writes;
  };
  const Case cases[] = {{8, 1}, {108, 1}, {64000, 1}, {64001, 2}, {128000, 2}, {128001, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const Bytes riff = Riff(c.n);
    build::ClipLayout layout;
    size_t app2At = 0;
    const Bytes file = WithApp2(build::FlashPixClip(riff, {}, &layout), &app2At);
    const size_t tagAt = app2At + layout.riffTag;
    ASSERT_EQ(Bytes(file.begin() + tagAt, file.begin() + tagAt + 4), Bytes({'R', 'I', 'F', 'F'}));

    ExifFiles files;
    const std::string path = files.Write(file);
    const std::string out = files.dir().File("clip.wav");
    FaultEnv env;
    ScopedEnv scoped(&env);
    Handle h;
    ASSERT_EQ(h.Open(path, 0), 1);
    ErrorCapture errors;
    ASSERT_EQ(tskExifGetAudio(h.get(), out.c_str()), 1);
    EXPECT_EQ(errors.Count(), 0u);
    EXPECT_EQ(env.Count(Op::kWrite), c.writes);
    EXPECT_EQ(ReadFile(out), riff);
  }
}

// The audio stream as segments a file can hold: the clip written (and read
// into memory) is exactly the RIFF file when its stream is whole, and
// refused with its reason, nothing written, when the stream's segments end
// before the RIFF size does or leave a gap. A segment of another stream
// between two of the clip's is passed over.
TEST(SoundClip, ClipAcrossSegmentsIsItsRiffBytes) {
  const Bytes riff = Riff(2500);
  const Bytes audio = Concat({Bytes(build::kAudioStreamHeader, 0), riff});
  const Bytes list = build::FpxrContentsList({{"/", build::kFpxrStorage, 0, {}},
                                              {"/\x05" "Audio Info", 72, 0, {}},
                                              {"/Audio Stream 000000", uint32_t(audio.size()), 0, {}}});
  auto part = [&](uint32_t from, uint32_t to, uint32_t offset) {
    return build::FpxrStreamData(2, offset, Bytes(audio.begin() + from, audio.begin() + to));
  };
  ClipOptions three;
  three.maxSegmentData = 1000;  // 2528 bytes of stream: 1000, 1000, 528
  build::ClipLayout layout;
  const Bytes threeSegments = build::FlashPixClip(riff, three, &layout);
  ClipOptions longer = three;
  longer.riffSize = uint32_t(riff.size() - 8 + 1);
  struct Case {
    const char* name;
    Bytes app2;
    bool whole;
  };
  const Case cases[] = {
      {"three segments", threeSegments, true},
      {"another stream between", Concat({list, part(0, 1000, 0), build::FpxrStreamData(1, 0, Bytes(40, 7)),
                                         part(1000, 2528, 1000)}), true},
      {"RIFF size one byte past the stream", build::FlashPixClip(riff, longer), false},
      {"last segment missing", Concat({list, part(0, 1000, 0), part(1000, 2000, 1000)}), false},
      {"gap in the stream offsets", Concat({list, part(0, 1000, 0), part(1001, 2528, 1001)}), false},
      {"stream offset going back", Concat({list, part(0, 1000, 0), part(999, 2528, 999)}), false},
  };
  ASSERT_EQ(layout.audioSegments, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExifFiles files;
    const std::string path = files.Write(WithApp2(c.app2));
    const std::string out = files.dir().File("clip.wav");
    Handle h;
    ASSERT_EQ(h.Open(path, 0), 1);
    EXPECT_EQ(tskExifHasAudio(h.get()), 1);
    ErrorCapture errors;
    EXPECT_EQ(tskExifGetAudio(h.get(), out.c_str()), c.whole ? 1 : 0);
    Bytes memory(riff.size() + 10);
    size_t length = 0;
    EXPECT_EQ(tskExifGetAudioBytes(h.get(), memory.data(), memory.size(), &length), c.whole ? 1 : 0);
    if (c.whole) {
      EXPECT_EQ(ReadFile(out), riff);
      ASSERT_EQ(length, riff.size());
      memory.resize(length);
      EXPECT_EQ(memory, riff);
      EXPECT_EQ(errors.Count(), 0u);
    } else {
      EXPECT_FALSE(FileExists(out));
      EXPECT_EQ(errors.Count(), 2u);
      EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
      EXPECT_EQ(errors.LastMessage(), "the sound clip ends before the size its RIFF header gives");
    }
  }
}

// Behind ICC profile segments (before the Exif block and between it and the
// list) the clip is written whole, like any other.
TEST(SoundClip, ClipBehindIccSegmentsIsWritten) {
  const Bytes riff = Riff(500);
  ExifFiles files;
  const std::string path =
      files.Write(WithApp2(build::FlashPixClip(riff), nullptr, false, build::IccSegment(), build::IccSegment()));
  const std::string out = files.dir().File("clip.wav");
  ErrorCapture errors;
  EXPECT_EQ(tskGetExifAudioData(path.c_str(), out.c_str()), 1);
  EXPECT_EQ(ReadFile(out), riff);
  EXPECT_EQ(errors.Count(), 0u);
}

// The output path is the image itself, or a file another handle holds: the
// output is refused, with the reason reported, and neither file changes.
TEST(SoundClip, OutputThatCannotBeOpenedIsLeftUntouched) {
  ExifFiles files;
  const std::string path = files.Write(WithApp2(build::FlashPixClip(build::MakeWave())));
  const std::string other = files.Write(build::ExifJpeg(CameraTiff()));
  const Bytes image = ReadFile(path), otherBytes = ReadFile(other);
  {
    Handle h, holder;
    ASSERT_EQ(h.Open(path, 0), 1);
    ASSERT_EQ(holder.Open(other, 0), 1);
    ErrorCapture errors;
    EXPECT_EQ(tskExifGetAudio(h.get(), path.c_str()), 0);
    EXPECT_EQ(tskExifGetAudio(h.get(), other.c_str()), 0);
    EXPECT_EQ(errors.Count(), 2u);
    EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
    EXPECT_EQ(errors.LastMessage(), "in use by another open");
  }
  EXPECT_EQ(tskGetExifAudioData(path.c_str(), path.c_str()), 0);
  EXPECT_EQ(ReadFile(path), image);
  EXPECT_EQ(ReadFile(other), otherBytes);
}

// A RIFF size that points past the end of the file: nothing is created or
// truncated, and the short read is reported once. With a 32-bit n the size
// 0xFFFFFFFF would wrap to 7 bytes and pass for a clip.
TEST(SoundClip, RiffSizePastTheEndWritesNothing) {
  for (uint32_t size : {100000u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(size);
    ClipOptions o;
    o.riffSize = size;
    ExifFiles files;
    const std::string path = files.Write(WithApp2(build::FlashPixClip(build::MakeWave(), o)));
    const std::string fresh = files.dir().File("fresh.wav");
    const std::string existing = files.dir().File("existing.wav");
    WriteFile(existing, {1, 2, 3});
    Handle h;
    ASSERT_EQ(h.Open(path, 0), 1);
    EXPECT_EQ(tskExifHasAudio(h.get()), 1);
    for (const std::string& out : {fresh, existing}) {
      ErrorCapture errors;
      EXPECT_EQ(tskExifGetAudio(h.get(), out.c_str()), 0);
      EXPECT_EQ(errors.Count(), 1u);
      EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
    }
    EXPECT_FALSE(FileExists(fresh));
    EXPECT_EQ(ReadFile(existing), (Bytes{1, 2, 3}));
  }
}

// Every file operation and allocation of tskGetExifAudioData failing in turn,
// in every way it can: the result is never 1 unless the output holds exactly
// the clip, a failed copy leaves no output behind, and a failure is reported
// at most once.
TEST(SoundClip, FaultsNeverLeaveAPartialClip) {
  const Bytes riff = Riff(128001);
  ExifFiles files;
  const std::string path = files.Write(WithApp2(build::FlashPixClip(riff, {}, nullptr)));
  const Bytes image = ReadFile(path);
  const std::string out = files.dir().File("clip.wav");
  const Bytes expect = [&] {
    EXPECT_EQ(tskGetExifAudioData(path.c_str(), out.c_str()), 1);
    return ReadFile(out);
  }();
  struct Plan {
    Op op;
    Fault fault;
  };
  const Plan plans[] = {
      {Op::kOpen, Fault::kFileError}, {Op::kSeek, Fault::kFileError},  {Op::kRead, Fault::kFileError},
      {Op::kRead, Fault::kShort},     {Op::kRead, Fault::kEmpty},      {Op::kWrite, Fault::kFileError},
      {Op::kWrite, Fault::kShort},    {Op::kLength, Fault::kFileError}, {Op::kClose, Fault::kFileError},
      {Op::kAlloc, Fault::kMemoryError},
  };
  int failures = 0;
  for (const Plan& p : plans) {
    for (int n = 0; n < 200; ++n) {
      SCOPED_TRACE(testing::Message() << "op " << int(p.op) << " fault " << int(p.fault) << " at " << n);
      std::remove(out.c_str());
      FaultEnv env;
      env.FailAt(p.op, n, p.fault);
      ErrorCapture errors;
      int r;
      {
        ScopedEnv scoped(&env);
        r = tskGetExifAudioData(path.c_str(), out.c_str());
      }
      if (!env.Injected()) break;  // past the last operation of that kind
      EXPECT_LE(errors.Count(), 1u);
      if (r == 1) {
        EXPECT_EQ(ReadFile(out), expect);
      } else {
        ++failures;
        EXPECT_FALSE(FileExists(out)) << "result " << r;
      }
    }
  }
  EXPECT_GT(failures, 20);
  EXPECT_EQ(ReadFile(path), image);
}

// A failed write or close during the copy: 0, one report, and the output as
// it was: an existing one keeps its bytes, a missing one stays missing, and
// no partial copy is left beside it.
TEST(SoundClip, FailedCopyLeavesTheOutputAsItWas) {
  ExifFiles files;
  const std::string path = files.Write(WithApp2(build::FlashPixClip(Riff(70000))));
  struct Case {
    const char* name;
    Op op;
    int n;
    Fault fault;
  };
  const Case cases[] = {
      {"first write", Op::kWrite, 0, Fault::kFileError},
      {"second write cut short", Op::kWrite, 1, Fault::kShort},
      {"flush of the output", Op::kSync, 0, Fault::kFileError},
      {"naming the new file", Op::kLink, 0, Fault::kFileError},
      {"rename over the old output", Op::kRename, 0, Fault::kFileError},
  };
  for (const Case& c : cases) {
    for (bool existing : {true, false}) {
      if (c.op == Op::kRename && !existing) continue;  // a new output is named, not renamed
      TempDir outDir;
      const std::string out = outDir.File("clip.wav");
      if (existing) WriteFile(out, {9, 9, 9});
      Handle h;
      ASSERT_EQ(h.Open(path, 0), 1);
      FaultEnv env;
      env.FailAt(c.op, c.n, c.fault);
      ErrorCapture errors;
      {
        ScopedEnv scoped(&env);
        EXPECT_EQ(tskExifGetAudio(h.get(), out.c_str()), 0) << c.name;
      }
      EXPECT_EQ(env.Injected(), 1) << c.name;
      EXPECT_EQ(errors.Count(), 1u) << c.name;
      EXPECT_EQ(errors.LastCode(), ERR_FILE_IO) << c.name;
      if (existing)
        EXPECT_EQ(ReadFile(out), (Bytes{9, 9, 9})) << c.name;
      else
        EXPECT_FALSE(FileExists(out)) << c.name;
      size_t entries = 0;
      for (const auto& e : std::filesystem::directory_iterator(outDir.path())) entries += e.exists();
      EXPECT_EQ(entries, existing ? 1u : 0u) << c.name << ": a partial copy was left beside the output";
    }
  }
}

TEST(SoundClip, GetExifAudioDataResults) {
  ExifFiles files;
  const Bytes wave = build::MakeWave();
  const std::string clip = files.Write(WithApp2(build::FlashPixClip(wave)));
  const std::string noClip = files.Write(build::ExifJpeg(CameraTiff()));
  const std::string notExif = files.Write(JpegBuilder().Jfif().Body().bytes());
  const std::string out = files.dir().File("out.wav");

  ErrorCapture errors;
  EXPECT_EQ(tskGetExifAudioData(noClip.c_str(), out.c_str()), -1);
  EXPECT_EQ(tskGetExifAudioData(notExif.c_str(), out.c_str()), -1);
  EXPECT_EQ(errors.Count(), 0u);
  EXPECT_FALSE(FileExists(out));

  EXPECT_EQ(tskGetExifAudioData(clip.c_str(), nullptr), 1);
  EXPECT_FALSE(FileExists(out));
  EXPECT_EQ(tskGetExifAudioData(clip.c_str(), out.c_str()), 1);
  EXPECT_EQ(ReadFile(out), wave);
  const std::string noDir = files.dir().File("missing/out.wav");
  EXPECT_EQ(tskGetExifAudioData(clip.c_str(), noDir.c_str()), 0);
  EXPECT_EQ(errors.Count(), 1u) << "an output that cannot be made is reported";
  EXPECT_EQ(errors.LastMessage(), std::strerror(ENOENT));
  errors.Reset();

  EXPECT_EQ(tskGetExifAudioData(files.dir().File("absent.jpg").c_str(), nullptr), -1);
  EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
  EXPECT_EQ(tskExifHasAudio(nullptr), 0);
}

// A null output path asks whether the clip is there, as tskExifHasAudio
// does: no report either way.
TEST(SoundClip, GetAudioWithoutPathIsTheDetection) {
  ExifFiles files;
  const std::string clip = files.Write(WithApp2(build::FlashPixClip(build::MakeWave())));
  const std::string noClip = files.Write(build::ExifJpeg(CameraTiff()));
  ErrorCapture errors;
  for (const auto& [path, has] : {std::pair{clip, 1}, std::pair{noClip, 0}}) {
    Handle h;
    ASSERT_EQ(h.Open(path, 0), 1);
    EXPECT_EQ(tskExifGetAudio(h.get(), nullptr), has);
  }
  EXPECT_EQ(errors.Count(), 0u);
}

}  // namespace
}  // namespace tsk::test
