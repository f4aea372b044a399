// The POSIX Env: files with whole-file locks (flock: shared for reading,
// exclusive otherwise) and a read buffer.
//
// A file keeps its own logical position and uses pread/pwrite, so a seek is
// free and the library's many small reads of 2 and 4 bytes are served from
// memory. The buffer holds bytes exactly as they are in the file: it is
// dropped on every write, so a read never returns stale data.
//
// The buffer is two windows onto the file. The first read that misses fills
// the head window (12 KiB from the position read); every later miss fills
// the side window and leaves the head in place. An image file's metadata
// and segment headers lie at its start, so its whole walk and directory
// reads usually cost one read call, and a jump past the head (to the
// segments after a large Exif block) and back costs one more, not a re-read
// of the head. The side window reads 4 KiB for a miss far from its last
// bytes and doubles, up to 64 KiB, while misses follow on from them: a walk
// over many small segments reads 64 KiB at a time, a jump reads a page.
// Reads of the side window's size or more that miss go straight to the
// caller's memory.
//
// What is not in the page cache is read from the disk as asked, not with
// the kernel's read-ahead of up to megabytes of a file of which a few
// kilobytes are wanted: a file larger than its first window is marked as
// read at random (POSIX_FADV_RANDOM) before the window is read. A file the
// first window holds whole needs no mark: read-ahead stops at its end. (A
// read that asks the page cache alone first, RWF_NOWAIT, would spare the
// call on a warm cache, but it starts the read-ahead it was to avoid.)
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/env.h"

namespace tsk {
namespace {

constexpr size_t kHeadWindow = 12 * 1024;
constexpr size_t kSideWindowFirst = 4 * 1024;
constexpr size_t kSideWindow = 64 * 1024;  // at most
constexpr size_t kBufferBytes = kHeadWindow + kSideWindow;

CFileException ErrnoException(int err) {
  switch (err) {
    case ENOENT: return CFileException(CFileException::fileNotFound, err);
    case EACCES: case EPERM: case EROFS: return CFileException(CFileException::accessDenied, err);
    case ENOSPC: case EDQUOT: return CFileException(CFileException::diskFull, err);
    case EIO: return CFileException(CFileException::hardIO, err);
    default: return CFileException(CFileException::generic, err);
  }
}

// The buffer of the last file this thread closed, kept for its next one: a
// program that reads one file after another allocates it once. Each thread
// keeps at most one, so memory stays flat however many files are read, and
// threads reading at once share nothing (one spare for all would be taken
// and given back by every open and close of every thread). The spare is
// freed when its thread ends; a file closed later still (from a destructor
// that runs after) frees its buffer at once.
// The state is trivially destructible (still there for those late closes)
// and in one place, so that an open or a close finds it with one look-up of
// the thread's storage.
struct SpareBuffer {
  unsigned char* buffer = nullptr;
  bool freed = false;    // the thread ended: nothing is kept any more
  bool watched = false;  // this thread's freer is registered
};
thread_local SpareBuffer t_spare;

// The thread's state, looked up once per call: kept out of line, since an
// inlined reference to t_spare is looked up again at every use of it.
__attribute__((noinline)) SpareBuffer& ThreadSpare() { return t_spare; }

struct SpareBufferFreer {
  ~SpareBufferFreer() {
    SpareBuffer& s = t_spare;
    delete[] s.buffer;
    s.buffer = nullptr;
    s.freed = true;
  }
};

unsigned char* TakeBuffer() {
  SpareBuffer& s = ThreadSpare();
  if (unsigned char* b = s.buffer) {
    s.buffer = nullptr;
    return b;
  }
  return new unsigned char[kBufferBytes];
}

void GiveBackBuffer(unsigned char* b) {
  if (!b) return;
  SpareBuffer& s = ThreadSpare();
  if (s.freed) {
    delete[] b;
    return;
  }
  if (!s.watched) {
    thread_local SpareBufferFreer freer;  // frees the spare when the thread ends
    (void)freer;
    s.watched = true;
  }
  delete[] s.buffer;
  s.buffer = b;
}

class PosixFile final : public FileHandle {
 public:
  PosixFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
    GiveBackBuffer(buffer_);
  }

