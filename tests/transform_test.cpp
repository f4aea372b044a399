// Flip and rotate through the transform service: the angle rules, the JPEG
// check, and the thumbnail of an Exif result being hidden.
#include <turbojpeg.h>

#include <gtest/gtest.h>

#include "builder/jpeg_builder.h"
#include "builder/sample.h"
#include "base/errors.h"
#include "base/string_table.h"
#include "support/corpus.h"
#include "support/exif_fixture.h"

namespace tsk::test {
namespace {

using build::Bytes;

// Decodes a JPEG to packed RGB; empty when it does not decode.
Bytes Decode(const Bytes& jpeg, int* w, int* h) {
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
  std::string Sample(bool exif = true) {
    build::SampleOptions o;
    Bytes jpeg = exif ? build::MakeSampleJpeg(o) : build::EncodeTestImage(64, 48);
    return files_.Write(jpeg);
  }
  std::string Out(const char* name) const { return files_.dir().File(name); }
  ExifFiles files_;
};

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
  for (unsigned degrees : {45u, 450u, 1u, 359u, 0xFFFFFFFFu}) {
    ErrorCapture errors;
    EXPECT_EQ(tskExifJpgRotate(src.c_str(), Out("r.jpg").c_str(), degrees), 0) << degrees;
    EXPECT_EQ(errors.Count(), 1u) << degrees;
    EXPECT_EQ(errors.LastCode(), ERR_BAD_ANGLE) << degrees;
    EXPECT_FALSE(FileExists(Out("r.jpg")));
  }
}

TEST_F(Transform, NonJpegSourceIsReportedWithItsTextBeforeAnything) {
  const std::string src = files_.Write({'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
  char text[260];
  ASSERT_GT(LoadString(g_hInstance, IDS_NOT_JPEG, text, sizeof text), 0);
  struct Case {
    const char* name;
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

TEST_F(Transform, ResultOfAnExifSourceHasItsThumbnailHidden) {
  const std::string src = Sample();
  for (unsigned degrees : {90u, 180u, 270u}) {
    const std::string dst = Out("rotated.jpg");
    ASSERT_EQ(tskExifJpgRotate(src.c_str(), dst.c_str(), degrees), 1);
    Handle h;
    ASSERT_EQ(h.Open(dst), 1) << "the Exif block travels with the picture";
    EXPECT_EQ(tskExifHasDCFThumb(h.get()), 0) << degrees;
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
  ASSERT_EQ(sw, dw);
  ASSERT_EQ(sh, dh);
  // Left and right columns swapped (within decoder rounding).
  int worst = 0;
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(a[(size_t(y) * sw + x) * 3 + c]) -
                                         int(b[(size_t(y) * sw + (sw - 1 - x)) * 3 + c])));
  EXPECT_LE(worst, 3);
}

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
    EXPECT_TRUE(a == b) << "pixels differ";
    ++compared;
  }
  EXPECT_GT(compared, 30);
}

}  // namespace
}  // namespace tsk::test
