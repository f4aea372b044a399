// The parsing core reports nothing: what an open, a load, a thumbnail
// switch, a field or tag read or the 35 mm value found is the status it
// returns, and that status makes exactly the report the export makes with
// it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "base/errors.h"
#include "base/status.h"
#include "base/string_table.h"
#include "builder/container_builder.h"
#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "exif/field_readers.h"
#include "exif/tag_reader.h"
#include "exports/transform_report.h"
#include "focal/convert_factor.h"
#include "focal/focal_35mm.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tiff/exif_image.h"
#include "transform/flip_rotate.h"

namespace tsk::test {
namespace {

using build::Bytes;

constexpr int kOk = -1;    // success
constexpr int kQuiet = 0;  // a failure without a report

TEST(CoreStatus, TheCoreReturnsWhatTheExportReports) {
  build::TiffBuilder tiff;
  build::AddCameraFields(tiff, build::CameraFields());
  tiff.interop().Ascii(1, "R98");
  tiff.Thumbnail(Bytes(64, 0xAB));
  const Bytes block = tiff.Build();
  const Bytes jpeg = build::ExifJpeg(block);
  const Bytes xmpOnly = build::JpegBuilder().Add(build::XmpSegment()).Body().bytes();
  const Bytes text = {'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'};
  const Bytes pngWithoutBlock = build::PngWithExif(Bytes{1, 2, 3}, build::PngForm::kText);
  build::HeifOptions twoPieces;
  twoPieces.extents = 2;
  const Bytes heif = build::HeifWithExif(block, twoPieces);
  ExifFiles files;
  const std::string jpegPath = files.Write(jpeg);
  const std::string pngPath = files.Write(build::PngWithExif(block, build::PngForm::kExif));
  const std::string missing = files.dir().File("missing.jpg");
  // TIFF blocks of a PNG: IFD0 far past the block's end, and a header that
  // is not TIFF's.
  const Bytes pngFarIfd0 = build::PngWithExif(Bytes{'I', 'I', 42, 0, 0, 0, 1, 0}, build::PngForm::kExif);
  const Bytes pngNotTiff = build::PngWithExif(Bytes{'I', 'I', 43, 0, 8, 0, 0, 0}, build::PngForm::kExif);
  // An Exif JPEG in memory that ends inside its directories.
  const size_t cut = 40;
  // The fault Env of the case being run, for a case that fails an operation
  // of the load after its open.
  FaultEnv* faults = nullptr;
  // Opens jpegPath, then loads it with the next operation of kind op
  // failing.
  auto loadFailing = [&](Op op, Fault fault) {
    CExifImage onStack;
    if (Status s = onStack.Open(jpegPath.c_str(), 1); !s) return s;
    faults->FailAt(op, faults->Count(op), fault);
    return onStack.LoadData();
  };
  // Opens and loads jpegPath, lets forget make the image read a directory
  // again, then runs read with the next operation of kind op failing: a
  // query's read from the file after the load.
  auto readFailing = [&](Op op, Fault fault, const std::function<Status(CExifImage&)>& read,
                         const std::function<void(CExifImage&)>& forget = nullptr) {
    CExifImage onStack;
    if (Status s = onStack.Open(jpegPath.c_str(), 1); !s) return s;
    if (Status s = onStack.LoadData(); !s) return s;
    if (forget) forget(onStack);
    faults->FailAt(op, faults->Count(op), fault);
    return read(onStack);
  };
  auto rational = [](CExifImage& image, uint16_t tag) {
    uint32_t n = 0, d = 0;
    return ReadRational(image, tag, n, d);
  };
  // The Exif directory, and IFD1 where it stands, as if not read yet.
  auto forgetExif = [](CExifImage& image) { image.Reader().m_exif.Reset(); };
  auto forgetIfd1 = [](CExifImage& image) {
    CTiffIfd& ifd1 = *image.Reader().Directory(1);
    const uint32_t offset = ifd1.m_offset;
    const BOOL little = ifd1.m_bLittleEndian;
    ifd1.Reset();
    ifd1.m_offset = offset;
    ifd1.m_bLittleEndian = little;
  };
  auto tagBytes = [](CExifImage& image, int directory, uint16_t tag) {
    Status failure;
    const TIFF_ENTRY* e = FindTag(image, directory, tag, &failure);
    if (!e) return failure;
    std::string bytes;
    return ReadTagBytes(image, *e, bytes);
  };
  // The 35 mm value with a profile name longer than any the factor reads
  // without failing: the length is made with the factor read all the same,
  // and the factor's failure comes with it.
  const std::string longConfig = "/" + std::string(kMaxProfileName, 'c');
  auto focalWithLongProfileName = [&]() {
    ScopedEnvVar config("XDG_CONFIG_HOME", longConfig);
    CExifImage onStack;
    if (Status s = onStack.Open(jpegPath.c_str(), 1); !s) return s;
    if (Status s = onStack.LoadData(); !s) return s;
    Focal35mmLength length;
    if (Status s = Focal35mm(onStack, &length); !s) return s;
    EXPECT_EQ(length.millimetres, kDefaultConvertFactor * 6.0);  // FocalLength 60/10
    EXPECT_EQ(length.detected, 0);
    EXPECT_TRUE(length.camera.ok());
    return length.factor;
  };

  std::unique_ptr<CExifImage> image;
  struct Case {
    const char* name;
    std::function<Status()> run;
    int expected;  // kOk, kQuiet or the code reported
    Op op = Op::kOpen;
    // The operation of kind op that fails (-1: none; -2: all of them; -3:
    // the one the case names with faults).
    int n = -1;
    Fault fault = Fault::kFileError;
    int osError = 0;  // the OS error the report keeps, when the case names one
  };
  const Case cases[] = {
      {"an Exif JPEG in memory, loaded", [&] { return OpenAnyImageMemory(jpeg.data(), jpeg.size(), 1, &image); },
       kOk},
      {"a JPEG without an Exif block", [&] { return OpenImageMemory(xmpOnly.data(), xmpOnly.size(), 0, &image); },
       kQuiet},
      {"bytes of no image", [&] { return OpenAnyImageMemory(text.data(), text.size(), 0, &image); }, kQuiet},
      {"a PNG without a TIFF block",
       [&] { return OpenAnyImageMemory(pngWithoutBlock.data(), pngWithoutBlock.size(), 0, &image); }, kQuiet},
      {"memory for the handle", [&] { return OpenImageMemory(jpeg.data(), jpeg.size(), 0, &image); }, ERR_MEMORY,
       Op::kAlloc, 0, Fault::kMemoryError},
      {"memory for joining a HEIF item",
       [&] {
         CExifImage onStack;
         return onStack.OpenAnyMemory(heif.data(), heif.size());
       },
       ERR_MEMORY, Op::kAlloc, -2, Fault::kMemoryError},
      {"a missing file", [&] { return OpenImage(missing.c_str(), 0, &image); }, ERR_FILE_IO, Op::kOpen, -1,
       Fault::kFileError, ENOENT},
      {"the first read fails", [&] { return OpenImage(jpegPath.c_str(), 0, &image); }, ERR_FILE_IO, Op::kRead, 0},
      {"the close after a load fails",
       [&] {
         CExifImage onStack;
         if (Status s = onStack.Open(jpegPath.c_str(), 1); !s) return s;
         if (Status s = onStack.LoadData(); !s) return s;
         return onStack.Close();
       },
       ERR_FILE_IO, Op::kClose, 0},
      {"a PNG given to a JPEG-only open", [&] { return OpenJpegImage(pngPath.c_str(), 0, &image); }, ERR_NOT_JPEG},
      {"a PNG given to the thumbnail switch", [&] { return EnableThumbnail(pngPath.c_str(), 0); }, ERR_NOT_JPEG},
      {"the thumbnail switch of a JPEG", [&] { return EnableThumbnail(jpegPath.c_str(), 1); }, kOk},
      {"a load whose first read fails", [&] { return loadFailing(Op::kRead, Fault::kFileError); }, ERR_FILE_IO,
       Op::kRead, -3},
      {"a load whose first read is short", [&] { return loadFailing(Op::kRead, Fault::kShort); }, ERR_FILE_IO,
       Op::kRead, -3},
      {"memory for IFD0 in a load", [&] { return loadFailing(Op::kAlloc, Fault::kMemoryError); }, ERR_MEMORY,
       Op::kAlloc, -3},
      {"a load of a JPEG in memory cut inside its directories",
       [&] { return OpenImageMemory(jpeg.data(), cut, 1, &image); }, ERR_FILE_IO},
      {"a load whose IFD0 lies past the file",
       [&] { return OpenAnyImageMemory(pngFarIfd0.data(), pngFarIfd0.size(), 1, &image); }, ERR_FILE_IO},
      {"a load of a block that is not TIFF",
       [&] { return OpenAnyImageMemory(pngNotTiff.data(), pngNotTiff.size(), 1, &image); }, kQuiet},
      {"a field whose fetch is short",
       [&] {
         return readFailing(Op::kRead, Fault::kShort, [&](CExifImage& i) { return rational(i, kTagFocalLength); });
       },
       ERR_FILE_IO, Op::kRead, -3},
      {"a date whose fetch fails",
       [&] {
         return readFailing(Op::kRead, Fault::kFileError, [](CExifImage& i) {
           CTime taken;
           return ReadDateTaken(i, taken);
         });
       },
       ERR_FILE_IO, Op::kRead, -3},
      {"memory for a make's value",
       [&] {
         return readFailing(Op::kAlloc, Fault::kMemoryError, [](CExifImage& i) {
           CString make;
           return ReadCachedMakeOrModel(i, make, 1);
         });
       },
       ERR_MEMORY, Op::kAlloc, -3},
      {"a field the file does not hold",
       [&] {
         return readFailing(
             Op::kRead, Fault::kShort, [&](CExifImage& i) { return rational(i, 0xEFFF); });
       },
       kQuiet},
      {"the Exif directory read on demand for a field, short",
       [&] {
         return readFailing(
             Op::kRead, Fault::kShort, [&](CExifImage& i) { return rational(i, kTagExposureTime); }, forgetExif);
       },
       ERR_FILE_IO, Op::kRead, -3},
      {"memory for the Exif directory read on demand for a field",
       [&] {
         return readFailing(
             Op::kAlloc, Fault::kMemoryError, [&](CExifImage& i) { return rational(i, kTagExposureTime); },
             forgetExif);
       },
       ERR_MEMORY, Op::kAlloc, -3},
      {"IFD1 read on demand for the thumbnail test, short",
       [&] {
         return readFailing(
             Op::kRead, Fault::kShort, [](CExifImage& i) { return i.HasThumbnail(); }, forgetIfd1);
       },
       ERR_FILE_IO, Op::kRead, -3},
      {"the Interoperability directory read for a tag, short",
       [&] {
         return readFailing(Op::kRead, Fault::kShort, [&](CExifImage& i) { return tagBytes(i, kDirInterop, 1); });
       },
       ERR_FILE_IO, Op::kRead, -3},
      {"memory for a tag's bytes",
       [&] {
         return readFailing(
             Op::kAlloc, Fault::kMemoryError, [&](CExifImage& i) { return tagBytes(i, kDirIfd0, 271); });
       },
       ERR_MEMORY, Op::kAlloc, -3},
      {"a tag's number whose read is short",
       [&] {
         return readFailing(Op::kRead, Fault::kShort, [](CExifImage& i) {
           Status failure;
           const TIFF_ENTRY* e = FindTag(i, kDirExif, kTagExposureTime, &failure);
           if (!e) return failure;
           TagNumber n;
           return ReadTagNumber(i, *e, 0, n);
         });
       },
       ERR_FILE_IO, Op::kRead, -3},
      {"the 35 mm value when the factor's profile name is too long", focalWithLongProfileName, ERR_PATH_TOO_LONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultEnv env;
    ScopedEnv scoped(&env);
    faults = &env;
    if (c.n == -2)
      env.FailAll(c.op, c.fault);
    else if (c.n >= 0)
      env.FailAt(c.op, c.n, c.fault);
    ErrorCapture errors;
    const Status s = c.run();
    env.Clear();
    EXPECT_EQ(errors.Count(), 0u) << "the core made a report";
    EXPECT_EQ(s.ok(), c.expected == kOk);
    EXPECT_EQ(s.reports(), c.expected > 0);
    if (!s.ok()) {
      EXPECT_EQ(image, nullptr) << "an image is handed out only with success";
    }
    if (c.n != -1) {
      EXPECT_GE(env.Injected(), 1) << "the fault was not reached";
    }

    EXPECT_EQ(Report(s), c.expected == kOk ? 1 : 0);
    EXPECT_EQ(errors.Count(), c.expected > 0 ? 1u : 0u);
    if (c.expected > 0) {
      EXPECT_EQ(errors.LastCode(), c.expected);
    }
    // A failed open keeps the OS's reason.
    if (c.osError != 0) {
      EXPECT_EQ(NeskGetLastOsError(), c.osError);
    }
    image.reset();
  }
}

// The transforms return what went wrong, with the service's facts, and
// report nothing; the export's report of that result is the one report, and
// it is exactly the report the export makes of the same call.
TEST(CoreStatus, TheTransformsReturnWhatTheExportReports) {
  char notJpegText[260];
  ASSERT_GT(LoadString(g_hInstance, IDS_NOT_JPEG, notJpegText, sizeof notJpegText), 0);
  const Bytes good = build::EncodeTestImage(64, 48);
  ExifFiles files;
  const std::string jpegPath = files.Write(good);
  const std::string textPath = files.Write({'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
  const std::string cutPath = files.Write(Bytes(good.begin(), good.begin() + good.size() / 2));
  // 4:2:0, so blocks of 16x16: a flip left to right has no whole block to
  // move.
  const std::string narrowPath = files.Write(build::EncodeTestImage(8, 32));
  const std::string out = files.dir().File("out.jpg");
  TSK_TRANSFORM unknown = {};
  unknown.operation = TSK_XFORM_AUTO + 1;

  struct Case {
    const char* name;
    std::function<TransformStatus()> core;
    std::function<int()> exported;  // the export of the same call
    int expected;                   // kOk or the code reported
    const char* message = "";       // the report's text
    int osError = 0;
    bool readsFail = false;  // every read of the source fails (EIO)
    bool writes = false;     // whether the destination is written
  };
  const Case cases[] = {
      {"a rotation by 90 degrees", [&] { return RotateJpeg(jpegPath.c_str(), out.c_str(), 90); },
       [&] { return tskExifJpgRotate(jpegPath.c_str(), out.c_str(), 90); }, kOk, "", 0, false, true},
      {"a rotation by 360 degrees", [&] { return RotateJpeg(jpegPath.c_str(), out.c_str(), 360); },
       [&] { return tskExifJpgRotate(jpegPath.c_str(), out.c_str(), 360); }, kOk},
      {"a bad angle", [&] { return RotateJpeg(jpegPath.c_str(), out.c_str(), 45); },
       [&] { return tskExifJpgRotate(jpegPath.c_str(), out.c_str(), 45); }, ERR_BAD_ANGLE},
      {"an empty destination", [&] { return FlipJpeg(jpegPath.c_str(), "", 0); },
       [&] { return tskExifJpgFlip(jpegPath.c_str(), "", 0); }, TSK_ERR_BAD_ARGUMENT},
      {"an unknown operation", [&] { return TransformJpeg(jpegPath.c_str(), out.c_str(), unknown); },
       [&] { return tskExifJpgTransform(jpegPath.c_str(), out.c_str(), &unknown); }, TSK_ERR_BAD_ARGUMENT},
      {"a source that is not a JPEG", [&] { return FlipJpeg(textPath.c_str(), out.c_str(), 1); },
       [&] { return tskExifJpgFlip(textPath.c_str(), out.c_str(), 1); }, ERR_NOT_JPEG, notJpegText},
      {"a source cut short", [&] { return FlipJpeg(cutPath.c_str(), out.c_str(), 0); },
       [&] { return tskExifJpgFlip(cutPath.c_str(), out.c_str(), 0); }, ERR_FILE_IO, "truncated JPEG data"},
      {"a source that cannot be read", [&] { return RotateJpeg(jpegPath.c_str(), out.c_str(), 180); },
       [&] { return tskExifJpgRotate(jpegPath.c_str(), out.c_str(), 180); }, ERR_FILE_IO,
       "source not read: Input/output error", EIO, true},
      {"a bad angle on a source that cannot be read",
       [&] { return RotateJpeg(jpegPath.c_str(), out.c_str(), 45); },
       [&] { return tskExifJpgRotate(jpegPath.c_str(), out.c_str(), 45); }, ERR_FILE_IO,
       "source not read: Input/output error", EIO, true},
      {"a flip of an image narrower than a block", [&] { return FlipJpeg(narrowPath.c_str(), out.c_str(), 0); },
       [&] { return tskExifJpgFlip(narrowPath.c_str(), out.c_str(), 0); }, TSK_ERR_NOT_EXACT,
       "not exact: the image is 8x32, less than one block of 16x16 in a direction this operation trims, so its "
       "edge cannot be moved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Seen {
      unsigned count;
      int code;
      std::string message;
      int osError;
    };
    // Runs one call with the case's faults and a fresh destination, and
    // takes the reports it made.
    auto run = [&](const std::function<int()>& call, int* result) {
      std::remove(out.c_str());
      FaultEnv env;
      if (c.readsFail) env.FailAll(Op::kRead, Fault::kFileError);
      ScopedEnv scoped(&env);
      ErrorCapture errors;
      *result = call();
      EXPECT_EQ(FileExists(out), c.writes);
      if (c.readsFail) {
        EXPECT_GE(env.Injected(), 1) << "the fault was not reached";
      }
      return Seen{errors.Count(), errors.LastCode(), errors.LastMessage(), NeskGetLastOsError()};
    };
    TransformStatus s;
    int result = -1;
    const Seen core = run([&] { s = c.core(); return 0; }, &result);
    EXPECT_EQ(core.count, 0u) << "the core made a report";
    EXPECT_EQ(s.ok(), c.expected == kOk);

    const Seen reported = [&] {
      ErrorCapture errors;
      result = ReportTransform(s);
      return Seen{errors.Count(), errors.LastCode(), errors.LastMessage(), NeskGetLastOsError()};
    }();
    EXPECT_EQ(result, c.expected == kOk ? 1 : 0);
    EXPECT_EQ(reported.count, c.expected == kOk ? 0u : 1u);
    if (c.expected != kOk) {
      EXPECT_EQ(reported.code, c.expected);
      EXPECT_EQ(reported.message, c.message);
      EXPECT_EQ(reported.osError, c.osError);
    }

    int exportedResult = -1;
    const Seen exported = run(c.exported, &exportedResult);
    EXPECT_EQ(exportedResult, result);
    EXPECT_EQ(exported.count, reported.count);
    EXPECT_EQ(exported.code, reported.code);
    EXPECT_EQ(exported.message, reported.message);
    EXPECT_EQ(exported.osError, reported.osError);
  }
}

}  // namespace
}  // namespace tsk::test
