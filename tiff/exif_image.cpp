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
std::atomic<void*> g_spareImage{nullptr};
}  // namespace

void* CExifImage::operator new(size_t size, const std::nothrow_t&) noexcept {
  if (kKeepSpare && size == sizeof(CExifImage))
    if (void* p = g_spareImage.exchange(nullptr, std::memory_order_acquire)) return p;
  return ::operator new(size, std::nothrow);
}

void* CExifImage::operator new(size_t size) {
  if (void* p = operator new(size, std::nothrow)) return p;
  throw std::bad_alloc();
}

void CExifImage::operator delete(void* p) noexcept {
  if (p && kKeepSpare) p = g_spareImage.exchange(p, std::memory_order_acq_rel);
  ::operator delete(p);
}

BOOL CExifImage::OpenAny(const char* path) {
  tsk::Container container = tsk::Container::kJpeg;
  const BOOL opened = m_jpeg.OpenAny(path, &container);
  return FindBlock(opened, container);
}

BOOL CExifImage::OpenAnyMemory(const void* data, size_t size) {
  tsk::Container container = tsk::Container::kJpeg;
  const BOOL opened = m_jpeg.OpenAnyMemory(data, size, &container);
  return FindBlock(opened, container);
}

BOOL CExifImage::FindBlock(BOOL opened, tsk::Container container) {
  m_container = tsk::Container::kJpeg;
  if (!opened) return 0;
  m_container = container;
  if (container == tsk::Container::kJpeg) return 1;
  if (tsk::FindTiffBlock(m_jpeg.Source(), container, &m_block) == tsk::Search::kFound) return 1;
  Close();
  return 0;
}

BOOL CExifImage::Close() {
  m_block.Clear();
  return m_jpeg.Close();
}

BOOL CExifImage::LoadData() {
  m_taken = TakenDate();
  if (m_container != tsk::Container::kJpeg) {
    if (!m_block.Found()) return 0;
    m_reader.m_stream.Attach(&m_block.Source(), 0);
    if (!m_reader.m_stream.ReadHeader(m_reader.m_header, m_container == tsk::Container::kTiff)) return 0;
    return m_reader.Load();
  }
  const SEGMENT_INFO* exif = m_jpeg.IsExif() ? m_jpeg.Segment(m_jpeg.ExifSegment()) : nullptr;
  if (!exif) return 0;
  m_reader.m_stream.Attach(&m_jpeg.Source(), exif->pos + 10);
  if (!m_reader.m_stream.ReadHeader(m_reader.m_header)) return 0;
  return m_reader.Load();
}

namespace tsk {

namespace {

// A new image object opened by open(image) and loaded when load is nonzero.
template <class OpenFn>
std::unique_ptr<CExifImage> NewImage(int load, OpenFn open) {
  std::unique_ptr<CExifImage> image;
  try {
    image = NewObject<CExifImage>();
  } catch (const CException&) {
    ReportError(ERR_MEMORY);
    return nullptr;
  }
  if (!open(*image)) return nullptr;
  if (load && !image->LoadData()) return nullptr;
  return image;
}

}  // namespace

std::unique_ptr<CExifImage> OpenImage(const char* path, int load) {
  return NewImage(load, [&](CExifImage& image) { return image.Open(path, 1); });
}

std::unique_ptr<CExifImage> OpenImageMemory(const void* data, size_t size, int load) {
  return NewImage(load, [&](CExifImage& image) { return image.OpenMemory(data, size); });
}

std::unique_ptr<CExifImage> OpenJpegImage(const char* path, int load) {
  return NewImage(load, [&](CExifImage& image) {
    if (image.Open(path, 1)) return 1;
    return image.Jpeg().OtherContainer() != Container::kUnknown ? ReportNotJpeg() : 0;
  });
}

std::unique_ptr<CExifImage> OpenAnyImage(const char* path, int load) {
  return NewImage(load, [&](CExifImage& image) { return image.OpenAny(path); });
}

std::unique_ptr<CExifImage> OpenAnyImageMemory(const void* data, size_t size, int load) {
  return NewImage(load, [&](CExifImage& image) { return image.OpenAnyMemory(data, size); });
}

}  // namespace tsk
