#include "platform/atomic_file.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace tsk {
namespace {

// Long names are shortened in the temporary name so that it stays within the
// file system's name limit (255 bytes) with the dot, tag and suffix added.
constexpr size_t kNameKept = 160;
constexpr int kNameAttempts = 100;
constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path's links
constexpr size_t kWriteChunk = size_t(1) << 24;
constexpr const char* kTag = ".tsk-";

// "dir/" of path ("" for a bare name) and the name after it.
void Split(const std::string& path, std::string* dir, std::string* name) {
  const size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

void CloseQuietly(std::unique_ptr<FileHandle>& file) {
  if (!file) return;
  try {
    file->Close();
  } catch (const CException&) {
  }
  file.reset();
}

std::string RandomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // A name that exists already is simply retried, so a weak seed costs a
  // retry, never a file.
  thread_local std::mt19937_64 rng(Env::Current()->RandomSeed());
  std::string s(6, ' ');
  for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
  return s;
}

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// ".NAME.tsk-XXXXXX": the shape of every temporary name this file makes.
bool IsOurTemporaryName(const std::string& n) {
  const size_t t = std::strlen(kTag);
  if (n.size() < 2 + t + 6 || n[0] != '.') return false;
  const size_t at = n.size() - 6 - t;
  if (n.compare(at, t, kTag) != 0) return false;
  return std::all_of(n.end() - 6, n.end(), IsAlnum);
}

// The temporary name for name in dir: the first one of a writer (suffix
// "000000", so that a writer killed between naming its file and the rename
// leaves a name the next write of the same file finds), else a random one.
std::string TempName(const std::string& dir, std::string name, bool first = false) {
  if (name.size() > kNameKept) name.resize(kNameKept);
  return dir + "." + name + kTag + (first ? std::string("000000") : RandomSuffix());
}

// Removes path when it is provably a temporary file that a writer of ours
// left when it was killed: a name of our shape, a regular file of the
// caller's, no open holding its lock (every writer holds its temporary file
// locked from its creation until it is renamed), and our marker with its
// own name, which only a writer of ours puts there. The file stays locked
// from the check to the removal, so no writer can take it meanwhile. A
// name's shape alone never suffices: the user may have such files.
void RemoveIfStale(Env* env, const std::string& path, const std::string& name) {
  if (!IsOurTemporaryName(name)) return;
  FileStatus st;
  if (env->Lstat(path, &st) != 0 || !S_ISREG(st.mode) || st.uid != env->EffectiveUid()) return;
  int err = 0;
  std::unique_ptr<FileHandle> probe = env->Open(path.c_str(), kOpenReadExclusive, &err);
  if (!probe) return;
  std::string mark;
  if (probe->GetAttribute(kTemporaryMarker, &mark) == 0 && mark == name && env->Remove(path) == 0 && st.links > 1)
    (void)probe->RemoveAttribute(kTemporaryMarker);  // a second name of a file put in place
  CloseQuietly(probe);
}

// Carries every extended attribute of from (the access list included, which
// the system keeps as one) over to to. 0, or kErrAttributesNotKept when one
// cannot be read or set; a file system that keeps none has none to carry.
int CopyAttributes(FileHandle& from, FileHandle& to) {
  std::vector<std::string> names;
  const int err = from.ListAttributes(&names);
  if (err == ENOTSUP) return 0;
  if (err) return kErrAttributesNotKept;
  for (const std::string& name : names) {
    if (name == kTemporaryMarker) continue;
    std::string value, present;
    const int gerr = from.GetAttribute(name, &value);
    if (gerr == ENODATA) continue;  // removed meanwhile
    if (gerr) return kErrAttributesNotKept;
    // One the system gave the new file already (a security label) stays.
    if (to.GetAttribute(name, &present) == 0 && present == value) continue;
    if (to.SetAttribute(name, value) != 0) return kErrAttributesNotKept;
  }
  return 0;
}

// The file path leads to, its links followed. *exists tells whether it is
// there; *st is its status then.
int Resolve(Env* env, const std::string& path, std::string* target, bool* exists, FileStatus* st) {
  std::string cur = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    const int err = env->Lstat(cur, st);
    if (err == ENOENT) {
      // A new file is made only where the caller named it, never where a
      // link points.
      if (hop > 0) return kErrUnsafeLink;
      *target = cur;
      *exists = false;
      return 0;
    }
    if (err) return err;
    if (!S_ISLNK(st->mode)) {
      if (S_ISDIR(st->mode)) return EISDIR;
      if (!S_ISREG(st->mode)) return kErrNotRegularFile;
      *target = cur;
      *exists = true;
      return 0;
    }
    std::string dir, name, link;
    Split(cur, &dir, &name);
    // The kernel's rule for links in sticky world-writable directories:
    // follow only the caller's own, or the directory owner's.
    FileStatus ds;
    if (const int derr = env->Stat(dir.empty() ? "." : dir, &ds)) return derr;
    if ((ds.mode & S_ISVTX) && (ds.mode & S_IWOTH) && st->uid != env->EffectiveUid() && st->uid != ds.uid)
      return kErrUnsafeLink;
    if (const int lerr = env->ReadLink(cur, &link)) return lerr;
    if (link.empty()) return ENOENT;
    cur = link[0] == '/' ? link : dir + link;
  }
  return ELOOP;
}

}  // namespace