  size_t Read(void* buf, size_t n) override {
    CheckOpen();
    // The common case: the bytes are in the window the last read used.
    const Window& w = windows_[last_];
    const uint64_t off = pos_ - w.start;  // wraps around below the window
    if (off < w.len && w.len - off >= n) {
      Copy(buf, w.data + off, n);
      pos_ += n;
      return n;
    }
    return ReadSlow(static_cast<unsigned char*>(buf), n);
  }

  void Write(const void* buf, size_t n) override {
    CheckOpen();
    DropWindows();
    const auto* in = static_cast<const unsigned char*>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(pos_));
      if (w < 0) {
        if (errno == EINTR) continue;
        throw ErrnoException(errno);
      }
      if (w == 0) throw CFileException(CFileException::diskFull, ENOSPC);
      done += static_cast<size_t>(w);
      pos_ += static_cast<uint64_t>(w);
      size_ = std::max(size_, pos_);
    }
  }

  uint64_t Seek(int64_t offset, int from) override {
    CheckOpen();
    int64_t base;
    switch (from) {
      case 0: base = 0; break;
      case 1: base = static_cast<int64_t>(pos_); break;
      case 2: base = static_cast<int64_t>(Length()); break;
      default: throw CFileException(CFileException::badSeek, EINVAL);
    }
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
      throw CFileException(CFileException::badSeek, EINVAL);
    pos_ = static_cast<uint64_t>(base + offset);
    return pos_;
  }

  uint64_t Position() const override { return pos_; }

  // Only the head window qualifies: once filled it holds its bytes until a
  // write or the close drops it, while misses refill the side window.
  const uint8_t* Peek(uint64_t offset, size_t* avail) override {
    const Window& w = windows_[kHead];
    const uint64_t off = offset - w.start;  // wraps around below the window
    if (fd_ < 0 || !headFilled_ || off >= w.len) return nullptr;
    *avail = w.len - static_cast<size_t>(off);
    return w.data + off;
  }

  // The size found at open, grown by this handle's writes: while the handle
  // holds the lock no other open can change the file.
  uint64_t Length() override {
    CheckOpen();
    return size_;
  }

  void Sync() override {
    CheckOpen();
    if (::fsync(fd_) != 0) throw ErrnoException(errno);
  }

  int SetMode(unsigned mode) override {
    if (fd_ < 0) return EBADF;
    return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
  }

  int SetOwner(uint32_t uid, uint32_t gid) override {
    if (fd_ < 0) return EBADF;
    return ::fchown(fd_, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) == 0 ? 0 : errno;
  }

  // Through /proc/self/fd, which needs no privilege (AT_EMPTY_PATH would).
  int LinkAs(const std::string& path) override {
    if (fd_ < 0) return EBADF;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  }

  int GetStatus(FileStatus* out) override;

  int ListAttributes(std::vector<std::string>* names) override {
    if (fd_ < 0) return EBADF;
    std::string buf;
    if (const int err = Sized(&buf, [&](char* p, size_t n) { return ::flistxattr(fd_, p, n); })) return err;
    names->clear();
    for (size_t at = 0; at < buf.size();) {
      const size_t end = buf.find('\0', at);
      const size_t stop = end == std::string::npos ? buf.size() : end;
      if (stop > at) names->push_back(buf.substr(at, stop - at));
      at = stop + 1;
    }
    return 0;
  }

  int GetAttribute(const std::string& name, std::string* value) override {
    if (fd_ < 0) return EBADF;
    return Sized(value, [&](char* p, size_t n) { return ::fgetxattr(fd_, name.c_str(), p, n); });
  }

  int SetAttribute(const std::string& name, const std::string& value) override {
    if (fd_ < 0) return EBADF;
    return ::fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
  }

  int RemoveAttribute(const std::string& name) override {
    if (fd_ < 0) return EBADF;
    return ::fremovexattr(fd_, name.c_str()) == 0 ? 0 : errno;
  }

  void Close() override {
    CheckOpen();
    int fd = fd_;
    fd_ = -1;
    DropWindows();
    GiveBackBuffer(buffer_);
    buffer_ = nullptr;
    if (::close(fd) != 0 && errno != EINTR) throw ErrnoException(errno);
  }

 private:
  struct Window {
    uint64_t start = 0;
    size_t len = 0;  // bytes held; fewer than the window's size at the end of the file
    unsigned char* data = nullptr;
  };
  enum { kHead = 0, kSide = 1 };

  // Fills *out by call(buffer, size), which returns the bytes it gave or -1
  // (ERANGE when the value grew since its size was asked).
  template <class Call>
  static int Sized(std::string* out, Call call) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const ssize_t need = call(nullptr, 0);
      if (need < 0) return errno == ENOTSUP ? ENOTSUP : errno;
      out->assign(static_cast<size_t>(need), '\0');
      if (need == 0) return 0;
      const ssize_t got = call(out->data(), out->size());
      if (got >= 0) {
        out->resize(static_cast<size_t>(got));
        return 0;
      }
      if (errno != ERANGE) return errno;
    }
    return ERANGE;
  }

  // Small fixed sizes compile to single moves instead of a library call.
  static void Copy(void* dst, const unsigned char* src, size_t n) {
    if (n == 2)
      std::memcpy(dst, src, 2);
    else if (n == 4)
      std::memcpy(dst, src, 4);
    else if (n != 0)  // a read of nothing may come with no buffer at all
      std::memcpy(dst, src, n);
  }

  void CheckOpen() const {
    if (fd_ < 0) throw CFileException(CFileException::generic, EBADF);
  }

  void DropWindows() {
    windows_[kHead].len = 0;
    windows_[kSide].len = 0;
    headFilled_ = false;
    sideSize_ = 0;
  }

  // The window that holds pos, or -1.
  int Holding(uint64_t pos) const {
    for (int i : {last_, 1 - last_}) {
      const Window& w = windows_[i];
      if (pos - w.start < w.len) return i;
    }
    return -1;
  }

  // Kept out of line so that the common case above stays a few instructions.
  __attribute__((noinline)) size_t ReadSlow(unsigned char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      int i = Holding(pos_);
      if (i >= 0) {
        const Window& w = windows_[i];
        const size_t off = static_cast<size_t>(pos_ - w.start);
        const size_t take = std::min(n - done, w.len - off);
        std::memcpy(out + done, w.data + off, take);
        done += take;
        pos_ += take;
        last_ = i;
        continue;
      }
      const size_t want = n - done;
      if (want >= SideSize(pos_)) {  // large reads go straight to the caller's memory
        size_t got = PreadAll(out + done, want, pos_);
        done += got;
        pos_ += got;
        break;
      }
      if (!Fill(pos_)) break;  // end of file
    }
    return done;
  }

  // Fills the head window at pos if no read has filled it yet, else the
  // side window. Returns false at the end of the file. One read call: a
  // regular file returns fewer bytes only at its end.
  bool Fill(uint64_t pos) {
    if (!buffer_) {
      buffer_ = TakeBuffer();
      windows_[kHead].data = buffer_;
      windows_[kSide].data = buffer_ + kHeadWindow;
    }
    const int i = headFilled_ ? kSide : kHead;
    Window& w = windows_[i];
    const size_t size = i == kHead ? kHeadWindow : SideSize(pos);
    w.len = 0;  // nothing valid while it is refilled, also when the read throws
    const size_t got = PreadWindow(w.data, size, pos);
    if (got == 0) return false;
    w.start = pos;
    w.len = got;
    if (i == kSide) sideSize_ = size;
    headFilled_ = true;
    last_ = i;
    return true;
  }

  // The side window's size for a miss at pos: twice the last one (up to
  // kSideWindow) when pos is no further past its end than its size, so a
  // walk that goes on from it reads more at a time; kSideWindowFirst for a
  // jump elsewhere.
  size_t SideSize(uint64_t pos) const {
    const Window& w = windows_[kSide];
    if (sideSize_ == 0 || pos < w.start + w.len || pos - (w.start + w.len) > sideSize_) return kSideWindowFirst;
    return std::min(sideSize_ * 2, kSideWindow);
  }

  // One window's read. The first of a file larger than the window marks
  // the file as read at random (see above) before it reads.
  size_t PreadWindow(unsigned char* dst, size_t n, uint64_t at) {
    if (!randomAdvised_ && size_ > n) {
      ::posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);  // advice: its failure changes nothing read
      randomAdvised_ = true;
    }
    return PreadOnce(dst, n, at);
  }

  size_t PreadOnce(unsigned char* dst, size_t n, uint64_t at) {
    if (at > static_cast<uint64_t>(INT64_MAX)) return 0;
    for (;;) {
      ssize_t r = ::pread(fd_, dst, n, static_cast<off_t>(at));
      if (r >= 0) return static_cast<size_t>(r);
      if (errno != EINTR) throw ErrnoException(errno);
    }
  }

  // Reads until n bytes or the end of the file; throws on an error. A read
  // that reaches the size known from open and the writes is taken as the
  // end without another call to confirm it.
  size_t PreadAll(unsigned char* dst, size_t n, uint64_t at) {
    size_t got = 0;
    while (got < n) {
      size_t r = PreadOnce(dst + got, n - got, at + got);
      if (r == 0) break;
      got += r;
      if (at + got >= size_) break;
    }
    return got;
  }

  int fd_;
  uint64_t size_;
  uint64_t pos_ = 0;
  Window windows_[2];
  int last_ = kHead;
  bool headFilled_ = false;
  size_t sideSize_ = 0;          // the size the side window was last read with; 0: never
  bool randomAdvised_ = false;  // read-ahead is off for this file
  unsigned char* buffer_ = nullptr;  // both windows; taken at the first fill
};

