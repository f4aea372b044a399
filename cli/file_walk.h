// The files a batch command works on: the paths given, with directories
// replaced by the JPEG files they hold.
#ifndef TESSARK_CLI_FILE_WALK_H
#define TESSARK_CLI_FILE_WALK_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"

namespace tessark_cli {

enum class Content { kJpeg, kNotJpeg, kUnreadable };

// Looks at the first bytes: a JPEG file starts with FF D8 FF (the
// start-of-image marker and the first byte of the next marker).
Content JpegContent(const std::string& path);

// The same judgement on the first bytes of a file (at most
// kContentHeadSize of them are looked at).
inline constexpr size_t kContentHeadSize = 32;
Content ContentOf(const unsigned char* head, size_t n);

// The container (TSK_CONTAINER_, tessark/extra.h) the first bytes of a file
// show, 0 for none: a JPEG as ContentOf tells it, a TIFF or TIFF-based raw
// file, PNG, WebP, or an ISO media file of a HEIF or AVIF brand (among those
// of its first 32 bytes). The library tells it again when it opens the file.
int ContainerOf(const unsigned char* head, size_t n);
// The same for the file at path (0 also when it cannot be read).
int FileContainer(const std::string& path);
// The first bytes of the file at path (at most kContentHeadSize) into head;
// their count, or -1 when the file cannot be read.
long FileHead(const std::string& path, unsigned char (&head)[kContentHeadSize]);
// "jpeg", "heif", "tiff", "png", "webp"; null for any other value.
const char* ContainerName(int container);

struct WalkItem {
  std::string path;
  // Found in a directory rather than named: a file that turns out not to be
  // a JPEG file is passed over in silence.
  bool fromDirectory = false;
  // Found in a directory and taken for its name (an extension asked for, or
  // one of WalkOptions::accounted): it is accounted for whatever it holds,
  // so a file that is no image is reported rather than passed over.
  bool chosenByName = false;
  // Set when the path cannot be worked on at all (a directory that cannot
  // be read, a path that is neither a file nor a directory).
  std::optional<Failure> failure;
};

// What a walk takes from directories.
struct WalkOptions {
  bool recursive = false;
  // File name extensions to take, lower case without the dot ("jpg");
  // compared without regard to case. Empty: every regular file is a
  // candidate, to be judged by its content by the caller.
  std::vector<std::string> extensions;
  // Without extensions: the names whose files are accounted for (a file
  // named so that is empty, cut short or no image is reported); every other
  // file that is no image is passed over in silence.
  std::vector<std::string> accounted;
};

// The file name extensions of the images the library reads (JPEG, HEIF,
// TIFF and the raw files built on it, PNG, WebP), lower case without the
// dot; the JPEG ones first, kJpegExtensionCount of them.
extern const std::vector<std::string> kImageExtensions;
inline constexpr size_t kJpegExtensionCount = 5;
// The JPEG ones alone.
std::vector<std::string> JpegExtensions();

// Whether name ends in "." and one of the extensions (any case).
bool HasExtension(const std::string& name, const std::vector<std::string>& extensions);

// Yields, in order: each given file as it is (whatever its content, so that
// its own failure is reported), and for each given directory the regular
// files in it (those with the extensions asked for, when some are): the
// caller opens each once and passes over those that are no JPEG files
// (fromDirectory). With recursive set, subdirectories
// are walked too; symbolic links to directories are not followed, so a walk
// always ends. Names are sorted byte by byte within each directory and a
// subdirectory is walked at its place in that order, so the order is stable
// from run to run. Only the names of the directories on the current path
// are held, never the whole tree.
class FileWalk {
 public:
  FileWalk(std::vector<std::string> inputs, WalkOptions options);
  // The next item; false at the end.
  bool Next(WalkItem& item);

 private:
  struct Entry {
    std::string name;
    unsigned char type;  // the listing's DT_ type; DT_UNKNOWN when it does not say
  };
  struct Dir {
    std::string path;
    std::vector<Entry> entries;
    size_t next = 0;
  };
  bool EnterDirectory(const std::string& path, WalkItem& failed);

  std::vector<std::string> inputs_;
  size_t nextInput_ = 0;
  WalkOptions options_;
  std::vector<Dir> stack_;
};

// Whether a failure to open item is to be passed over in silence: item was
// found in a directory, not chosen by its name, and is no JPEG file; or it
// is gone since it was listed (error is OpenFailure's result).
bool PassOver(const WalkItem& item, const std::optional<Failure>& error);

// Number of items a FileWalk over the same inputs yields (a walk of its
// own: nothing is kept).
size_t CountItems(const std::vector<std::string>& inputs, const WalkOptions& options);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_FILE_WALK_H
