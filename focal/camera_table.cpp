/*
 * Loads camera records from a profile file and finds the one that fits a make and model. Load
 * first narrows the section names to the usable numbers, then keeps the sections whose values pass
 * its checks, in ascending order. Lookup depends on that order, because it stops at the end of the
 * first run of matching manufacturers. The loaded flag is stored with release order after the
 * records are in place, which lets readers that see it go without a lock.
 */
#include "focal/camera_table.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>

#include "platform/env.h"
#include "platform/exceptions.h"
#include "platform/profile.h"

CCameraTable g_cameraTable;

namespace {

constexpr const char* kHeader = "FactorFor35mm";
constexpr const char* kCameraPrefix = "camera";

// The numbers i < count for which the profile has a section that "Camera%d"
// with i names (names match without regard to case), ascending and once
// each. Every other section number would be read as a missing section, so
// only these need reading, however large the count the file gives.
std::vector<int> CameraSections(const tsk::Profile& profile, int count) {
  std::vector<int> found;
  const size_t prefix = std::char_traits<char>::length(kCameraPrefix);
  for (const std::string& name : profile.SectionNames()) {
    if (name.size() <= prefix) continue;
    bool same = true;
    // Setting bit 0x20 folds 'C' (0x43) to 'c' (0x63), so kCameraPrefix has to stay in lower case.
    for (size_t i = 0; i < prefix && same; ++i)
      same = (name[i] | 0x20) == kCameraPrefix[i];
    if (!same) continue;
    std::string digits = name.substr(prefix);
    // "Camera%d" never prints a leading zero, so "Camera01" is dropped while "Camera0" stays. Ten
    // digits at most also keep stoll within long long.
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) continue;
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    long long n = std::stoll(digits);
    // The comparison is made in long long before the cast, so 9999999999 is rejected rather than
    // narrowed to int.
    if (n < count) found.push_back(static_cast<int>(n));
  }
  // Sorting by number puts Camera2 ahead of Camera10, whatever order the names came in.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// Whether model, less its trailing blanks, is exactly text.
bool WholeModelIs(const CString& model, const CString& text) {
  const std::string& m = model.str();
  size_t n = m.size();
  while (n > 0 && m[n - 1] == ' ') --n;
  return m.compare(0, n, text.str()) == 0 && text.str().size() == n;
}

}  // namespace

BOOL CCameraTable::Load(const char* path) {
  // Marked loaded on every way out, once the records stand.
  struct MarkLoaded {
    std::atomic<BOOL>& flag;
    ~MarkLoaded() { flag.store(1, std::memory_order_release); }
  } mark{m_bLoaded};
  try {
    Clear();
    tsk::Profile profile = tsk::Profile::Read(path ? path : "");
    if (profile.GetInt(kHeader, "Version", 1) != 1) return 0;
    int count = profile.GetInt(kHeader, "TotalItemNo", 0);
    if (count <= 0) return 1;
    for (int i : CameraSections(profile, count)) {
      std::string section = "Camera" + std::to_string(i);
      std::unique_ptr<CAMERA_INFO> info = tsk::NewObject<CAMERA_INFO>();
      char text[260];
      // A missing text leaves the member empty, and the check below then drops the section.
      if (profile.GetString(section.c_str(), "Manufacturer", "", text, sizeof text)) info->manufacturer = text;
      if (profile.GetString(section.c_str(), "Make", "", text, sizeof text)) info->model = text;
      info->conversionFactor = profile.GetInt(section.c_str(), "ConversionFactor", 0);
      info->minFocalLength = profile.GetInt(section.c_str(), "MinFocalLength", 0);
      info->maxFocalLength = profile.GetInt(section.c_str(), "MaxFocalLength", 0);
      info->wholeModel = profile.GetInt(section.c_str(), "WholeModel", 0) == 1;
      if (!info->manufacturer.IsEmpty() && !info->model.IsEmpty() && info->conversionFactor > 0 &&
          info->minFocalLength > 0 && info->maxFocalLength > 0)
        m_records.push_back(std::move(info));
    }
  } catch (const CMemoryException&) {
    // mark is declared outside the try, so this Clear runs before its destructor sets the flag.
    // Readers find an empty table, not a partial one, and LoadOnce does not try again.
    Clear();
    return 0;
  } catch (const std::bad_alloc&) {
    Clear();
    return 0;
  }
  return 1;
}

int CCameraTable::Lookup(const CString& make, const CString& model, CAMERA_INFO& record) const {
  bool matched = false;
  for (size_t i = 0; i < m_records.size(); ++i) {
    const CAMERA_INFO& info = *m_records[i];
    if (make.Find(info.manufacturer) >= 0) {
      matched = true;
      if (info.wholeModel ? WholeModelIs(model, info.model) : model.Find(info.model) >= 0) {
        record.conversionFactor = info.conversionFactor;
        record.minFocalLength = info.minFocalLength;
        record.maxFocalLength = info.maxFocalLength;
        // The index is the position among the kept records, not the section number: if Camera0 was
        // dropped, Camera1 is index 0.
        return static_cast<int>(i);
      }
    } else if (matched) {
      // For records acme, acme, other, acme and the make "acme corp", the search ends at "other"
      // and the last acme is not tried.
      return -1;  // the first manufacturer's run has ended
    }
  }
  return -1;
}

void CCameraTable::Clear() { m_records.clear(); }

void CCameraTable::Adopt(CCameraTable& other) {
  m_records = std::move(other.m_records);
  // A moved-from vector has unspecified contents, so the clear is what guarantees that other ends
  // up empty.
  other.m_records.clear();
  m_bLoaded.store(1, std::memory_order_release);
}
