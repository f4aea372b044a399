// The POSIX Env: files with whole-file exclusive locks and a read buffer.
//
// A file keeps its own logical position and uses pread/pwrite, so a seek is
// free and the library's many small reads of 2 and 4 bytes are served from
// one buffer. The buffer holds bytes exactly as they are in the file: it is
// dropped on every write, so a read never returns stale data.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/env.h"

namespace tsk {
namespace {

constexpr size_t kBufferSize = 16 * 1024;

CFileException ErrnoException(int err) {
  switch (err) {
    case ENOENT: return CFileException(CFileException::fileNotFound, err);
    case EACCES: case EPERM: case EROFS: return CFileException(CFileException::accessDenied, err);
    case ENOSPC: case EDQUOT: return CFileException(CFileException::diskFull, err);
    case EIO: return CFileException(CFileException::hardIO, err);
    default: return CFileException(CFileException::generic, err);
  }
}

class PosixFile final : public FileHandle {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  size_t Read(void* buf, size_t n) override {
    CheckOpen();
    auto* out = static_cast<unsigned char*>(buf);
    size_t done = 0;
    while (done < n) {
      if (pos_ >= bufStart_ && pos_ < bufStart_ + bufLen_) {
        size_t off = static_cast<size_t>(pos_ - bufStart_);
        size_t take = std::min(n - done, bufLen_ - off);
        std::memcpy(out + done, buffer_ + off, take);
        done += take;
        pos_ += take;
        continue;
      }
      size_t want = n - done;
      if (want >= kBufferSize) {  // large reads go straight to the caller's memory
        ssize_t got = PreadAll(out + done, want, pos_);
        done += static_cast<size_t>(got);
        pos_ += static_cast<uint64_t>(got);
        break;
      }
      ssize_t got = PreadAll(buffer_, kBufferSize, pos_);
      bufStart_ = pos_;
      bufLen_ = static_cast<size_t>(got);
      if (got == 0) break;  // end of file
    }
    return done;
  }

  void Write(const void* buf, size_t n) override {
    CheckOpen();
    bufLen_ = 0;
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

  uint64_t Length() override {
    CheckOpen();
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw ErrnoException(errno);
    return static_cast<uint64_t>(st.st_size);
  }

  void Sync() override {
    CheckOpen();
    if (::fsync(fd_) != 0) throw ErrnoException(errno);
  }

  void Close() override {
    CheckOpen();
    int fd = fd_;
    fd_ = -1;
    bufLen_ = 0;
    if (::close(fd) != 0 && errno != EINTR) throw ErrnoException(errno);
  }

 private:
  void CheckOpen() const {
    if (fd_ < 0) throw CFileException(CFileException::generic, EBADF);
  }

  // Reads until n bytes or the end of the file; throws on an error.
  ssize_t PreadAll(unsigned char* dst, size_t n, uint64_t at) {
    if (at > static_cast<uint64_t>(INT64_MAX)) return 0;
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::pread(fd_, dst + got, n - got, static_cast<off_t>(at + got));
      if (r < 0) {
        if (errno == EINTR) continue;
        throw ErrnoException(errno);
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
  }

  int fd_;
  uint64_t pos_ = 0;
  uint64_t bufStart_ = 0;
  size_t bufLen_ = 0;
  unsigned char buffer_[kBufferSize];
};

class PosixEnv final : public Env {
 public:
  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* osError) override {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it has no
    // effect on the regular files that are accepted below.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
      case kOpenRead: flags |= O_RDONLY; break;
      case kOpenReadWrite: flags |= O_RDWR; break;
      case kOpenCreateWrite: flags |= O_WRONLY | O_CREAT; break;
      case kOpenCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    }
    int fd = ::open(path.c_str(), flags, 0666);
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
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      *osError = errno;
      ::close(fd);
      return nullptr;
    }
    if (mode == kOpenCreateWrite && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
      *osError = errno;
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd);
  }

  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }
};

Env* g_current = nullptr;

}  // namespace

void Env::CheckAllocation(size_t) {}

Env* Env::Default() {
  static PosixEnv env;
  return &env;
}

Env* Env::Current() { return g_current ? g_current : Default(); }

void Env::SetCurrent(Env* env) { g_current = env; }

}  // namespace tsk