std::string ReplaceErrorText(int error) {
  switch (error) {
    case 0: return "no error";
    case kErrNotRegularFile: return "not a regular file (a FIFO, device or socket is never replaced)";
    case kErrUnsafeLink: return "a symbolic link to a missing file, or one in a shared directory that is not to be followed";
    case EBUSY: return "in use by another open";
    case EISDIR: return "is a directory";
    case kErrHardLinked: return "the file has other hard links, which a replacement would part from it";
    case kErrAttributesNotKept: return "its extended attributes or access list could not be carried over";
    case EACCES: return "permission denied (the file or its directory is write-protected)";
    default: return std::strerror(error);
  }
}

std::unique_ptr<FileReplacement> FileReplacement::Begin(const std::string& path, int* error, FileHandle* held) {
  *error = 0;
  Env* env = Env::Current();
  std::unique_ptr<FileReplacement> r(new (std::nothrow) FileReplacement());
  if (!r) {
    *error = ENOMEM;
    return nullptr;
  }
  std::string name;
  Split(path, &r->dir_, &name);
  if (name.empty() || name == "." || name == "..") {
    *error = path.empty() ? ENOENT : EISDIR;
    return nullptr;
  }
  try {
    FileStatus st;
    if ((*error = Resolve(env, path, &r->target_, &r->existed_, &st))) return nullptr;
    Split(r->target_, &r->dir_, &name);

    if (r->existed_) {
      // Write-protected by its mode: what the user protected stays, even
      // where the process could write it anyway.
      if ((st.mode & 0222) == 0) {
        *error = EACCES;
        return nullptr;
      }
      // A file of several names is one file: a new one in its place would
      // leave the other names with the old contents.
      if (st.links > 1) {
        *error = kErrHardLinked;
        return nullptr;
      }
      // Opening for writing (nothing is written through it) asks the file
      // system whether the file could be written in place, and holds it.
      // The caller's own exclusive open of it refuses the lock only.
      FileStatus hs;
      const bool ownHeld =
          held && held->GetStatus(&hs) == 0 && hs.device == st.device && hs.inode == st.inode;
      int err = 0;
      r->old_ = env->Open(r->target_.c_str(), kOpenReadWrite, &err);
      if (!r->old_ && !(ownHeld && err == EWOULDBLOCK)) {
        *error = err == EWOULDBLOCK ? EBUSY : (err ? err : EIO);
        return nullptr;
      }
      r->attributes_ = r->old_ ? r->old_.get() : held;
    }

    int err = 0;
    r->out_ = env->OpenUnnamed(r->dir_, &err);
    if (!r->out_) {
      if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) {
        *error = err ? err : EIO;
        return nullptr;
      }
      RemoveStaleTemporaries(r->dir_);
      for (int attempt = 0; attempt < kNameAttempts && !r->out_; ++attempt) {
        const std::string temp = TempName(r->dir_, name);
        err = 0;
        r->out_ = env->Open(temp.c_str(), kOpenCreateNew, &err);
        if (r->out_) {
          r->tempPath_ = temp;
          r->Mark();
        } else if (err != EEXIST) {
          break;
        }
      }
      if (!r->out_) {
        *error = err ? err : EEXIST;
        return nullptr;
      }
    }

    // Before any byte is written: the new file is never readable by more
    // than the old one. A new destination keeps the mode its temporary file
    // was created with, named or not (0666 less the umask), which is the
    // mode a file created there directly would get.
    if (r->existed_) {
      (void)r->out_->SetOwner(st.uid, st.gid);  // where the process may
      err = r->out_->SetMode(st.mode & 01777);
      if (!err) err = CopyAttributes(*r->attributes_, *r->out_);
    }
    if (err) {
      *error = err;
      r->Discard();
      return nullptr;
    }
  } catch (const CException&) {
    *error = EIO;
    r->Discard();
    return nullptr;
  }
  return r;
}

