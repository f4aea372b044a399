// The profile (INI) reader and writer over arbitrary text: parsing, reads of
// strings and integers, in-memory sets, and the file-level round trips that
// the library makes with the user's profile (the 35 mm factor) and the
// camera data file.
//
// Checks the promises a host relies on: a value that was set reads back as
// set, in memory and from the file, and a set changes no line but its own.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "focal/camera_table.h"
#include "fuzz/scratch.h"
#include "platform/profile.h"
#include "tessark/tessark.h"

namespace {

using tsk::Profile;
using tsk::fuzz::Check;

// Reads key in section of p as a string.
std::string Get(const Profile& p, const char* section, const char* key) {
  char out[300];
  p.GetString(section, key, "<none>", out, sizeof out);
  return out;
}

// Sets section/key to value in a copy of p; when accepted, the value must
// read back, also after the text is parsed again, and the text outside the
// changed entry must stay.
void SetAndReadBack(const Profile& p, const std::string& section, const char* key, const char* value) {
  Profile q = p;
  if (!q.Set(section.c_str(), key, value)) return;
  Check(Get(q, section.c_str(), key) == value, "a value that was set does not read back");
  Check(Get(Profile::Parse(q.Text()), section.c_str(), key) == value, "a set value does not survive a reparse");
  // A set replaces one value or adds lines: between the common start and
  // the common end of the old and the new text, the old text holds no line
  // break.
  const std::string& before = p.Text();
  const std::string& after = q.Text();
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  // What the set replaced lies within one line: the old value.
  const std::string replaced = before.substr(head, before.size() - head - tail);
  Check(replaced.find('\n') == std::string::npos, "a set removed a line break of another line");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tsk::fuzz::ScratchDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Profile p = Profile::Parse(text);
  Check(p.Text() == text, "parsing changed the text");

  std::vector<std::string> sections = p.SectionNames();
  if (sections.size() > 4) sections.resize(4);
  sections.push_back("Tessark");
  for (const std::string& s : sections) {
    for (const char* key : {"E35mmConvertFactor", "Make", "Version", ""}) {
      Get(p, s.c_str(), key);
      p.GetInt(s.c_str(), key, 7);
      char tiny[1];
      p.GetString(s.c_str(), key, "x", tiny, sizeof tiny);
      Check(tiny[0] == '\0', "a one-byte buffer holds more than the terminator");
    }
    SetAndReadBack(p, s, "E35mmConvertFactor", "4.80");
    SetAndReadBack(p, s, "Make", "x100");
  }

  // The profile file of the 35 mm factor: whatever it held, a factor that
  // was set reads back.
  static const std::string profile = std::string(getenv("XDG_CONFIG_HOME")) + "/varneo32.ini";
  tsk::fuzz::WriteBytes(profile, data, size);
  tskGetE35mmConvertFactor();
  tskSetE35mmConvertFactor(4.8);
  Check(tskGetE35mmConvertFactor() == 4.8, "a factor that was set does not read back from the profile");

  // The camera data file.
  static const std::string cameras = tsk::fuzz::ScratchFile("Camera.dat");
  tsk::fuzz::WriteBytes(cameras, data, size);
  CCameraTable table;
  table.Load(cameras.c_str());
  CAMERA_INFO record;
  for (int i = 0; i < table.GetCount(); ++i) {
    const CAMERA_INFO& info = table.GetAt(i);
    Check(!info.manufacturer.IsEmpty() && !info.model.IsEmpty() && info.conversionFactor > 0 &&
              info.minFocalLength > 0 && info.maxFocalLength > 0,
          "an invalid camera section was loaded");
    table.Lookup(info.manufacturer, info.model, record);
  }
  table.Lookup("acme optical", "acme x100", record);
  return 0;
}
