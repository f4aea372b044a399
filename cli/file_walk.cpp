#include "file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <filesystem>
#include <system_error>

#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace fs = std::filesystem;

namespace tessark_cli {
namespace {

std::string Join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

Failure FileFailure(const std::string& message) { return Failure{TSK_ERR_FILE_IO, message}; }

}  // namespace

namespace {

// The first bytes of the file at path into head; -1 when it cannot be read.
ssize_t ReadHead(const std::string& path, unsigned char (&head)[kContentHeadSize]) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n;
}

bool Starts(const unsigned char* head, size_t n, std::string_view sig) {
  return n >= sig.size() && std::memcmp(head, sig.data(), sig.size()) == 0;
}

bool IsImageBrand(const unsigned char* b) {
  static constexpr std::string_view kBrands[] = {"mif1", "mif2", "msf1", "miaf", "heic", "heix", "heim", "heis",
                                                 "hevc", "hevx", "hevm", "hevs", "avif", "avis", "avio"};
  for (std::string_view brand : kBrands)
    if (std::memcmp(b, brand.data(), 4) == 0) return true;
  return false;
}

}  // namespace

Content JpegContent(const std::string& path) {
  unsigned char head[kContentHeadSize];
  const ssize_t n = ReadHead(path, head);
  if (n < 0) return Content::kUnreadable;
  return ContentOf(head, static_cast<size_t>(n));
}

Content ContentOf(const unsigned char* head, size_t n) {
  return n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF ? Content::kJpeg : Content::kNotJpeg;
}