class PosixEnv final : public Env {
 public:
  std::unique_ptr<FileHandle> Open(const char* path, OpenMode mode, int* osError) override {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it has no
    // effect on the regular files that are accepted below.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
      case kOpenRead: case kOpenReadExclusive: flags |= O_RDONLY; break;
      case kOpenReadWrite: flags |= O_RDWR; break;
      case kOpenCreateWrite: flags |= O_WRONLY | O_CREAT; break;
      case kOpenCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
      case kOpenReadUnlocked: flags |= O_RDONLY; break;
    }
    int fd = ::open(path, flags, 0666);
    if (fd < 0) {
      *osError = errno;
      return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      *osError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      ::close(fd);
      return nullptr;
    }
    // The lock is taken before anything is changed, so an open that loses
    // the race for a held file leaves it untouched.
    if (mode != kOpenReadUnlocked && ::flock(fd, (mode == kOpenRead ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
      *osError = errno;
      ::close(fd);
      return nullptr;
    }
    if (mode == kOpenCreateWrite && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
      *osError = errno;
      ::close(fd);
      return nullptr;
    }
    const uint64_t size = mode == kOpenCreateWrite ? 0 : static_cast<uint64_t>(st.st_size);
    return std::make_unique<PosixFile>(fd, size);
  }

  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }

  int Stat(const std::string& path, FileStatus* out) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    Fill(st, out);
    return 0;
  }

  int Lstat(const std::string& path, FileStatus* out) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno;
    Fill(st, out);
    return 0;
  }

  int ReadLink(const std::string& path, std::string* target) override {
    std::string buf(256, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
      if (n < 0) return errno;
      if (static_cast<size_t>(n) < buf.size()) {
        buf.resize(static_cast<size_t>(n));
        *target = std::move(buf);
        return 0;
      }
      if (buf.size() >= 65536) return ENAMETOOLONG;
      buf.resize(buf.size() * 2);
    }
  }

  std::unique_ptr<FileHandle> OpenUnnamed(const std::string& dir, int* osError) override {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
      *osError = errno;
      return nullptr;
    }
    // Such a file is named through /proc (LinkAs). Where /proc is not
    // mounted (a chroot or a container made without it) it could never be
    // named, so this is said as a file system without unnamed files says it,
    // and the caller makes a named temporary file instead.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    struct stat link;
    if (::lstat(self, &link) != 0) {
      ::close(fd);
      *osError = EOPNOTSUPP;
      return nullptr;
    }
    // Locked like every file this Env creates: once the file has a name, a
    // lock that nobody holds tells that its writer is gone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      *osError = errno;
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd, 0);
  }

  int Link(const std::string& from, const std::string& to) override {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int SyncDirectory(const std::string& dir) override {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = ::fsync(fd) == 0 ? 0 : errno;
    // Some file systems cannot flush a directory; their entries are as safe
    // as the file system makes them.
    if (err == EINVAL || err == ENOTSUP) err = 0;
    ::close(fd);
    return err;
  }

  int ListDirectory(const std::string& dir, std::vector<std::string>* names) override {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return errno;
    names->clear();
    errno = 0;
    while (struct dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->push_back(e->d_name);
      errno = 0;
    }
    const int err = errno;
    ::closedir(d);
    return err;
  }

  int MakeDirectory(const std::string& path, unsigned mode) override {
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
  }

  int RemoveDirectory(const std::string& path) override {
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
  }

  uint32_t EffectiveUid() override { return static_cast<uint32_t>(::geteuid()); }

  int64_t WallSeconds() override { return static_cast<int64_t>(::time(nullptr)); }

  bool GetVariable(const char* name, std::string* value) override {
    const char* v = ::getenv(name);
    if (!v) return false;
    value->assign(v);
    return true;
  }

  int WallClock(int64_t* sec, int64_t* nsec) override {
    struct timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return errno;
    *sec = now.tv_sec;
    *nsec = now.tv_nsec;
    return 0;
  }

  uint64_t RandomSeed() override {
    struct timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t seed = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
    uint64_t random = 0;
    // No random source: the clock alone still varies.
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof random)) seed ^= random;
    return seed;
  }

  int UserHome(std::string* dir) override {
    struct passwd pw, *res = nullptr;
    char buf[4096];
    const int err = ::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &res);
    if (err != 0) return err;
    if (!res || !res->pw_dir) return ENOENT;
    dir->assign(res->pw_dir);
    return 0;
  }

  void LoadTimeZone() override { ::tzset(); }

  bool LocalFields(int64_t t, struct tm* out) override {
    const time_t tt = static_cast<time_t>(t);
    return ::localtime_r(&tt, out) != nullptr;
  }

  int64_t LocalSeconds(struct tm* fields) override {
    const time_t t = ::mktime(fields);
    return t == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(t);
  }

  // The file is found as the C library finds it: $TZ unset is the system's
  // zone, an empty $TZ the database's "Universal", a relative name is looked
  // up under $TZDIR (else the database's directory). A name that climbs out
  // with "../", and in a program running with raised privileges any name
  // from $TZ, is not read: the caller then simply asks LocalFields more
  // often.
  bool ReadZoneFile(std::string* bytes) override {
    const char* tz = ::getenv("TZ");
    std::string path;
    if (!tz) {
      path = "/etc/localtime";
    } else {
      if (::getauxval(AT_SECURE)) return false;
      if (*tz == '\0') tz = "Universal";
      if (*tz == ':') ++tz;
      if (*tz == '\0' || std::strstr(tz, "../")) return false;
      if (*tz != '/') {
        const char* dir = ::getenv("TZDIR");
        path.assign(dir && *dir ? dir : "/usr/share/zoneinfo").append("/");
      }
      path.append(tz);
    }
    // Open gives a regular file only, without waiting on a FIFO.
    int err = 0;
    std::unique_ptr<FileHandle> file = Open(path.c_str(), kOpenReadUnlocked, &err);
    if (!file) return false;
    constexpr uint64_t kLargest = 1 << 20;  // the largest zone files are below 4 KiB
    const uint64_t size = file->Length();
    if (size == 0 || size > kLargest) return false;
    try {
      bytes->resize(static_cast<size_t>(size));
      return file->Read(&(*bytes)[0], bytes->size()) == bytes->size();
    } catch (const CException&) {  // a failed read, or no memory for its buffer
      return false;
    }
  }

 private:
  static void Fill(const struct stat& st, FileStatus* out) {
    out->mode = st.st_mode;
    out->uid = st.st_uid;
    out->gid = st.st_gid;
    out->size = static_cast<uint64_t>(st.st_size);
    out->mtimeSec = st.st_mtim.tv_sec;
    out->mtimeNsec = st.st_mtim.tv_nsec;
    out->ctimeSec = st.st_ctim.tv_sec;
    out->ctimeNsec = st.st_ctim.tv_nsec;
    out->device = static_cast<uint64_t>(st.st_dev);
    out->inode = static_cast<uint64_t>(st.st_ino);
    out->links = static_cast<uint64_t>(st.st_nlink);
  }

  friend class PosixFile;
};

