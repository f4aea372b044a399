// The directory structure of an Exif block: the main chain (IFD0, IFD1,
// further ones) and the Exif and GPS sub-directories.
#ifndef TSK_TIFF_TIFF_READER_H
#define TSK_TIFF_TIFF_READER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "base/status.h"
#include "tiff/tiff_ifd.h"
#include "tiff/tiff_stream.h"

// The directories of the main chain. The first two (IFD0 and IFD1, all
// that camera files have) stand inside the object, further ones in memory
// of their own.
class CDirectoryChain {
 public:
  size_t size() const { return m_size; }
  CTiffIfd& operator[](size_t i) { return i < kInline ? m_inline[i] : *m_more[i - kInline]; }
  CTiffIfd& back() { return (*this)[m_size - 1]; }
  // A new, empty directory at the end. Throws CMemoryException (or
  // std::bad_alloc) when its memory is refused; the chain is unchanged then.
  CTiffIfd& Append();
  void pop_back();
  void clear();

 private:
  static constexpr size_t kInline = 2;
  CTiffIfd m_inline[kInline];
  std::vector<std::unique_ptr<CTiffIfd>> m_more;  // directory kInline on
  size_t m_size = 0;
};

class CTiffReader {
 public:
  virtual ~CTiffReader() = default;

  // Reads the main chain from the header's first-directory offset. Starts
  // from an empty list every time. A chain that comes back to a directory
  // already read ends there, and so does one whose next directory's data
  // are not in the file (quietly: the chain is what was read). An
  // unreadable IFD0, or a file or memory failure, fails the load. Reports
  // nothing.
  virtual tsk::Status Load();
  // Appends a new directory, little-endian exactly when the header says
  // "II". Memory running out is ERR_MEMORY.
  tsk::Status AppendDirectory();
  // Seeks to directory index: the first-directory offset for 0, the
  // previous directory's next offset otherwise (a quiet failure past the
  // chain).
  tsk::Status SeekToDirectory(size_t index);
  // The entry with tag in main-chain directory index (read on demand), or
  // null with *failure (when given) saying why: the failure of a read on
  // demand here, for a query, that fails now; a quiet failure when the
  // directory has no such entry, does not exist, or failed before (it is
  // not read again until the next load, so a failure is passed up once).
  // *failure is left as it was when an entry is found. Reports nothing; a
  // caller that passes no failure (a look into a loaded reader) drops it.
  // In line, so that a lookup in a directory already read costs the
  // lookup; a directory's read on demand stands out of line.
  const TIFF_ENTRY* Find(uint16_t tag, size_t index, tsk::Status* failure = nullptr) {
    if (index >= m_ifds.size()) return NotFound(failure);
    CTiffIfd& ifd = m_ifds[index];
    if (!ifd.IsRead()) [[unlikely]]
      return FindOnDemand(ifd, tag, failure);
    return Found(ifd.Lookup(tag), failure);
  }
  // Copies length bytes at TIFF offset to a new file at path (thumbnails).
  tsk::Status WriteRange(uint32_t offset, uint32_t length, const char* path);
  // The same run read into a caller's buffer (see tsk::CopyToMemory).
  tsk::Status ReadRange(uint32_t offset, uint32_t length, void* buffer, size_t size, size_t* copied);

  size_t DirectoryCount() const { return m_ifds.size(); }
  CTiffIfd* Directory(size_t index) { return index < m_ifds.size() ? &m_ifds[index] : nullptr; }

  TIFF_HEADER m_header;
  CDirectoryChain m_ifds;
  CTiffStream m_stream;

 protected:
  // Where the directories of the load keep their entries. Load empties it:
  // a derived reader resets its own directories before.
  CEntryArena m_arena;

