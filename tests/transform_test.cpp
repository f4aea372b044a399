// Flip and rotate through the transform service: the angle rules, the JPEG
// check, and the thumbnail of an Exif result being hidden.
#include <turbojpeg.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "builder/jpeg_builder.h"
#include "builder/sample.h"
#include "base/errors.h"
#include "base/string_table.h"
#include "support/corpus.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/neskcomm.h"
#include "tessark/orthik.h"

namespace tsk::test {
namespace {

using build::Bytes;

// Decodes a JPEG to packed RGB; empty when it does not decode.
Bytes Decode(const Bytes& jpeg, int* w, int* h) {
  // The header gives the sizes first, since the buffer must hold width * height * 3 bytes: 64 by
  // 48 needs 9,216. Pitch 0 means rows with no padding between them. When the header cannot be
  // read the sizes mean nothing, so check for an empty result before using them.
  tjhandle tj = tjInitDecompress();
  int sub, cs;
  Bytes rgb;
  if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), w, h, &sub, &cs) == 0) {
    rgb.resize(static_cast<size_t>(*w) * *h * 3);
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), *w, 0, *h, TJPF_RGB, 0) != 0) rgb.clear();
  }
  tjDestroy(tj);
  return rgb;
}

class Transform : public ::testing::Test {
 protected:
  // With exif the file is the builder's default sample, which carries a thumbnail; without it, a
  // bare 64 by 48 image that has no Exif block to adjust after a transform.
  std::string Sample(bool exif = true) {
    build::SampleOptions o;
    Bytes jpeg = exif ? build::MakeSampleJpeg(o) : build::EncodeTestImage(64, 48);
    return files_.Write(jpeg);
  }
  // Gives a path only and creates nothing, which the checks that no result was written rely on.
  std::string Out(const char* name) const { return files_.dir().File(name); }
  ExifFiles files_;
};

// Success here does not mean that a destination exists: a rotation that turns nothing returns 1
// and leaves no file, so a caller must not go on to open one.
TEST_F(Transform, MultiplesOf360WriteNothing) {
  const std::string src = Sample();
  for (unsigned degrees : {0u, 360u, 720u}) {
    ErrorCapture errors;
    EXPECT_EQ(tskExifJpgRotate(src.c_str(), Out("r.jpg").c_str(), degrees), 1) << degrees;
    EXPECT_FALSE(FileExists(Out("r.jpg"))) << degrees;
    EXPECT_EQ(errors.Count(), 0u);
  }
}

TEST_F(Transform, UnsupportedAnglesAreReported) {
  const std::string src = Sample();
  // 450 is 360 + 90, so reducing angles modulo 360 would wrongly let it through as 90. 0xFFFFFFFF
  // is what -1 becomes as an unsigned argument.
  for (unsigned degrees : {45u, 450u, 1u, 359u, 0xFFFFFFFFu}) {
    ErrorCapture errors;
    EXPECT_EQ(tskExifJpgRotate(src.c_str(), Out("r.jpg").c_str(), degrees), 0) << degrees;
    EXPECT_EQ(errors.Count(), 1u) << degrees;
    EXPECT_EQ(errors.LastCode(), ERR_BAD_ANGLE) << degrees;
    EXPECT_FALSE(FileExists(Out("r.jpg")));
  }
}

