// The camera table: per-camera 35 mm conversion factors from the camera data
// file "Camera.dat", a profile file of this form (texts in lower case):
//
//   [FactorFor35mm]
//   Version=1
//   TotalItemNo=2
//   [Camera0]
//   Manufacturer=acme
//   Make=x100
//   ConversionFactor=480
//   MinFocalLength=7
//   MaxFocalLength=21
//
// "Make" holds the model text. ConversionFactor is in hundredths (480 means
// 4.8). A camera is found when the image's lower-cased make contains its
// Manufacturer text and the lower-cased model contains its Make text; only
// the first run of consecutive sections whose Manufacturer the make contains
// is searched, so the sections of one manufacturer must follow each other and
// a more specific model text must come before one it contains.
//
// A section may add WholeModel=1: its Make text must then be the whole model
// (lower-cased, without trailing blanks), not a part of it, so that a camera
// whose name begins another's ("powershot a5", "powershot a520") matches
// only itself.
#ifndef TSK_FOCAL_CAMERA_TABLE_H
#define TSK_FOCAL_CAMERA_TABLE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tessark/types.h"

// One camera section as loaded.
struct CAMERA_INFO {
  CString manufacturer;  // text the image's make must contain
  CString model;         // text the image's model must contain (key "Make")
  int32_t conversionFactor = 0;  // hundredths
  int32_t minFocalLength = 0;    // must be > 0 to load; not used otherwise
  int32_t maxFocalLength = 0;
  bool wholeModel = false;  // WholeModel=1: model must equal the whole model text
};

class CCameraTable {
 public:
  CCameraTable() = default;
  CCameraTable(const CCameraTable&) = delete;
  CCameraTable& operator=(const CCameraTable&) = delete;

  // Replaces the records with the cameras of the file at path and marks the
  // table loaded, whatever the outcome. "Version" (default 1) must be 1,
  // else no camera is loaded and 0 is returned. Sections "Camera0" to
  // "Camera<TotalItemNo - 1>" are read in order; one that is missing, has an
  // empty text or a number not above 0 is skipped. A file that cannot be read
  // (missing, held by another open) loads no camera and gives 1. Running out
  // of memory empties the table and gives 0.
  BOOL Load(const char* path);
  // Finds the camera for a lower-cased make and model (see above). Copies its
  // conversion factor, minimum and maximum into record and returns its index,
  // or returns -1.
  int Lookup(const CString& make, const CString& model, CAMERA_INFO& record) const;
  // Frees the records; the table stays marked as loaded or not.
  void Clear();
  // Takes the records of other (which is left empty) and marks this table
  // loaded: how a table loaded aside is put in place in one step.
  void Adopt(CCameraTable& other);

  // Runs load (which calls Load) unless a load has been attempted; callable
  // from many threads at once: one runs load while the others wait, and
  // each returns with the records complete. After that the table is only
  // read, without a lock.
  template <class LoadFn>
  void LoadOnce(LoadFn load) {
    if (m_bLoaded.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(m_loadMutex);
    if (!m_bLoaded.load(std::memory_order_relaxed)) load();
  }

  BOOL IsLoaded() const { return m_bLoaded.load(std::memory_order_acquire); }
  int GetCount() const { return static_cast<int>(m_records.size()); }
  const CAMERA_INFO& GetAt(int i) const { return *m_records[static_cast<size_t>(i)]; }

  // Tests only: forgets the records and that a load was attempted.
  void ResetForTesting() {
    Clear();
    m_bLoaded.store(0, std::memory_order_release);
  }

 private:
  // Set once Load has finished, whatever its outcome: a reader that sees it
  // sees every record.
  std::atomic<BOOL> m_bLoaded{0};
  std::mutex m_loadMutex;
  std::vector<std::unique_ptr<CAMERA_INFO>> m_records;  // file order
};

// The process-wide table behind tskExifGetE35mmFocalLength: empty from
// static construction, loaded from the private temporary directory's
// Camera.dat on the first query that consults it, freed at unload.
extern CCameraTable g_cameraTable;

#endif  // TSK_FOCAL_CAMERA_TABLE_H
