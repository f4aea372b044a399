#include "tiff/tiff_reader.h"

#include <set>

#include "base/errors.h"
#include "platform/env.h"

namespace {
constexpr uint16_t kTagExifPointer = 34665;
constexpr uint16_t kTagGpsPointer = 34853;
constexpr uint16_t kTagInteropPointer = 40965;
constexpr size_t kShortChain = 8;
}  // namespace

// The size is raised last, so an exception on either path leaves the chain as it was. With two
// directories held, the third goes to m_more[0].
CTiffIfd& CDirectoryChain::Append() {
  CTiffIfd* ifd;
  if (m_size < kInline) {
    // Asked for like any other allocation, so that a refusal is the same.
    tsk::Env::Current()->CheckAllocation(sizeof(CTiffIfd));
    ifd = &m_inline[m_size];
    ifd->Reset();
  } else {
    auto more = tsk::NewObject<CTiffIfd>();
    ifd = more.get();
    m_more.push_back(std::move(more));
  }
  ++m_size;
  return *ifd;
}

void CDirectoryChain::pop_back() {
  if (m_size == 0) return;
  // From 3 directories to 2, the heap one is freed; from 2 to 1, m_inline[1] is reset for reuse.
  if (--m_size >= kInline)
    m_more.pop_back();
  else
    m_inline[m_size].Reset();
}

void CDirectoryChain::clear() {
  m_more.clear();
  for (CTiffIfd& ifd : m_inline) ifd.Reset();
  m_size = 0;
}

tsk::Status CTiffReader::AppendDirectory() {
  try {
    // 0x4949 is "II": both bytes are equal, so the test holds in either byte order.
    m_ifds.Append().m_bLittleEndian = m_header.byteOrder == 0x4949;
  } catch (const CException&) {
    return tsk::Status::Error(ERR_MEMORY);
  } catch (const std::bad_alloc&) {
    return tsk::Status::Error(ERR_MEMORY);
  }
  return tsk::Status::Ok();
}

tsk::Status CTiffReader::SeekToDirectory(size_t index) {
  if (index == 0) return m_stream.Seek(m_header.firstIfd, 0);
  // An index equal to the size is allowed: it seeks to where the last directory says the next one
  // starts.
  if (index > m_ifds.size()) return tsk::Status::Quiet();
  return m_stream.Seek(m_ifds[index - 1].m_next, 0);
}

tsk::Status CTiffReader::ReadDirectory(CTiffIfd& dir) { return dir.Read(m_stream, &m_arena); }

tsk::Status CTiffReader::Load() {
  // The chain goes before the arena, because its directories may point to entries there.
  m_ifds.clear();
  m_arena.Clear();
  m_stream.ResetDirectoryBudget();
  if (tsk::Status s = SeekToDirectory(0); !s) return s;
  if (tsk::Status s = AppendDirectory(); !s) return s;
  m_ifds[0].m_offset = m_header.firstIfd;
  if (tsk::Status s = ReadDirectory(m_ifds[0]); !s) return s;
  // A chain that points back to a directory already read would repeat
  // forever: it ends at the first repeated offset. Real chains hold two or
  // three directories, compared in place; a long one gets an index.
  std::set<uint32_t> index;
  // Up to 7 directories are compared directly. At 8, their offsets all enter the set, and from
  // then on a single insert both tests and records an offset. If IFD1 at 200 points back to IFD0
  // at 8, the chain ends with two directories.
  auto seen = [&](uint32_t offset) {
    if (index.empty()) {
      for (size_t i = 0; i < m_ifds.size(); ++i)
        if (m_ifds[i].m_offset == offset) return true;
      if (m_ifds.size() < kShortChain) return false;
      for (size_t i = 0; i < m_ifds.size(); ++i) index.insert(m_ifds[i].m_offset);
    }
    return !index.insert(offset).second;
  };
  for (;;) {
    // Taken before the append, after which back() is the new, still unread directory.
    const uint32_t next = m_ifds.back().m_next;
    if (next == 0) break;
    if (seen(next)) break;
    if (tsk::Status s = AppendDirectory(); !s) return s;
    m_ifds.back().m_offset = next;
    // A directory after IFD0 whose data are not in the file ends the chain
    // before it; what was read stays.
    tsk::Status failure;
    const int read = ReadUnlessDamaged(m_ifds.back(), &failure);
    if (read < 0) return failure;
    if (read == 0) {
      m_ifds.pop_back();
      break;
    }
  }
  return tsk::Status::Ok();
}

// Tolerance covers this one read, so IFD0, read without it, still fails the load when damaged.
// *failure is written only for -1.
int CTiffReader::ReadUnlessDamaged(CTiffIfd& dir, tsk::Status* failure) {
  m_stream.TolerateDamage(true);
  const tsk::Status read = ReadDirectory(dir);
  const bool damaged = m_stream.DamageSeen();
  m_stream.TolerateDamage(false);
  if (read) return 1;
  if (damaged) return 0;
  *failure = read;
  return -1;
}

