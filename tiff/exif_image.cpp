/*
 * Opens an image from a path, memory or a byte source through m_jpeg, locates its TIFF block and
 * loads that block with m_reader. Opening comes first and records the container in m_container,
 * which LoadData then uses to choose between the separately found m_block and the JPEG's Exif
 * segment. The functions at the end run both steps on a new object and hand it out only when every
 * requested step succeeded. Storage of a destroyed image can be kept in one process-wide slot for
 * the next allocation.
 */
#include "tiff/exif_image.h"

#include <atomic>

#include "base/errors.h"
#include "platform/env.h"

namespace {
// Under AddressSanitizer every object gets memory of its own, so that a use
// after the destruction is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepSpare = false;
#else
constexpr bool kKeepSpare = true;
#endif
// Holds raw storage of an already destroyed image, or null. Whoever exchanges a pointer out owns
// it, so two threads can't receive the same block.
std::atomic<void*> g_spareImage{nullptr};
}  // namespace

void* CExifImage::operator new(size_t size, const std::nothrow_t&) noexcept {
  // A request of another size, as from a larger derived class, bypasses the slot. The acquire here
  // pairs with the release in operator delete.
  if (kKeepSpare && size == sizeof(CExifImage))
    if (void* p = g_spareImage.exchange(nullptr, std::memory_order_acquire)) return p;
  return ::operator new(size, std::nothrow);
}

void* CExifImage::operator new(size_t size) {
  if (void* p = operator new(size, std::nothrow)) return p;
  throw std::bad_alloc();
}

void CExifImage::operator delete(void* p) noexcept {
  // The newest block takes the slot and the one it displaces is freed, so at most one stays spare.
  // On the first delete the exchange yields null and nothing is freed.
  if (p && kKeepSpare) p = g_spareImage.exchange(p, std::memory_order_acq_rel);
  ::operator delete(p);
}

tsk::Status CExifImage::OpenAny(const char* path) {
  tsk::Container container = tsk::Container::kJpeg;
  const tsk::Status opened = m_jpeg.OpenAny(path, &container);
  return FindBlock(opened, container);
}

tsk::Status CExifImage::OpenAnyMemory(const void* data, size_t size) {
  tsk::Container container = tsk::Container::kJpeg;
  const tsk::Status opened = m_jpeg.OpenAnyMemory(data, size, &container);
  return FindBlock(opened, container);
}

tsk::Status CExifImage::OpenAnySource(std::unique_ptr<tsk::ByteSource> source) {
  tsk::Container container = tsk::Container::kJpeg;
  const tsk::Status opened = m_jpeg.OpenAnySource(std::move(source), &container);
  return FindBlock(opened, container);
}

tsk::Status CExifImage::FindBlock(tsk::Status opened, tsk::Container container) {
  // Reset before the check, so a failed open doesn't leave the container of an earlier file
  // behind.
  m_container = tsk::Container::kJpeg;
  if (!opened) return opened;
  m_container = container;
  if (container == tsk::Container::kJpeg) return opened;
  const tsk::Search found = tsk::FindTiffBlock(m_jpeg.Source(), container, &m_block);
  if (found == tsk::Search::kFound) return tsk::Status::Ok();
  // Without a block the image doesn't stay open. A failed search outranks an error from closing,
  // which is reported only when the search simply found nothing.
  tsk::Status closed = Close();
  if (found == tsk::Search::kFailed) return tsk::Status::Error(ERR_FILE_IO);
  if (found == tsk::Search::kNoMemory) return tsk::Status::Error(ERR_MEMORY);
  return closed ? tsk::Status::Quiet() : closed;
}

tsk::Status CExifImage::Close() {
  // The block was found in m_jpeg's source, so it is dropped before that source closes.
  m_block.Clear();
  return m_jpeg.Close();
}