int PosixFile::GetStatus(FileStatus* out) {
  if (fd_ < 0) return EBADF;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return errno;
  PosixEnv::Fill(st, out);
  return 0;
}

Env* g_current = nullptr;
std::atomic<uint64_t> g_generation{1};
// Constant-initialised: usable from any static initialiser, and no guard to
// test on every call.
constinit PosixEnv g_posixEnv;

}  // namespace

void Env::CheckAllocation(size_t) {}

const uint8_t* FileHandle::Peek(uint64_t, size_t*) { return nullptr; }

namespace {

// Whether the process has a library of that soname loaded: a look at the
// loader's list, without the file search that dlopen would make.
bool IsLoaded(const std::string& soname) {
  struct Search {
    const std::string* soname;
    bool found;
  } search{&soname, false};
  ::dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const char* name = info->dlpi_name ? info->dlpi_name : "";
        const char* slash = std::strrchr(name, '/');
        if (*s->soname == (slash ? slash + 1 : name)) s->found = true;
        return s->found ? 1 : 0;
      },
      &search);
  return search.found;
}

}  // namespace

void* Env::OpenLibrary(const std::string& soname, bool onlyIfLoaded, std::string* error) {
  if (onlyIfLoaded && !IsLoaded(soname)) {
    if (error) *error = soname + ": not loaded";
    return nullptr;
  }
  // Functions are bound when first called, and the library's symbols stay
  // out of the global scope: nothing else in the process binds to them.
  void* library = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL | (onlyIfLoaded ? RTLD_NOLOAD : 0));
  if (!library && error) {
    const char* why = ::dlerror();
    *error = why ? why : onlyIfLoaded ? soname + ": not loaded" : soname + ": cannot be loaded";
  }
  return library;
}