const TIFF_ENTRY* CTiffReader::FindOnDemand(CTiffIfd& ifd, uint16_t tag, tsk::Status* failure) {
  const tsk::Status s = ifd.HasFailed() ? tsk::Status::Quiet() : ReadDirectory(ifd);
  if (!s) {
    if (failure) *failure = s;
    return nullptr;
  }
  return Found(ifd.Lookup(tag), failure);
}

tsk::Status CExifReader::Load() {
  // These directories may hold entries in the arena that the base load empties, so they must
  // forget them first.
  m_exif.Reset();
  m_gps.Reset();
  m_interop.Reset();
  if (tsk::Status s = CTiffReader::Load(); !s) return s;
  // An Exif or GPS directory whose data are not in the file leaves its
  // queries without values; only a file or memory failure fails the load.
  if (Find(kTagExifPointer, 0))
    if (tsk::Status s = LoadExifDirectory(); !s && !m_exif.WasDamaged()) return s;
  if (Find(kTagGpsPointer, 0))
    if (tsk::Status s = LoadGpsDirectory(); !s && !m_gps.WasDamaged()) return s;
  return tsk::Status::Ok();
}

tsk::Status CExifReader::LoadSubDirectory(uint16_t pointerTag, CTiffIfd& dir) {
  const TIFF_ENTRY* e = Find(pointerTag, 0);
  if (!e) return tsk::Status::Quiet();
  dir.m_offset = e->value;
  dir.m_bLittleEndian = m_stream.IsLittleEndian();
  return ReadSubDirectory(dir);
}

tsk::Status CExifReader::ReadSubDirectory(CTiffIfd& dir) {
  // Preset to quiet because a damaged read leaves it untouched; m_bDamaged then lets Load tell
  // damage from a missing pointer or a real failure.
  tsk::Status failure = tsk::Status::Quiet();
  const int read = ReadUnlessDamaged(dir, &failure);
  dir.m_bDamaged = read == 0;
  return read > 0 ? tsk::Status::Ok() : failure;
}

tsk::Status CExifReader::LoadExifDirectory() { return LoadSubDirectory(kTagExifPointer, m_exif); }

tsk::Status CExifReader::LoadGpsDirectory() { return LoadSubDirectory(kTagGpsPointer, m_gps); }

const TIFF_ENTRY* CExifReader::FindOnDemand(SubDirectory which, uint16_t tag, tsk::Status* failure) {
  CTiffIfd& dir = which == SubDirectory::kExif ? m_exif : m_gps;
  const uint16_t pointerTag = which == SubDirectory::kExif ? kTagExifPointer : kTagGpsPointer;
  // Without a pointer the directory is not marked as failed, so each query just looks in IFD0
  // again.
  const tsk::Status s = dir.HasFailed() ? tsk::Status::Quiet() : LoadSubDirectory(pointerTag, dir);
  if (!s) {
    if (failure) *failure = s;
    return nullptr;
  }
  return Found(dir.Lookup(tag), failure);
}

// The tags of the Exif directory's own (exposure, the dates, the lens, the
// pixel size...): IFD0's tags below them, the GPS pointer among them and the
// makers' private ones above them are never taken for one.
const TIFF_ENTRY* CExifReader::FindExifInIfd0(uint16_t tag, tsk::Status* failure) {
  const bool exifTag = tag == 33434 || tag == 33437 || (tag >= 34850 && tag <= 34867 && tag != kTagGpsPointer) ||
                       (tag >= 0x9000 && tag <= 0x9FFF) || (tag >= 0xA000 && tag <= 0xA4FF && tag != kTagInteropPointer);
  if (!exifTag) return nullptr;
  tsk::Status ifd0 = tsk::Status::Quiet();
  if (const TIFF_ENTRY* e = Find(tag, 0, &ifd0)) return e;
  return nullptr;  // *failure stays the Exif directory's
}

const TIFF_ENTRY* CExifReader::FindInterop(uint16_t tag, tsk::Status* failure) {
  if (!m_interop.IsRead()) {
    if (m_interop.HasFailed()) return NotFound(failure);
    // Two steps lead here: IFD0 points to the Exif directory, which may itself be read now, and
    // that one holds this pointer. A failure on the way is passed on as it is.
    const TIFF_ENTRY* e = FindExif(kTagInteropPointer, failure);
    if (!e) return nullptr;
    m_interop.m_offset = e->value;
    m_interop.m_bLittleEndian = m_stream.IsLittleEndian();
    if (tsk::Status s = ReadSubDirectory(m_interop); !s) {
      if (failure) *failure = s;
      return nullptr;
    }
  }
  return Found(m_interop.Lookup(tag), failure);
}
