/*
 * Builds small Exif JPEGs in memory and pairs each with the answer a 35 mm focal-length query has
 * to give. One image description is altered step by step, and every row keeps its own copy, so
 * later edits leave earlier rows alone. Each finished row is then encoded in little-endian and in
 * big-endian TIFF with the same expectations. The camera-table rows hold only for a reader that
 * has loaded the data text returned here, and the guessed rows only with a user factor of 5.5.
 */
#include "builder/focal_cases.h"

#include "builder/jpeg_builder.h"

namespace tsk::build {
namespace {

// The three focal-plane tags are consecutive, which lets one subtraction in Jpeg move them all to
// their TIFF/EP numbers.
enum : uint16_t {
  kMake = 271, kModel = 272, kFocalLength = 37386, kPixelX = 40962, kPixelY = 40963,
  kPlaneX = 41486, kPlaneY = 41487, kPlaneUnit = 41488, kFocal35 = 41989,
};

// What one image holds. The lens is 10 mm throughout.
struct Image {
  std::string model = "Other Cam";  // "ACME X1" is the table's camera
  bool focalLength = true;
  // Unset leaves the tag out of the file, which is a different case from a tag stored as 0.
  std::optional<uint16_t> focal35;
  // Focal-plane resolution: pixels per unit (numerator / denominator), unit.
  std::optional<std::pair<uint32_t, uint32_t>> planeX, planeY;
  std::optional<uint16_t> unit;
  bool tiffEp = false;  // the resolution in the TIFF/EP tags 37390 to 37392
  std::optional<std::pair<uint32_t, uint32_t>> pixels;  // PixelX/YDimension
  uint16_t frameWidth = 16, frameHeight = 16;           // the main image's SOF
  bool thumbnail = false;  // an IFD1 thumbnail of 160 x 120 (never the image's size)
};

Bytes Jpeg(const Image& i, Order order) {
  TiffBuilder t(order);
  // "ACME X100" shares its make with the table's camera, so only the model can tell the two apart.
  t.ifd0().Ascii(kMake, i.model == "ACME X1" || i.model == "ACME X100" ? "ACME Optical" : "Other Corp");
  t.ifd0().Ascii(kModel, i.model);
  Ifd& x = t.exif();
  if (i.focalLength) x.Rational(kFocalLength, 100, 10);
  if (i.focal35) x.Short(kFocal35, *i.focal35);
  // 41486 - 37390 = 4096, so 41486, 41487 and 41488 are stored as 37390, 37391 and 37392.
  const uint16_t shift = i.tiffEp ? kPlaneX - 37390 : 0;
  if (i.planeX) x.Rational(kPlaneX - shift, i.planeX->first, i.planeX->second);
  if (i.planeY) x.Rational(kPlaneY - shift, i.planeY->first, i.planeY->second);
  if (i.unit) x.Short(kPlaneUnit - shift, *i.unit);
  if (i.pixels) x.Long(kPixelX, i.pixels->first).Long(kPixelY, i.pixels->second);
  // This JPEG sits inside the Exif segment, ahead of the main frame, so a plain search for the
  // first SOF would find 160 x 120.
  if (i.thumbnail) t.Thumbnail(JpegBuilder().Add(FakeImageBody(160, 120)).bytes());
  return ExifJpeg(t.Build(), i.frameWidth, i.frameHeight);
}

// A sensor of 18 x 12 mm (factor 2) as 1800 x 1200 pixels at 1000 per cm.
Image Cm() {
  Image i;
  // 1800 pixels at 1000 per cm are 18 mm. Against the 36 mm of full frame that is factor 2, so the
  // 10 mm lens counts as 20 mm.
  i.planeX = i.planeY = std::make_pair(1000u, 1u);
  i.unit = 3;
  i.pixels = std::make_pair(1800u, 1200u);
  return i;
}

}  // namespace

std::string FocalCaseCameraData() {
  // The factor is in hundredths: 480 is 4.8, which turns 10 mm into 48 mm.
  return "[FactorFor35mm]\nVersion=1\nTotalItemNo=1\n"
         "[Camera0]\nManufacturer=acme\nMake=acme x1\nWholeModel=1\nConversionFactor=480\n"
         "MinFocalLength=5\nMaxFocalLength=50\n";
}

std::vector<FocalCase> FocalCases() {
  struct Row {
    const char* name;
    Image image;
    bool autoDetect;
    std::optional<double> mm;
    int detected;
    const char* source;
    const char* text;
  };
  std::vector<Row> rows;
  auto add = [&rows](const char* name, Image image, std::optional<double> mm, int detected, const char* source,
                     const char* text, bool autoDetect = true) {
    rows.push_back(Row{name, std::move(image), autoDetect, mm, detected, source, text});
  };
  const char* kGuess = "55mm (equiv.)*";  // 10 mm times the default 5.5

  // This image offers three answers at once: 28 from the tag, 48 from the table and 20 from the
  // sensor. The number expected shows which rule won.
  Image i = Cm();
  i.model = "ACME X1";
  i.focal35 = 28;
  add("tag-before-table-and-sensor", i, 28, 1, "file", "28mm (equiv.)");
  // In Exif, 0 means the equivalent is unknown, so the table decides as if the tag were absent.
  i.focal35 = 0;
  add("tag-zero-table-before-sensor", i, 48, 1, "camera table", "48mm (equiv.)");
  i.focal35.reset();
  add("tag-absent-table-before-sensor", i, 48, 1, "camera table", "48mm (equiv.)");
  i = Image();
  add("tag-absent-unknown-camera", i, 55, 0, "user factor", kGuess);
  i.model = "ACME X100";  // the table's "acme x1" is its whole model only
  add("successor-of-a-table-camera", i, 55, 0, "user factor", kGuess);

  i = Cm();
  add("plane-cm", i, 20, 1, "sensor", "20mm (equiv.)");
  // An inch is 2.54 cm, so 2540 per inch is the same 1000 per cm. The next two rows keep this
  // resolution and reach 20 only if a missing unit and unit 1 are both read as inches.
  i.planeX = i.planeY = std::make_pair(2540u, 1u);
  i.unit = 2;
  add("plane-inch", i, 20, 1, "sensor", "20mm (equiv.)");
  i.unit.reset();
  add("plane-unit-absent-inch", i, 20, 1, "sensor", "20mm (equiv.)");
  i.unit = 1;
  add("plane-unit-none-inch", i, 20, 1, "sensor", "20mm (equiv.)");
  i.planeX = i.planeY = std::make_pair(100u, 1u);
  i.unit = 4;
  i.pixels = std::make_pair(3600u, 2400u);  // 36 x 24 mm: factor 1
  add("plane-mm-full-frame", i, 10, 1, "sensor", "10mm (equiv.)");
  // The 3600 x 2400 pixels carry over from the row before: at 5 um each they span 18 mm, factor 2
  // again.
  i.planeX = i.planeY = std::make_pair(1u, 5u);
  i.unit = 5;
  add("plane-um", i, 20, 1, "sensor", "20mm (equiv.)");
  i = Cm();
  i.planeY.reset();  // the X resolution stands for both
  add("plane-y-absent", i, 20, 1, "sensor", "20mm (equiv.)");
  i = Cm();
  i.tiffEp = true;
  add("plane-tiff-ep-tags", i, 20, 1, "sensor", "20mm (equiv.)");

  i = Cm();
  i.frameWidth = 180;  // scaled down, the camera's size kept in PixelX/YDimension
  i.frameHeight = 120;
  add("pixels-beside-smaller-frame", i, 20, 1, "sensor", "20mm (equiv.)");
  // 180 pixels at 1000 per cm would be a 1.8 mm sensor, factor 20, which has to be turned down in
  // favour of the default.
  i.pixels = std::make_pair(180u, 120u);  // scaled down and the size tags with it
  add("pixels-of-scaled-copy", i, 55, 0, "user factor", kGuess);
  i = Cm();
  i.pixels.reset();
  // Without the size tags the main frame supplies the pixel count. The thumbnail's 160 pixels
  // would give 1.6 mm instead.
  i.frameWidth = 1800;
  i.frameHeight = 1200;
  i.thumbnail = true;
  add("no-pixels-frame-not-thumbnail", i, 20, 1, "sensor", "20mm (equiv.)");
  i.frameWidth = 18;  // the frame of a scaled copy
  i.frameHeight = 12;
  add("no-pixels-small-frame", i, 55, 0, "user factor", kGuess);

  i = Cm();
  i.planeX = i.planeY = std::make_pair(100u, 1u);  // 180 x 120 mm: factor 0.2
  add("sensor-too-large", i, 55, 0, "user factor", kGuess);
  i = Cm();
  // A resolution of 0 gives no sensor size, as the pixel count would be divided by it.
  i.planeX = i.planeY = std::make_pair(0u, 1u);
  add("resolution-zero", i, 55, 0, "user factor", kGuess);
  i = Cm();
  i.unit = 7;
  add("unit-unknown", i, 55, 0, "user factor", kGuess);

  i = Cm();
  i.focal35 = 28;
  // The 28 in the tag must not answer alone: without a focal length the query fails.
  i.focalLength = false;
  add("no-focal-length", i, std::nullopt, 0, "", "");

  i = Cm();
  // The same image as in the first row, which gives 28 there. With detection off, the tag, table
  // and sensor are all passed over.
  i.model = "ACME X1";
  i.focal35 = 28;
  add("auto-detection-off", i, 55, 0, "user factor", kGuess, false);

  std::vector<FocalCase> cases;
  for (const Row& r : rows) {
    for (Order order : {Order::kLittle, Order::kBig}) {
      FocalCase c;
      // The suffix keeps the two names made from one row distinct.
      c.name = std::string(r.name) + (order == Order::kLittle ? ".II" : ".MM");
      c.jpeg = Jpeg(r.image, order);
      c.autoDetect = r.autoDetect;
      c.mm = r.mm;
      c.detected = r.detected;
      c.source = r.source;
      c.text = r.text;
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

}  // namespace tsk::build