int ContainerOf(const unsigned char* head, size_t n) {
  using namespace std::string_view_literals;
  if (ContentOf(head, n) == Content::kJpeg) return TSK_CONTAINER_JPEG;
  for (std::string_view sig : {"II*\0"sv, "MM\0*"sv, "IIRO"sv, "MMOR"sv, "IIRS"sv, "IIU\0"sv, "II+\0"sv, "MM\0+"sv})
    if (Starts(head, n, sig)) return TSK_CONTAINER_TIFF;
  if (Starts(head, n, "\x89PNG\r\n\x1A\n"sv)) return TSK_CONTAINER_PNG;
  if (Starts(head, n, "RIFF"sv) && n >= 12 && std::memcmp(head + 8, "WEBP", 4) == 0) return TSK_CONTAINER_WEBP;
  if (n >= 12 && std::memcmp(head + 4, "ftyp", 4) == 0) {
    // The major brand, then (past the minor version) the compatible ones,
    // as far as the box and the bytes given go.
    const size_t box = static_cast<size_t>(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
    for (size_t i = 8; i + 4 <= n && i + 4 <= box; i += 4)
      if (i != 12 && IsImageBrand(head + i)) return TSK_CONTAINER_HEIF;
  }
  return 0;
}

long FileHead(const std::string& path, unsigned char (&head)[kContentHeadSize]) { return ReadHead(path, head); }

int FileContainer(const std::string& path) {
  unsigned char head[kContentHeadSize];
  const ssize_t n = ReadHead(path, head);
  return n < 0 ? 0 : ContainerOf(head, static_cast<size_t>(n));
}

const char* ContainerName(int container) {
  switch (container) {
    case TSK_CONTAINER_JPEG: return "jpeg";
    case TSK_CONTAINER_HEIF: return "heif";
    case TSK_CONTAINER_TIFF: return "tiff";
    case TSK_CONTAINER_PNG: return "png";
    case TSK_CONTAINER_WEBP: return "webp";
  }
  return nullptr;
}

const std::vector<std::string> kImageExtensions = {
    "jpg", "jpeg", "jpe", "jfif", "jif",                                                  // JPEG
    "heic", "heif", "hif", "avif",                                                        // HEIF
    "tif", "tiff", "dng", "nef", "nrw", "cr2", "arw", "srf", "sr2", "pef", "orf", "rw2",  // TIFF, raw
    "srw", "3fr", "erf", "mef", "mos", "dcr", "kdc", "iiq",                               //
    "png", "webp",
};

std::vector<std::string> JpegExtensions() {
  return {kImageExtensions.begin(), kImageExtensions.begin() + kJpegExtensionCount};
}

bool HasExtension(const std::string& name, const std::vector<std::string>& extensions) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

FileWalk::FileWalk(std::vector<std::string> inputs, WalkOptions options)
    : inputs_(std::move(inputs)), options_(std::move(options)) {}

bool FileWalk::EnterDirectory(const std::string& path, WalkItem& failed) {
  Dir dir;
  dir.path = path;
  int error = 0;
  if (DIR* d = ::opendir(path.c_str())) {
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(d);
      if (!e) {
        error = errno;
        break;
      }
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      dir.entries.push_back(Entry{name, e->d_type});
    }
    ::closedir(d);
  } else {
    error = errno;
  }
  std::sort(dir.entries.begin(), dir.entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  stack_.push_back(std::move(dir));
  if (error == 0) return true;
  // What was listed before the error is still walked.
  failed.path = path;
  failed.failure = FileFailure("cannot read the directory: " + std::generic_category().message(error));
  return false;
}

namespace {

// The type of a listed entry when the listing did not say: from lstat, like
// the listing's own (a link is a link). DT_UNKNOWN when it is gone.
unsigned char OwnType(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return DT_UNKNOWN;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  if (S_ISREG(st.st_mode)) return DT_REG;
  if (S_ISLNK(st.st_mode)) return DT_LNK;
  return DT_FIFO;  // some other special file: never taken
}

bool LinksToRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool FileWalk::Next(WalkItem& item) {
  item.path.clear();
  item.failure.reset();
  item.fromDirectory = false;
  item.chosenByName = false;
  for (;;) {
    if (!stack_.empty()) {
      Dir& top = stack_.back();
      if (top.next == top.entries.size()) {
        stack_.pop_back();
        continue;
      }
      const Entry& entry = top.entries[top.next++];
      std::string path = Join(top.path, entry.name);
      // The listing's type saves a stat of every file; only file systems
      // that do not keep types in their directories need one.
      const unsigned char type = entry.type != DT_UNKNOWN ? entry.type : OwnType(path);
      if (type == DT_DIR) {
        if (options_.recursive && !EnterDirectory(path, item)) return true;
        continue;
      }
      if (type != DT_REG && type != DT_LNK) continue;  // gone, or a special file
      if (!options_.extensions.empty() && !HasExtension(entry.name, options_.extensions)) continue;
      if (type == DT_LNK && !LinksToRegularFile(path)) continue;
      item.chosenByName =
          !options_.extensions.empty() || HasExtension(entry.name, options_.accounted);
      item.path = std::move(path);
      item.fromDirectory = true;
      return true;
    }
    if (nextInput_ == inputs_.size()) return false;
    const std::string& input = inputs_[nextInput_++];
    std::error_code ec;
    fs::file_status st = fs::status(input, ec);
    if (!ec && fs::is_directory(st)) {
      if (!EnterDirectory(input, item)) return true;
      continue;
    }
    item.path = input;
    // A missing path goes to the caller as it is, to fail the way any
    // unopenable file does, and so does a stream (a pipe, a terminal), which
    // the caller reads as the user asked; a block device or other special
    // file is refused.
    if (!ec && fs::exists(st) && !fs::is_regular_file(st) && !fs::is_fifo(st) && !fs::is_character_file(st) &&
        !fs::is_socket(st))
      item.failure = FileFailure("not a regular file");
    return true;
  }
}

bool PassOver(const WalkItem& item, const std::optional<Failure>& error) {
  // A file that went between the listing and the open is no longer there
  // to be reported.
  return item.fromDirectory && error &&
         ((error->code == TSK_ERR_NOT_JPEG && !item.chosenByName) || error->osError == ENOENT);
}

size_t CountItems(const std::vector<std::string>& inputs, const WalkOptions& options) {
  FileWalk walk(inputs, options);
  WalkItem item;
  size_t n = 0;
  while (walk.Next(item)) ++n;
  return n;
}

}  // namespace tessark_cli
