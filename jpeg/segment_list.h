// SegmentList: the APP1/APP2 segments of one JPEG image, in file order.
#ifndef TSK_JPEG_SEGMENT_LIST_H
#define TSK_JPEG_SEGMENT_LIST_H

#include <cstddef>
#include <cstdint>
#include <vector>

// An APP1 or APP2 segment: its APP number and the file position of its 0xFF
// marker byte.
struct SEGMENT_INFO {
  int32_t app;
  int64_t pos;
};

// The first kInline segments stand inside the list itself, so the few a
// camera file has cost no allocation; a longer list moves to the heap once.
// As with a vector, adding a segment may move the others: a reference to
// one holds until the next push_back or clear.
class SegmentList {
 public:
  static constexpr size_t kInline = 8;

  SegmentList() = default;
  SegmentList(const SegmentList&) = delete;
  SegmentList& operator=(const SegmentList&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const SEGMENT_INFO& operator[](size_t i) const { return data()[i]; }
  const SEGMENT_INFO* begin() const { return data(); }
  const SEGMENT_INFO* end() const { return data() + size_; }

  void push_back(const SEGMENT_INFO& s) {
    if (heap_.empty() && size_ < kInline) {
      inline_[size_++] = s;
      return;
    }
    if (heap_.empty()) heap_.assign(inline_, inline_ + size_);
    heap_.push_back(s);
    ++size_;
  }
  // Empties the list; heap storage it had stays for the next image.
  void clear() {
    size_ = 0;
    heap_.clear();
  }

 private:
  const SEGMENT_INFO* data() const { return heap_.empty() ? inline_ : heap_.data(); }

  SEGMENT_INFO inline_[kInline];
  std::vector<SEGMENT_INFO> heap_;  // all of them, once there were more than kInline
  size_t size_ = 0;
};

#endif  // TSK_JPEG_SEGMENT_LIST_H
