// Main chains longer than the few directories of camera files: each is read
// once, in order, and a chain that comes back ends at the first offset that
// repeats, wherever in the chain it comes back to.
#include <gtest/gtest.h>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "tiff/exif_image.h"
#include "support/exif_fixture.h"

namespace tsk::test {
namespace {

using build::Bytes;
using build::Order;

// A TIFF block of `count` one-entry directories, directory i holding tag
// i + 1, each pointing at the next; the last one's next offset points at
// directory `backTo` (-1: none, the chain ends).
Bytes Chain(Order order, int count, int backTo) {
  build::Ifd numbers(order);  // for the block's byte order only
  auto put = [](Bytes& b, const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); };
  constexpr uint32_t kFirst = 8, kSize = 2 + 12 + 4;
  auto at = [](int i) { return kFirst + static_cast<uint32_t>(i) * kSize; };
  Bytes b = order == Order::kLittle ? Bytes{'I', 'I'} : Bytes{'M', 'M'};
  put(b, numbers.U16(42));
  put(b, numbers.U32(kFirst));
  for (int i = 0; i < count; ++i) {
    put(b, numbers.U16(1));
    put(b, numbers.U16(static_cast<uint16_t>(i + 1)));
    put(b, numbers.U16(build::kShort));
    put(b, numbers.U32(1));
    put(b, numbers.U32(0));
    const bool last = i == count - 1;
    put(b, numbers.U32(last ? (backTo < 0 ? 0 : at(backTo)) : at(i + 1)));
  }
  return b;
}

TEST(TiffLongChain, EveryDirectoryOnceUpToTheFirstRepeat) {
  struct Case {
    const char* name;
    int count, backTo;
    size_t directories;
  };
  const Case cases[] = {
      {"twelve, ending", 12, -1, 12},
      {"twelve, back to the first", 12, 0, 12},
      {"twelve, back to the tenth", 12, 9, 12},
      {"twelve, the last to itself", 12, 11, 12},
      {"forty, back to the thirtieth", 40, 29, 40},
  };
  for (Order order : {Order::kLittle, Order::kBig}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(OrderName(order)) + ": " + c.name);
      ExifFiles files;
      CExifImage f;
      ASSERT_TRUE(f.Open(files.Write(build::ExifJpeg(Chain(order, c.count, c.backTo))).c_str(), 1));
      ASSERT_TRUE(f.LoadData());
      ASSERT_EQ(f.Reader().DirectoryCount(), c.directories);
      for (size_t i = 0; i < c.directories; ++i)
        EXPECT_NE(f.Reader().Find(static_cast<uint16_t>(i + 1), i), nullptr) << "directory " << i;
    }
  }
}

}  // namespace
}  // namespace tsk::test