  // What a lookup found: entry, or null with a quiet failure.
  static const TIFF_ENTRY* NotFound(tsk::Status* failure) {
    if (failure) *failure = tsk::Status::Quiet();
    return nullptr;
  }
  static const TIFF_ENTRY* Found(const TIFF_ENTRY* entry, tsk::Status* failure) {
    return entry ? entry : NotFound(failure);
  }
  // Find in a directory not read yet: reads it first, unless its read
  // failed before (a quiet failure); a read failing now puts its status
  // into *failure, when given.
  [[gnu::cold, gnu::noinline]] const TIFF_ENTRY* FindOnDemand(CTiffIfd& ifd, uint16_t tag, tsk::Status* failure);
  // Reads dir into the arena; the failure of the read, if any.
  tsk::Status ReadDirectory(CTiffIfd& dir);
  // Reads dir with damage tolerated: 1 when read, 0 when its data are not
  // in the file (a quiet failure), -1 for a file or memory failure, which
  // goes into *failure.
  int ReadUnlessDamaged(CTiffIfd& dir, tsk::Status* failure);
};

class CExifReader : public CTiffReader {
 public:
  // The main chain, then the Exif and GPS directories that IFD0 points to.
  // A sub-directory whose data are not in the file is left unread, without
  // a report: its queries find nothing, the rest of the load stands.
  tsk::Status Load() override;
  // Read the Exif or GPS directory IFD0 points to: a quiet failure when
  // there is no pointer or the directory's data are not in the file.
  tsk::Status LoadExifDirectory();
  tsk::Status LoadGpsDirectory();
  // The entry with tag in the Exif directory (read on demand), or null with
  // *failure saying why, as Find's; in line as Find.
  // With m_exifInIfd0 set, a tag of the Exif directory's own that it lacks
  // (or that has none) is looked for in IFD0 too, where TIFF files of some
  // writers keep them.
  const TIFF_ENTRY* FindExif(uint16_t tag, tsk::Status* failure = nullptr) {
    const TIFF_ENTRY* e;
    if (!m_exif.IsRead()) [[unlikely]]
      e = FindOnDemand(SubDirectory::kExif, tag, failure);
    else
      e = Found(m_exif.Lookup(tag), failure);
    if (!e && m_exifInIfd0) [[unlikely]]
      return FindExifInIfd0(tag, failure);
    return e;
  }
  // The entry with tag in the GPS directory, or in the Interoperability
  // directory the Exif directory points to; each is read on first use and a
  // failed read is not tried again until the next load. Null with *failure
  // saying why, as Find's: a directory without a pointer to it, or whose
  // data are not in the file, is a quiet failure.
  const TIFF_ENTRY* FindGps(uint16_t tag, tsk::Status* failure = nullptr) {
    if (!m_gps.IsRead()) [[unlikely]]
      return FindOnDemand(SubDirectory::kGps, tag, failure);
    return Found(m_gps.Lookup(tag), failure);
  }
  const TIFF_ENTRY* FindInterop(uint16_t tag, tsk::Status* failure = nullptr);

  CTiffIfd m_exif;
  CTiffIfd m_gps;
  CTiffIfd m_interop;
  // Whether FindExif looks into IFD0 for the Exif tags the Exif directory
  // lacks (a TIFF file, not the Exif block of a JPEG file).
  bool m_exifInIfd0 = false;

 private:
  enum class SubDirectory { kExif, kGps };
  [[gnu::cold, gnu::noinline]] const TIFF_ENTRY* FindExifInIfd0(uint16_t tag, tsk::Status* failure);
  tsk::Status LoadSubDirectory(uint16_t pointerTag, CTiffIfd& dir);
  // FindExif or FindGps in its directory not read yet, as
  // CTiffReader::FindOnDemand.
  [[gnu::cold, gnu::noinline]] const TIFF_ENTRY* FindOnDemand(SubDirectory which, uint16_t tag,
                                                              tsk::Status* failure);
  // ReadUnlessDamaged for a sub-directory, noting damage in the directory.
  tsk::Status ReadSubDirectory(CTiffIfd& dir);
};

#endif  // TSK_TIFF_TIFF_READER_H
