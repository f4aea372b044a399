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
  // null. A directory read on demand here, for a query, that fails makes
  // its report here, once: the directory is not read again until the next
  // load.
  const TIFF_ENTRY* Find(uint16_t tag, size_t index);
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

  // Find's read of a directory not read yet: false when it failed now or
  // before (reported once, the first time). Out of line, so that Find's
  // lookup of a directory already read stays short.
  [[gnu::cold, gnu::noinline]] bool ReadOnDemand(CTiffIfd& ifd);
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
  // The entry with tag in the Exif directory (read on demand), or null.
  const TIFF_ENTRY* FindExif(uint16_t tag);
  // The entry with tag in the GPS directory, or in the Interoperability
  // directory the Exif directory points to; each is read on first use and a
  // failed read is not tried again until the next load. A failure of a
  // read on demand makes its report here, as Find's.
  const TIFF_ENTRY* FindGps(uint16_t tag);
  const TIFF_ENTRY* FindInterop(uint16_t tag);

  CTiffIfd m_exif;
  CTiffIfd m_gps;
  CTiffIfd m_interop;

 private:
  tsk::Status LoadSubDirectory(uint16_t pointerTag, CTiffIfd& dir);
  // ReadUnlessDamaged for a sub-directory, noting damage in the directory.
  tsk::Status ReadSubDirectory(CTiffIfd& dir);
};

#endif  // TSK_TIFF_TIFF_READER_H