FileReplacement::~FileReplacement() {
  if (!committed_) Discard();
  CloseQuietly(old_);
}

void FileReplacement::Discard() {
  CloseQuietly(out_);  // an unnamed file goes with its last descriptor
  if (!tempPath_.empty()) {
    Env::Current()->Remove(tempPath_);
    tempPath_.clear();
  }
}

int FileReplacement::Commit() {
  if (!out_) return EBADF;
  int err;
  try {
    err = Place();
  } catch (const CFileException& e) {
    err = e.GetOsError() ? e.GetOsError() : EIO;
  } catch (const CException&) {
    err = EIO;
  }
  if (err) {
    Discard();
    CloseQuietly(old_);
    return err;
  }
  committed_ = true;
  // The entry is flushed as well, so that after a crash the directory names
  // the new file. The new file is in place whatever this gives.
  (void)Env::Current()->SyncDirectory(dir_);
  CloseQuietly(old_);
  return 0;
}

int FileReplacement::Place() {
  Env* env = Env::Current();
  out_->Sync();
  std::string dir, base;
  Split(target_, &dir, &base);
  if (tempPath_.empty()) {
    // The unnamed file gets its name: the destination itself when new (a
    // file that appeared there meanwhile is not replaced), else a temporary
    // one that is renamed over the old file at once.
    if (!existed_) {
      const int err = out_->LinkAs(target_);
      if (err == 0) CloseQuietly(out_);  // flushed and named: in place
      return err;
    }
    // The name is needed only until the rename, two calls later; one that a
    // killed writer left is removed here, once its lock shows it abandoned.
    const std::string first = TempName(dir_, base, true);
    RemoveIfStale(env, first, first.substr(dir_.size()));
    int err = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && err == EEXIST; ++attempt) {
      tempPath_ = attempt == 0 ? first : TempName(dir_, base);
      Mark();
      err = out_->LinkAs(tempPath_);
    }
    if (err) {
      tempPath_.clear();
      return err;
    }
  }
  // The temporary file stays open, and so locked, until its name is gone: a
  // name left by a killed writer is told by its lock that nobody holds. It
  // is flushed already, so what a close could still report has no bearing
  // on the bytes.
  int err;
  bool nameLeft = false;
  if (!existed_) {
    // A link puts the file in place only if nothing is there yet; a file
    // system without hard links falls back to the rename.
    err = env->Link(tempPath_, target_);
    if (err == EPERM || err == ENOTSUP || err == EMLINK) err = env->Rename(tempPath_, target_);
    else if (err == 0) nameLeft = env->Remove(tempPath_) != 0;
  } else {
    err = env->Rename(tempPath_, target_);
  }
  if (err == 0) {
    tempPath_.clear();
    // In place: the marker goes, so that the file carries only its own
    // attributes. A temporary name that could not be removed keeps it: the
    // name stays provably ours, and the clean-up that takes it takes the
    // marker too.
    if (marked_ && !nameLeft) (void)out_->RemoveAttribute(kTemporaryMarker);
    CloseQuietly(out_);
  }
  return err;
}

void FileReplacement::Mark() {
  const std::string name = tempPath_.substr(dir_.size());
  marked_ = out_->SetAttribute(kTemporaryMarker, name) == 0;
}

int ReplaceFileContents(const std::string& path, const void* data, size_t size) {
  int err = 0;
  std::unique_ptr<FileReplacement> r = FileReplacement::Begin(path, &err);
  if (!r) return err;
  const auto* bytes = static_cast<const uint8_t*>(data);
  try {
    for (size_t done = 0; done < size;) {
      const size_t n = std::min(kWriteChunk, size - done);
      r->out().Write(bytes + done, n);
      done += n;
    }
  } catch (const CFileException& e) {
    return e.GetOsError() ? e.GetOsError() : EIO;
  } catch (const CException&) {
    return EIO;
  }
  return r->Commit();
}

void RemoveStaleTemporaries(const std::string& dir) {
  Env* env = Env::Current();
  std::vector<std::string> names;
  try {
    if (env->ListDirectory(dir.empty() ? "." : dir, &names) != 0) return;
    for (const std::string& n : names)
      if (IsOurTemporaryName(n)) RemoveIfStale(env, dir + n, n);
  } catch (...) {
    // Cleaning is a courtesy: a failure leaves the files for the next write.
  }
}

}  // namespace tsk