void* Env::LibrarySymbol(void* library, const char* symbol) { return ::dlsym(library, symbol); }

namespace {

// Mappings are whole huge pages (2 MiB on x86-64 and arm64 with 4 KiB
// pages), which the system then places on a huge page boundary.
constexpr size_t kHugePage = size_t(2) << 20;

size_t MappedLength(size_t bytes) {
  return bytes > SIZE_MAX - (kHugePage - 1) ? bytes : (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

void* Env::MapMemory(size_t bytes) {
  const size_t length = MappedLength(bytes);
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  // Advice only: where the system gives no huge pages the mapping works
  // with small ones.
  ::madvise(p, length, MADV_HUGEPAGE);
  return p;
}

void Env::UnmapMemory(void* p, size_t bytes) {
  if (p) ::munmap(p, MappedLength(bytes));
}

int FileHandle::SetMode(unsigned) { return ENOTSUP; }
int FileHandle::SetOwner(uint32_t, uint32_t) { return ENOTSUP; }
int FileHandle::LinkAs(const std::string&) { return ENOTSUP; }
int FileHandle::GetStatus(FileStatus*) { return ENOTSUP; }
int FileHandle::ListAttributes(std::vector<std::string>*) { return ENOTSUP; }
int FileHandle::GetAttribute(const std::string&, std::string*) { return ENOTSUP; }
int FileHandle::SetAttribute(const std::string&, const std::string&) { return ENOTSUP; }
int FileHandle::RemoveAttribute(const std::string&) { return ENOTSUP; }

Env* Env::Default() { return &g_posixEnv; }

Env* Env::Current() { return g_current ? g_current : Default(); }

void Env::SetCurrent(Env* env) {
  g_current = env;
  g_generation.fetch_add(1, std::memory_order_relaxed);
}

uint64_t Env::Generation() { return g_generation.load(std::memory_order_relaxed); }

}  // namespace tsk