namespace {

// A read of the TIFF block that ran out of data (no OS error, no message of
// its own) says where: in the header (directory 0) or at the n-th directory
// of the chain, counted from 1 for IFD0. Other failures pass unchanged.
tsk::Status CutShort(tsk::Status s, size_t directory) {
  if (s.code() != ERR_FILE_IO || s.osError() != 0 || s.message()) return s;
  static const char* const kAt[] = {
      "TIFF data cut short in the header",     "TIFF data cut short at directory 1",
      "TIFF data cut short at directory 2",    "TIFF data cut short at directory 3",
      "TIFF data cut short at directory 4",    "TIFF data cut short at directory 5",
      "TIFF data cut short past directory 5",
  };
  // The last index is 6: directory 5 still gets its own text, while 6 or 9 both give "past
  // directory 5".
  constexpr size_t kLast = sizeof kAt / sizeof kAt[0] - 1;
  return tsk::Status::Message(kAt[directory < kLast ? directory : kLast], ERR_FILE_IO);
}

}  // namespace

tsk::Status CExifImage::LoadData() {
  // Cleared ahead of every early return, so a failed load can't leave the previous date.
  m_taken = TakenDate();
  if (m_container != tsk::Container::kJpeg) {
    if (!m_block.Found()) return tsk::Status::Quiet();
    m_reader.m_exifInIfd0 = m_container == tsk::Container::kTiff;
    m_reader.m_stream.Attach(&m_block.Source(), 0);
    if (tsk::Status s = m_reader.m_stream.ReadHeader(m_reader.m_header, m_container == tsk::Container::kTiff); !s)
      return CutShort(s, 0);
    // After a failed load, the reader's directory count tells CutShort how far the chain got.
    if (tsk::Status s = m_reader.Load(); !s) return CutShort(s, m_reader.DirectoryCount());
    return tsk::Status::Ok();
  }
  const SEGMENT_INFO* exif = nullptr;
  if (m_jpeg.IsExif())
    if (tsk::Status s = m_jpeg.Segment(m_jpeg.ExifSegment(), &exif); !s) return s;
  // A JPEG without an Exif segment gives the quiet status, as a missing block does above.
  if (!exif) return tsk::Status::Quiet();
  m_reader.m_stream.Attach(&m_jpeg.Source(), exif->pos + 10);
  if (tsk::Status s = m_reader.m_stream.ReadHeader(m_reader.m_header); !s) return s;
  return m_reader.Load();
}

namespace tsk {

namespace {

// A new image object into *out, opened by open(image) and loaded when load
// is nonzero.
template <class OpenFn>
Status NewImage(int load, std::unique_ptr<CExifImage>* out, OpenFn open) {
  // The caller's old image goes first, so on any failure *out is null.
  out->reset();
  std::unique_ptr<CExifImage> image;
  try {
    image = NewObject<CExifImage>();
  } catch (const CException&) {
    return Status::Error(ERR_MEMORY);
  }
  if (Status s = open(*image); !s) return s;
  if (load)
    if (Status s = image->LoadData(); !s) return s;
  *out = std::move(image);
  return Status::Ok();
}

}  // namespace

Status OpenImage(const char* path, int load, std::unique_ptr<CExifImage>* image) {
  return NewImage(load, image, [&](CExifImage& i) { return i.Open(path, 1); });
}

Status OpenImageMemory(const void* data, size_t size, int load, std::unique_ptr<CExifImage>* image) {
  return NewImage(load, image, [&](CExifImage& i) { return i.OpenMemory(data, size); });
}

Status OpenJpegImage(const char* path, int load, std::unique_ptr<CExifImage>* image) {
  return NewImage(load, image, [&](CExifImage& i) {
    const Status s = i.Open(path, 1);
    // Only a failed open is reworded, and only if the data was recognised as another container;
    // other errors pass unchanged.
    if (!s && i.Jpeg().OtherContainer() != Container::kUnknown) return Status::NotJpeg();
    return s;
  });
}

Status OpenAnyImage(const char* path, int load, std::unique_ptr<CExifImage>* image) {
  return NewImage(load, image, [&](CExifImage& i) { return i.OpenAny(path); });
}

Status OpenAnyImageMemory(const void* data, size_t size, int load, std::unique_ptr<CExifImage>* image) {
  return NewImage(load, image, [&](CExifImage& i) { return i.OpenAnyMemory(data, size); });
}

Status OpenAnyImageSource(std::unique_ptr<ByteSource> source, int load, std::unique_ptr<CExifImage>* image) {
  // Moving out of the captured source works because NewImage calls open at most once.
  return NewImage(load, image, [&](CExifImage& i) { return i.OpenAnySource(std::move(source)); });
}

}  // namespace tsk