// Rotations by 0 and 45 fix the order of the checks. Were the angle looked at first, 0 would
// return 1 and 45 would report ERR_BAD_ANGLE, and the bad source would go unnoticed.
TEST_F(Transform, NonJpegSourceIsReportedWithItsTextBeforeAnything) {
  const std::string src = files_.Write({'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
  char text[260];
  // The expected message comes from the string table, so a change of wording there needs no change
  // here. LoadString gives 0 for a missing string, and the assertion stops the test before an
  // unfilled buffer is compared.
  ASSERT_GT(LoadString(g_hInstance, IDS_NOT_JPEG, text, sizeof text), 0);
  struct Case {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    int (*run)(const char*, const char*);
  };
  const Case cases[] = {
      {"rotate 0", [](const char* s, const char* d) { return tskExifJpgRotate(s, d, 0); }},
      {"rotate 45", [](const char* s, const char* d) { return tskExifJpgRotate(s, d, 45); }},
      {"rotate 90", [](const char* s, const char* d) { return tskExifJpgRotate(s, d, 90); }},
      {"flip", [](const char* s, const char* d) { return tskExifJpgFlip(s, d, 0); }},
  };
  for (const Case& c : cases) {
    ErrorCapture errors;
    EXPECT_EQ(c.run(src.c_str(), Out("x.jpg").c_str()), 0) << c.name;
    EXPECT_EQ(errors.Count(), 1u) << c.name;
    EXPECT_EQ(errors.LastCode(), ERR_NOT_JPEG) << c.name;
    EXPECT_STREQ(errors.Last().message, text) << c.name;
    EXPECT_FALSE(FileExists(Out("x.jpg"))) << c.name;
  }
}

// A source that cannot be read is not called "not a JPEG file": the report
// says what went wrong with it.
TEST_F(Transform, UnreadableSourceIsReportedWithTheSystemsReason) {
  for (unsigned degrees : {90u, 180u}) {
    ErrorCapture errors;
    EXPECT_EQ(tskExifJpgRotate("/nonexistent.jpg", Out("x.jpg").c_str(), degrees), 0);
    EXPECT_EQ(errors.Count(), 1u);
    EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
    EXPECT_NE(std::string(errors.Last().message).find("No such file"), std::string::npos) << errors.Last().message;
    EXPECT_FALSE(FileExists(Out("x.jpg")));
  }
}

// The check that comes before a rotation that turns nothing (or by an angle
// refused) says what is wrong with the source, as a transform would, and the
// service's own check gives the same reason: never "not a JPEG file" for a
// file that could not be read, is cut short or is too large to transform.
TEST_F(Transform, CheckBeforeNoTurnReportsTheTrueReason) {
  char notJpegText[260];
  ASSERT_GT(LoadString(g_hInstance, IDS_NOT_JPEG, notJpegText, sizeof notJpegText), 0);
  const Bytes good = build::EncodeTestImage(64, 48);
  const size_t half = good.size() / 2;
  const std::string dir = files_.dir().File("adir");
  std::filesystem::create_directory(dir);
  // A source over the size limit: 1 GiB and a byte, with no blocks stored.
  const std::string big = files_.dir().File("big.jpg");
  WriteFile(big, good);
  // Growing the file keeps the good JPEG at its start, so only its length of 1,073,741,825 bytes
  // can be the ground for refusal.
  ASSERT_EQ(::truncate(big.c_str(), (off_t(1) << 30) + 1), 0);
  // Each row is checked through both interfaces: code, words and osError against the library's
  // rotation, status against the service's own check. The two are not one to one: an unreadable
  // file and a truncated one differ in status but share ERR_FILE_IO, and only the words and
  // osError tell them apart.
  struct Case {
    const char* name;
    std::string path;
    Op faultOp;  // kVariable: no fault
    int status;  // ORTHIK_ERR_*
    int osError;
    int code;  // of the library's report
    std::string words;
  };
  // The 8192 MB agrees with one grey component of 65535 by 65535 pixels: rounded up, 8192 by 8192
  // blocks, at 64 two-byte coefficients or 128 bytes each.
  const Case cases[] = {
      {"missing", files_.dir().File("missing.jpg"), Op::kVariable, ORTHIK_ERR_READ, ENOENT, ERR_FILE_IO,
       "source not read: No such file or directory"},
      {"directory", dir, Op::kVariable, ORTHIK_ERR_READ, EISDIR, ERR_FILE_IO, "source not read: Is a directory"},
      {"read fails", files_.Write(good), Op::kRead, ORTHIK_ERR_READ, EIO, ERR_FILE_IO,
       "source not read: Input/output error"},
      {"over the size limit", big, Op::kVariable, ORTHIK_ERR_READ, EFBIG, ERR_FILE_IO,
       "source not read: File too large"},
      {"no memory", files_.Write(good), Op::kAlloc, ORTHIK_ERR_NO_MEMORY, 0, ERR_MEMORY, "out of memory"},
      {"cut in the scan", files_.Write(Bytes(good.begin(), good.begin() + half)), Op::kVariable,
       ORTHIK_ERR_TRUNCATED, 0, ERR_FILE_IO, "truncated JPEG data"},
      {"cut in the header", files_.Write(Bytes(good.begin(), good.begin() + 30)), Op::kVariable,
       ORTHIK_ERR_TRUNCATED, 0, ERR_FILE_IO, "truncated JPEG data"},
      {"over the memory limit", files_.Write(build::FlatGreyJpeg(65535, 65535)), Op::kVariable,
       ORTHIK_ERR_TOO_LARGE, 0, TSK_ERR_IMAGE_TOO_LARGE, "image too large: needs 8192 MB, limit 1024 MB"},
      {"not a JPEG", files_.Write({'G', 'I', 'F', '8', '9', 'a', 0, 0}), Op::kVariable, ORTHIK_ERR_NOT_JPEG, 0,
       ERR_NOT_JPEG, notJpegText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The environment is declared before the ScopedEnv that installs it, so it is destroyed after
    // it. The fault stays in force for the rotations and for the service calls below them.
    FaultEnv env;
    if (c.faultOp == Op::kRead) env.FailAll(Op::kRead, Fault::kFileError);
    if (c.faultOp == Op::kAlloc) env.FailAll(Op::kAlloc, Fault::kMemoryError);
    ScopedEnv scoped(&env);
    // 0 and 360 would otherwise succeed without a turn and 45 would be refused for its angle; all
    // three must report the source instead, once per call.
    for (unsigned degrees : {0u, 360u, 45u}) {
      ErrorCapture errors;
      EXPECT_EQ(tskExifJpgRotate(c.path.c_str(), Out("x.jpg").c_str(), degrees), 0) << degrees;
      EXPECT_EQ(errors.Count(), 1u) << degrees;
      EXPECT_EQ(errors.LastCode(), c.code) << degrees;
      EXPECT_NE(errors.LastMessage().find(c.words), std::string::npos) << degrees << ": " << errors.LastMessage();
      // Rows that expect 0 also show that no old number is carried over: "no memory" comes right
      // after a row that ends in EFBIG.
      EXPECT_EQ(NeskGetLastOsError(), c.osError) << degrees;
    }
    // Zeroed so that a width still 0 after the failed call shows that nothing was stored.
    ORTHIK_INFO info = {};
    ORTHIK_RESULT r;
    EXPECT_EQ(OrthikGetInfoResult(c.path.c_str(), 0, &info, &r), 0);
    EXPECT_EQ(r.status, c.status);
    if (c.status == ORTHIK_ERR_READ) {
      EXPECT_EQ(r.osError, c.osError);
    }
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(info.width, 0) << "info is left as it was";
    EXPECT_EQ(OrthikGetInfo(c.path.c_str(), &info, nullptr, 0), 0);
    EXPECT_FALSE(FileExists(Out("x.jpg")));
  }
  // Accepted: the same facts as OrthikGetInfo, and a limit of the caller's.
  const std::string ok = files_.Write(good);
  // Both start out zeroed because memcmp compares the whole structures, including whatever a call
  // does not fill in.
  ORTHIK_INFO info = {}, plain = {};
  ORTHIK_RESULT r;
  ASSERT_EQ(OrthikGetInfoResult(ok.c_str(), 0, &info, &r), 1);
  ASSERT_EQ(OrthikGetInfo(ok.c_str(), &plain, nullptr, 0), 1);
  EXPECT_EQ(std::memcmp(&info, &plain, sizeof info), 0);
  EXPECT_EQ(r.status, ORTHIK_OK);
  EXPECT_EQ(r.width, 64);
  EXPECT_EQ(r.height, 48);
  // A limit of 1024 bytes is too small even for 64 by 48 pixels, while the 0 passed above let the
  // same file through and so is not a limit of no bytes. The info pointer may be null; the result
  // still carries the limit and the need.
  EXPECT_EQ(OrthikGetInfoResult(ok.c_str(), 1024, nullptr, &r), 0);
  EXPECT_EQ(r.status, ORTHIK_ERR_TOO_LARGE);
  EXPECT_EQ(r.limitBytes, 1024u);
  EXPECT_GT(r.neededBytes, 1024u);
  EXPECT_EQ(OrthikGetInfoResult(nullptr, 0, nullptr, &r), 0);
  EXPECT_EQ(r.status, ORTHIK_ERR_BAD_ARGUMENT);
}

TEST_F(Transform, ResultOfAnExifSourceHasItsThumbnailHidden) {
  const std::string src = Sample();
  for (unsigned degrees : {90u, 180u, 270u}) {
    const std::string dst = Out("rotated.jpg");
    ASSERT_EQ(tskExifJpgRotate(src.c_str(), dst.c_str(), degrees), 1);
    // Each pass has its own handle, while the destination path is written again for the next
    // angle.
    Handle h;
    ASSERT_EQ(h.Open(dst), 1) << "the Exif block travels with the picture";
    EXPECT_EQ(tskExifHasDCFThumb(h.get()), 0) << degrees;
    // The maker's name must still be readable: hiding the thumbnail may not cost the rest of the
    // Exif data.
    CString make;
    EXPECT_EQ(tskExifGetManufacturerName(h.get(), make), 1);
  }
  for (int vertical : {0, 1}) {
    const std::string dst = Out("flipped.jpg");
    ASSERT_EQ(tskExifJpgFlip(src.c_str(), dst.c_str(), vertical), 1);
    Handle h;
    ASSERT_EQ(h.Open(dst), 1);
    EXPECT_EQ(tskExifHasDCFThumb(h.get()), 0) << vertical;
  }
  // The source keeps its thumbnail.
  Handle h;
  // Looked at only after three rotations and two flips have read this file, so damage by any of
  // them would show.
  ASSERT_EQ(h.Open(src), 1);
  EXPECT_EQ(tskExifHasDCFThumb(h.get()), 1);
}

TEST_F(Transform, FlipOfAPlainJpegWritesTheMirroredPicture) {
  const std::string src = Sample(false);
  const std::string dst = Out("mirror.jpg");
  ErrorCapture errors;
  ASSERT_EQ(tskExifJpgFlip(src.c_str(), dst.c_str(), 0), 1);
  EXPECT_EQ(errors.Count(), 0u) << "no Exif: the thumbnail step is not taken";
  int sw, sh, dw, dh;
  Bytes a = Decode(ReadFile(src), &sw, &sh), b = Decode(ReadFile(dst), &dw, &dh);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  // The loop below indexes both buffers with the source's width and height, so equal sizes must be
  // established first.
  ASSERT_EQ(sw, dw);
  ASSERT_EQ(sh, dh);
  // Left and right columns swapped (within decoder rounding).
  int worst = 0;
  // Pixel x of the source is held against sw - 1 - x of the result: at width 64, column 0 against
  // 63. The largest difference in any channel is kept, so a single wrong pixel is enough to fail.
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(a[(size_t(y) * sw + x) * 3 + c]) -
                                         int(b[(size_t(y) * sw + (sw - 1 - x)) * 3 + c])));
  EXPECT_LE(worst, 3);
}

// With one path for both, the source has to be read before it is replaced. The file must open
// again afterwards with its thumbnail hidden, so the Exif step has to work in place too.
TEST_F(Transform, DestinationMayBeTheSource) {
  const std::string src = Sample();
  const Bytes before = ReadFile(src);
  ASSERT_EQ(tskExifJpgRotate(src.c_str(), src.c_str(), 180), 1);
  EXPECT_NE(ReadFile(src), before);
  Handle h;
  ASSERT_EQ(h.Open(src), 1);
  EXPECT_EQ(tskExifHasDCFThumb(h.get()), 0);
}

// The host's 90-degree rotation of every corpus file gives the pixels of
// jpegtran's lossless, trimmed rotation.
TEST(TransformCorpus, RotateMatchesJpegtran) {
  if (CorpusFiles().empty() || !HaveProgram("jpegtran")) GTEST_SKIP() << "no corpus or jpegtran";
  TempDir dir;
  int compared = 0;
  for (const std::string& file : CorpusFiles()) {
    SCOPED_TRACE(file);
    const std::string ours = dir.File("ours.jpg"), theirs = dir.File("theirs.jpg");
    int st = 0;
    RunCommand(std::string(TSK_CLI_PATH) + " rotate " + ShellQuote(file) + " " + ShellQuote(ours) +
                   " 90 >/dev/null 2>&1", &st);
    int jt = 0;
    RunCommand("jpegtran -rotate 90 -trim -copy all -outfile " + ShellQuote(theirs) + " " + ShellQuote(file) +
                   " 2>/dev/null", &jt);
    // The output names are reused for every corpus file, so the status is checked before reading:
    // after a failed run, the picture of the file before could still be there. The failure is
    // recorded and the remaining files are still tried.
    if (st != 0) {
      ADD_FAILURE() << "tessark rotate failed with status " << st;
      continue;
    }
    ASSERT_EQ(jt, 0);
    int w1, h1, w2, h2;
    Bytes a = Decode(ReadFile(ours), &w1, &h1), b = Decode(ReadFile(theirs), &w2, &h2);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    // No tolerance is needed, unlike in the flip test: lossless rotations should hold the same
    // coefficients, and one decoder turns both into pixels.
    EXPECT_TRUE(a == b) << "pixels differ";
    ++compared;
  }
  // Keeps the test from passing when hardly any file was compared; at least 31 must get this far.
  EXPECT_GT(compared, 30);
}

}  // namespace
}  // namespace tsk::test
