// The Python module's native part, `tessark._tessark`: thin bindings of the
// library's public exports. Every call that reaches the library releases the
// GIL, so a thread pool reads files in parallel; the library allows one
// handle per thread at a time, which the Image object guarantees by holding
// a mutex around each of its calls.
//
// Failures raise tessark._tessark.NativeError(code, message, errno) carrying
// the error service's report; the Python package turns them into
// tessark.Error. Expected absences come back as None.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "file_walk.h"
#include "info_json.h"
#include "info_record.h"
#include "open_failure.h"
#include "record_dict.h"
#include "tessark/extra.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace py = pybind11;

namespace {

using Fraction = std::pair<long long, long long>;

// The error service's record of this thread, as (code, message).
struct Report {
  int code = 0;
  std::string message;
  int os_error = 0;  // errno that went with the report, 0 when none
};

std::optional<Report> TakeReport() {
  NESK_ERR_INFO info;
  if (!NeskGetLastErrInfo(&info)) return std::nullopt;
  Report r;
  r.code = info.code;
  if (info.hasMessage) r.message.assign(info.message, strnlen(info.message, sizeof info.message));
  // Every error says what it is: a report without a message of its own
  // takes the words of its code.
  if (r.message.empty()) r.message = tessark_cli::ErrorWords(r.code);
  r.os_error = NeskGetLastOsError();
  NeskClearErrInfo();
  return r;
}

py::object g_native_error;

[[noreturn]] void Raise(const Report& r) {
  PyErr_SetObject(g_native_error.ptr(), py::make_tuple(r.code, r.message, r.os_error).ptr());
  throw py::error_already_set();
}

// After a library call that returned 0: raise when it was a fault.
void RaiseIfReported() {
  if (std::optional<Report> r = TakeReport()) Raise(*r);
}

// A path for the library's C entries, which end it at its first NUL: a
// path with a NUL inside names another file, so it is refused.
const char* CPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw py::value_error("embedded null byte in path");
  return path.c_str();
}

// The bytes of an image fetched by a Python callable fetch(offset, size)
// that returns bytes (fewer only at the end), for a handle opened over
// callbacks (tskExifOpenImageReader). The handle's context is a
// shared_ptr of its own, dropped by release; the caller keeps another to
// learn what happened. Every callback takes the GIL: the library calls them
// from inside a call made without it.
struct PyReader {
  py::object fetch;
  unsigned long long length = 0;
  unsigned char head[tessark_cli::kContentHeadSize] = {};
  size_t headLen = 0;
  unsigned long long fetched = 0;  // bytes handed to the library
  unsigned long long requests = 0;
  py::object error;  // the exception a fetch raised, None when none did

  static int Read(void* ctx, unsigned long long offset, void* buffer, size_t size, size_t* got) {
    PyReader& r = **static_cast<std::shared_ptr<PyReader>*>(ctx);
    py::gil_scoped_acquire gil;
    *got = 0;
    try {
      py::object data = r.fetch(offset, size);
      Py_buffer view;
      if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
      const size_t n = static_cast<size_t>(view.len) < size ? static_cast<size_t>(view.len) : size;
      std::memcpy(buffer, view.buf, n);
      PyBuffer_Release(&view);
      if (offset < sizeof r.head) {
        const size_t keep = std::min(sizeof r.head - static_cast<size_t>(offset), n);
        std::memcpy(r.head + offset, buffer, keep);
        r.headLen = std::max(r.headLen, static_cast<size_t>(offset) + keep);
      }
      r.fetched += n;
      ++r.requests;
      *got = n;
      return 1;
    } catch (py::error_already_set& e) {
      r.error = e.value();
      return 0;
    }
  }
  static int Length(void* ctx, unsigned long long* length) {
    *length = (*static_cast<std::shared_ptr<PyReader>*>(ctx))->length;
    return 1;
  }
  static void Release(void* ctx) {
    py::gil_scoped_acquire gil;
    delete static_cast<std::shared_ptr<PyReader>*>(ctx);
  }
  // Opens a handle over reader (call without the GIL).
  static int Open(const std::shared_ptr<PyReader>& reader, void** handle) {
    TSK_READER callbacks{Read, Length, Release, nullptr};
    {
      py::gil_scoped_acquire gil;
      callbacks.context = new std::shared_ptr<PyReader>(reader);
    }
    return tskExifOpenImageReader(&callbacks, 1, handle);
  }
  // Raises the fetch's exception, if one was raised.
  void RaiseIfFailed() {
    if (error.is_none()) return;
    py::object e = std::move(error);
    error = py::none();
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
    throw py::error_already_set();
  }
};

std::shared_ptr<PyReader> NewReader(py::object fetch, unsigned long long length) {
  auto r = std::make_shared<PyReader>();
  r->fetch = std::move(fetch);
  r->length = length;
  r->error = py::none();
  return r;
}

class Image {
 public:
  // Opens and loads path, an image of any container the library reads. An
  // image without Exif data opens with exif() false and every query None.
  explicit Image(const std::string& path) : path_(path) {
    CPath(path);
    int ok;
    {
      py::gil_scoped_release release;
      NeskClearErrInfo();
      ok = tskExifOpenImage(CPath(path), 1, &handle_);
    }
    if (ok && !tskExifGetContainer(handle_, &container_)) container_ = TSK_CONTAINER_JPEG;
    if (!ok) {
      handle_ = nullptr;
      // The host's words for the failure, with the OS's reason.
      if (std::optional<tessark_cli::Failure> f = tessark_cli::ImageOpenFailure(path, &container_))
        Raise(Report{f->code, f->message, f->osError});
    }
  }
  // Opens the bytes of an image; the Image keeps them (a Python bytes
  // object, immutable) alive for as long as the handle is open.
  explicit Image(py::bytes data) : path_(), data_(std::move(data)) {
    std::string_view v = data_;
    int ok;
    {
      py::gil_scoped_release release;
      NeskClearErrInfo();
      ok = tskExifOpenImageMemory(v.data(), v.size(), 1, &handle_);
    }
    if (ok && !tskExifGetContainer(handle_, &container_)) container_ = TSK_CONTAINER_JPEG;
    if (!ok) {
      handle_ = nullptr;
      if (std::optional<tessark_cli::Failure> f = tessark_cli::ImageOpenFailure(v.data(), v.size(), &container_))
        Raise(Report{f->code, f->message, f->osError});
    }
  }
  // Opens the image that fetch(offset, size) reads, of length bytes.
  Image(py::object fetch, unsigned long long length) : reader_(NewReader(std::move(fetch), length)) {
    int ok;
    {
      py::gil_scoped_release release;
      NeskClearErrInfo();
      ok = PyReader::Open(reader_, &handle_);
    }
    if (ok && !tskExifGetContainer(handle_, &container_)) container_ = TSK_CONTAINER_JPEG;
    if (!ok) {
      handle_ = nullptr;
      std::optional<tessark_cli::Failure> f = tessark_cli::ImageOpenFailure(reader_->head, reader_->headLen, &container_);
      reader_->RaiseIfFailed();
      if (f) Raise(Report{f->code, f->message, f->osError});
    }
  }
  ~Image() { Close(); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  void Close() {
    std::lock_guard<std::mutex> lock(mu_);
    if (handle_) tskExifGetDataEnd(handle_);
    handle_ = nullptr;
  }
  bool exif() {
    std::lock_guard<std::mutex> lock(mu_);
    return handle_ != nullptr;
  }
  // "jpeg", "heif", "tiff", "png" or "webp": what the image's Exif block was
  // found in (for an image without one, what the file is); told once at
  // the open, so it stays after close(), and asks nothing of the handle.
  std::string container() const {
    const int c = container_;
    const char* name = tessark_cli::ContainerName(c);
    return name ? name : "";
  }
  const std::string& path() const { return path_; }

  // Runs query(handle) without the GIL, one call at a time on this image.
  // Returns its result, or nullopt when the image is closed or not Exif;
  // raises when the library reported a fault.
  template <class F>
  auto Ask(F query) -> std::optional<decltype(query(nullptr))> {
    using R = decltype(query(nullptr));
    std::optional<R> result;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(mu_);
      if (!handle_) return std::nullopt;
      NeskClearErrInfo();
      result = query(handle_);
    }
    if (reader_) reader_->RaiseIfFailed();
    if (!result) RaiseIfReported();
    return result;
  }

 private:
  std::string path_;
  py::bytes data_;  // the image's bytes, for a handle opened on memory
  std::shared_ptr<PyReader> reader_;  // what fetches the bytes of a handle over callbacks
  void* handle_ = nullptr;
  int container_ = 0;  // TSK_CONTAINER_ of the image, told at the open
  std::mutex mu_;
};

template <class T>
std::optional<T> Flatten(std::optional<std::optional<T>> v) {
  return v ? *v : std::nullopt;
}

// A rational field as its typed query reads it, signed where the stored
// type is (tessark_cli::FieldRational).
std::optional<Fraction> TypedRational(Image& img, unsigned tag, int (*query)(void*, unsigned int&, unsigned int&)) {
  return Flatten(img.Ask([&](void* h) -> std::optional<Fraction> {
    std::optional<tessark_cli::Rational> r = tessark_cli::FieldRational(h, tag, query);
    if (!r) return std::nullopt;
    return Fraction{r->num, r->den};
  }));
}

py::object Text(Image& img, int (*query)(void*, CString&)) {
  std::optional<std::string> text = Flatten(img.Ask([&](void* h) -> std::optional<std::string> {
    CString s;
    if (!query(h, s)) return std::nullopt;
    return s.str();
  }));
  return text ? py::object(tessark_python::TextObject(*text)) : py::object(py::none());
}

// The bytes that read(handle, buffer, size, length) gives, or None when
// absent: the length asked first, then the bytes copied.
using BytesQuery = int (*)(void*, void*, size_t, size_t*);
py::object Bytes(Image& img, BytesQuery read) {
  std::optional<std::string> out = Flatten(img.Ask([&](void* h) -> std::optional<std::string> {
    size_t n = 0;
    if (!read(h, nullptr, 0, &n)) return std::nullopt;
    std::string bytes(n, '\0');
    if (n && !read(h, bytes.data(), n, &n)) return std::nullopt;
    return bytes;
  }));
  return out ? py::object(py::bytes(*out)) : py::object(py::none());
}

// Calls a path-taking export without the GIL; raises on a reported fault,
// returns the export's result otherwise.
template <class F>
int PathCall(F call) {
  int r;
  {
    py::gil_scoped_release release;
    NeskClearErrInfo();
    r = call();
  }
  if (r == 0) RaiseIfReported();
  return r;
}


// One tag's value, read without the GIL into plain C++ values.
struct TagValue {
  unsigned type = 0, count = 0;
  std::vector<long long> integers;           // integer types
  std::vector<Fraction> rationals;           // RATIONAL, SRATIONAL
  std::vector<double> reals;                 // FLOAT, DOUBLE
  std::string bytes;                         // ASCII (up to its zero), UNDEFINED, other types
};

int DirectoryNumber(const std::string& name) {
  static const char* const kNames[] = {"ifd0", "ifd1", "exif", "gps", "interop"};
  for (int i = 0; i < 5; ++i)
    if (name == kNames[i]) return i;
  throw py::value_error("directory must be one of ifd0, ifd1, exif, gps, interop");
}

// Reads every value of the tag; nullopt when it is absent (or a value of
// it could not be read, which the caller's report check turns into a raise).
std::optional<TagValue> ReadTag(void* h, int dir, unsigned tag) {
  TagValue v;
  if (!tskExifGetTagInfo(h, dir, tag, &v.type, &v.count)) return std::nullopt;
  switch (v.type) {
    case TSK_TYPE_BYTE: case TSK_TYPE_SHORT: case TSK_TYPE_LONG:
    case TSK_TYPE_SBYTE: case TSK_TYPE_SSHORT: case TSK_TYPE_SLONG:
      for (unsigned i = 0; i < v.count; ++i) {
        long long x = 0;
        if (!tskExifGetTagInteger(h, dir, tag, i, &x)) return std::nullopt;
        v.integers.push_back(x);
      }
      return v;
    case TSK_TYPE_RATIONAL: case TSK_TYPE_SRATIONAL:
      for (unsigned i = 0; i < v.count; ++i) {
        long long n = 0, d = 0;
        if (!tskExifGetTagRational(h, dir, tag, i, &n, &d)) return std::nullopt;
        v.rationals.push_back({n, d});
      }
      return v;
    case TSK_TYPE_FLOAT: case TSK_TYPE_DOUBLE:
      for (unsigned i = 0; i < v.count; ++i) {
        double x = 0;
        if (!tskExifGetTagNumber(h, dir, tag, i, &x)) return std::nullopt;
        v.reals.push_back(x);
      }
      return v;
    case TSK_TYPE_ASCII: {
      size_t n = 0;
      if (!tskExifGetTagText(h, dir, tag, nullptr, 0, &n)) return std::nullopt;
      std::string s(n + 1, '\0');
      if (!tskExifGetTagText(h, dir, tag, s.data(), s.size(), &n)) return std::nullopt;
      s.resize(n);
      v.bytes = std::move(s);
      return v;
    }
    default: {
      size_t n = 0;
      if (!tskExifGetTagBytes(h, dir, tag, nullptr, 0, &n)) return std::nullopt;
      std::string s(n, '\0');
      if (n && !tskExifGetTagBytes(h, dir, tag, s.data(), s.size(), &n)) return std::nullopt;
      s.resize(n);
      v.bytes = std::move(s);
      return v;
    }
  }
}

// A single value as itself, several as a tuple; texts as str (bytes that
// are not UTF-8 kept through surrogate escapes), UNDEFINED as bytes.
py::object TagObject(const TagValue& v) {
  auto pack = [&](auto& values, auto convert) -> py::object {
    if (values.size() == 1) return convert(values[0]);
    py::tuple t(values.size());
    for (size_t i = 0; i < values.size(); ++i) t[i] = convert(values[i]);
    return t;
  };
  py::object fraction = py::module_::import("fractions").attr("Fraction");
  if (!v.integers.empty()) return pack(v.integers, [](long long x) { return py::object(py::int_(x)); });
  if (!v.rationals.empty())
    return pack(v.rationals, [&](const Fraction& f) {
      return f.second == 0 ? py::object(py::none()) : fraction(f.first, f.second);
    });
  if (!v.reals.empty()) return pack(v.reals, [](double x) { return py::object(py::float_(x)); });
  if (v.type == TSK_TYPE_ASCII) {
    PyObject* s = PyUnicode_DecodeUTF8(v.bytes.data(), v.bytes.size(), "surrogateescape");
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(s);
  }
  return py::bytes(v.bytes);
}

// For a JPEG without Exif data, the failure the host gives when its marker
// segments or image data are cut short, judged on the ranges a file's check
// reads. Call without the GIL.
std::optional<tessark_cli::Failure> CutShortJpeg(const std::shared_ptr<PyReader>& reader) {
  TSK_READER callbacks{PyReader::Read, PyReader::Length, PyReader::Release, nullptr};
  {
    py::gil_scoped_acquire gil;
    callbacks.context = new std::shared_ptr<PyReader>(reader);
  }
  tessark_cli::ClearError();
  int complete = 1;
  if (tskExifGetReaderDataComplete(&callbacks, &complete)) {
    if (complete) return std::nullopt;
    return tessark_cli::Failure{TSK_ERR_FILE_IO, "truncated JPEG data (cut short before any Exif data)"};
  }
  std::optional<tessark_cli::Failure> f = tessark_cli::ReportedFailure();
  if (f) tessark_cli::ExplainReadFailure(*f);
  return f;
}

// The host's record of the image reader fetches, named name (call without
// the GIL).
tessark_cli::InfoRecord ReadInfoOverReader(const std::shared_ptr<PyReader>& reader, const std::string& name) {
  tessark_cli::InfoRecord r;
  r.file = name;
  tessark_cli::ClearError();
  void* h = nullptr;
  if (!PyReader::Open(reader, &h)) {
    r.error = tessark_cli::ImageOpenFailure(reader->head, reader->headLen, &r.container);
    if (!r.error && r.container == TSK_CONTAINER_JPEG) r.error = CutShortJpeg(reader);
    return r;
  }
  tessark_cli::ReadInfoFromHandle(h, r);
  tskExifGetDataEnd(h);
  return r;
}

// The record as the dict of its JSON line, or as the line's own text
// (without its newline) when asked for: the text a catalogue writes is then
// the host's, byte for byte.
py::object RecordObject(const tessark_cli::InfoRecord& r, bool line) {
  if (!line) return tessark_python::RecordDict(r);
  std::string text = tessark_cli::JsonLine(r);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return py::str(text);
}

}  // namespace

PYBIND11_MODULE(_tessark, m) {
  m.doc() = "Native bindings of the tessark library (use the tessark package).";
  g_native_error = py::reinterpret_borrow<py::object>(
      PyErr_NewException("tessark._tessark.NativeError", PyExc_Exception, nullptr));
  m.attr("NativeError") = g_native_error;
  m.attr("__version__") = TESSARK_VERSION;

  py::class_<Image>(m, "Image")
      .def(py::init<const std::string&>(), py::arg("path"))
      .def(py::init<py::object, unsigned long long>(), py::arg("fetch"), py::arg("length"))
      .def_static("from_bytes", [](py::bytes data) { return std::make_unique<Image>(std::move(data)); })
      .def("close", &Image::Close, py::call_guard<py::gil_scoped_release>())
      .def_property_readonly("exif", &Image::exif)
      .def_property_readonly("container", &Image::container)
      .def_property_readonly("path", &Image::path)
      .def("make", [](Image& i) { return Text(i, tskExifGetManufacturerName); })
      .def("model", [](Image& i) { return Text(i, tskExifGetInputEquipmentModelName); })
      .def("date_taken",
           [](Image& i) {
             // The local calendar fields: the clock the camera wrote, also in
             // an hour a change to daylight saving skips.
             return Flatten(i.Ask([](void* h) -> std::optional<std::array<int, 6>> {
               struct tm f;
               if (!tskExifGetPictureTakenFields(h, &f)) return std::nullopt;
               return std::array<int, 6>{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec};
             }));
           })
      .def("flash_fired",
           [](Image& i) {
             return Flatten(i.Ask([](void* h) -> std::optional<bool> {
               int on = 0;
               if (!tskExifIsFlashOn(h, on)) return std::nullopt;
               return on != 0;
             }));
           })
      .def("aperture", [](Image& i) { return TypedRational(i, 37378, tskExifGetAperture); })
      .def("shutter_speed", [](Image& i) { return TypedRational(i, 37377, tskExifGetShutterSpeed); })
      .def("f_number", [](Image& i) { return TypedRational(i, 33437, tskExifGetFNumber); })
      .def("focal_length", [](Image& i) { return TypedRational(i, 37386, tskExifGetFocalLength); })
      .def("exposure_time",
           [](Image& i) {
             return Flatten(i.Ask([](void* h) -> std::optional<Fraction> {
               long num = 0, den = 0;
               if (!tskExifGetExposureTime(h, num, den)) return std::nullopt;
               return Fraction{num, den};
             }));
           })
      .def("dimensions",
           [](Image& i) {
             // Both as the query gives them; a file with only one of them
             // gives that one (at its stored type) and None for the other.
             using Pair = std::pair<std::optional<long long>, std::optional<long long>>;
             return Flatten(i.Ask([](void* h) -> std::optional<Pair> {
               CSize size(0, 0);
               if (tskExifGetValidImgDimension(h, size)) return Pair{size.cx, size.cy};
               Pair one;
               long long v = 0;
               if (tskExifGetTagInteger(h, TSK_DIR_EXIF, 40962, 0, &v)) one.first = static_cast<uint32_t>(v);
               if (tskExifGetTagInteger(h, TSK_DIR_EXIF, 40963, 0, &v)) one.second = static_cast<uint32_t>(v);
               if (!one.first && !one.second) return std::nullopt;
               return one;
             }));
           })
      .def("focal_35mm",
           [](Image& i) {
             // (millimetres, detected, rule): rule a TSK_FOCAL_ number.
             return Flatten(i.Ask([](void* h) -> std::optional<std::tuple<double, bool, int>> {
               double mm = 0;
               int detected = 0, rule = 0;
               if (!tskExifGetE35mmFocalLengthRule(h, &mm, &detected, &rule)) return std::nullopt;
               return std::tuple<double, bool, int>{mm, detected != 0, rule};
             }));
           })
      .def("text",
           [](Image& i, unsigned id) {
             std::optional<std::string> text = Flatten(i.Ask([id](void* h) -> std::optional<std::string> {
               CString s;
               if (!tskExifGetDataString(h, id, s)) return std::nullopt;
               return s.str();
             }));
             return text ? py::object(tessark_python::TextObject(*text)) : py::object(py::none());
           })
      // The text in lang ("en", "zh"; None: the user's where a table exists).
      .def("text_in",
           [](Image& i, unsigned id, std::optional<std::string> lang) {
             const char* language = lang ? lang->c_str() : nullptr;
             std::optional<std::string> text = Flatten(i.Ask([&](void* h) -> std::optional<std::string> {
               size_t n = 0;
               if (!tskExifGetDataText(h, id, language, nullptr, 0, &n)) return std::nullopt;
               std::string s(n + 1, '\0');
               if (!tskExifGetDataText(h, id, language, s.data(), s.size(), &n)) return std::nullopt;
               s.resize(n);
               return s;
             }));
             return text ? py::object(tessark_python::TextObject(*text)) : py::object(py::none());
           })
      .def("has_thumbnail", [](Image& i) { return i.Ask([](void* h) { return tskExifHasDCFThumb(h) != 0; }).value_or(false); })
      .def("has_audio", [](Image& i) { return i.Ask([](void* h) { return tskExifHasAudio(h) != 0; }).value_or(false); })
      .def("tag",
           [](Image& i, const std::string& directory, unsigned tag) -> py::object {
             const int dir = DirectoryNumber(directory);
             std::optional<TagValue> v = Flatten(i.Ask([&](void* h) { return ReadTag(h, dir, tag); }));
             return v ? TagObject(*v) : py::none();
           })
      .def("thumbnail", [](Image& i) { return Bytes(i, tskExifGetDCFThumbBytes); })
      .def("audio", [](Image& i) { return Bytes(i, tskExifGetAudioBytes); })
      .def("write_thumbnail",
           [](Image& i, const std::string& out) {
             return i.Ask([&](void* h) { return tskExifGetDCFThumb(h, CPath(out)) != 0; }).value_or(false);
           })
      .def("write_audio", [](Image& i, const std::string& out) {
        return i.Ask([&](void* h) { return tskExifGetAudio(h, CPath(out)) != 0; }).value_or(false);
      });

  // The host's record of a file as the dict of its JSON line, with the
  // errno of its failure (0 when it was read, or failed without an OS
  // reason). The file is read without the GIL; only the dict is built with it.
  m.def("record_path", [](const std::string& path) {
    CPath(path);
    tessark_cli::InfoRecord r;
    {
      py::gil_scoped_release release;
      r = tessark_cli::ReadInfo(path);
    }
    return std::make_pair(tessark_python::RecordDict(r), r.error ? r.error->osError : 0);
  });
  // The record of the image that fetch(offset, size) reads (length bytes),
  // named name: (record, errno, bytes fetched, fetches, the exception a
  // fetch raised or None). The record is the dict, or the JSON line's text
  // with line set.
  m.def("record_reader", [](py::object fetch, unsigned long long length, const std::string& name, bool line) {
    std::shared_ptr<PyReader> reader = NewReader(std::move(fetch), length);
    tessark_cli::InfoRecord r;
    {
      py::gil_scoped_release release;
      r = ReadInfoOverReader(reader, name);
    }
    return py::make_tuple(RecordObject(r, line), r.error ? r.error->osError : 0, reader->fetched,
                          reader->requests, reader->error, r.error ? r.error->code : 0);
  });

  // The files `tessark info -r` takes for inputs, in its order: (path,
  // found in a directory, taken for its name, failure) with failure None or
  // (code, message) for a path that cannot be worked on at all.
  m.def("walk", [](const std::vector<std::string>& inputs, bool recursive) {
    for (const std::string& p : inputs) CPath(p);
    tessark_cli::WalkOptions options;
    options.recursive = recursive;
    options.accounted = tessark_cli::kImageExtensions;
    std::vector<tessark_cli::WalkItem> items;
    {
      py::gil_scoped_release release;
      tessark_cli::FileWalk walk(inputs, options);
      tessark_cli::WalkItem item;
      while (walk.Next(item)) items.push_back(item);
    }
    py::list out;
    for (const tessark_cli::WalkItem& i : items)
      out.append(py::make_tuple(py::bytes(i.path), i.fromDirectory, i.chosenByName,
                                i.failure ? py::object(py::make_tuple(i.failure->code, i.failure->message))
                                          : py::object(py::none())));
    return out;
  });
  // The JSON lines `tessark info --json` prints for walked items, in order:
  // a file passed over gives None.
  m.def("info_lines", [](const std::vector<std::tuple<std::string, bool, bool, py::object>>& items) {
    std::vector<tessark_cli::WalkItem> walked;
    for (const auto& [path, fromDirectory, chosen, failure] : items) {
      CPath(path);
      tessark_cli::WalkItem w;
      w.path = path;
      w.fromDirectory = fromDirectory;
      w.chosenByName = chosen;
      if (!failure.is_none()) {
        auto f = failure.cast<std::pair<int, std::string>>();
        w.failure = tessark_cli::Failure{f.first, f.second};
      }
      walked.push_back(std::move(w));
    }
    std::vector<std::optional<std::string>> lines(walked.size());
    {
      py::gil_scoped_release release;
      for (size_t i = 0; i < walked.size(); ++i) {
        const tessark_cli::WalkItem& w = walked[i];
        tessark_cli::InfoRecord r;
        if (w.failure) {
          r.file = w.path;
          r.error = w.failure;
        } else {
          r = tessark_cli::ReadInfo(w.path);
          if (tessark_cli::PassOver(w, r.error)) continue;
        }
        lines[i] = tessark_cli::JsonLine(r);
        lines[i]->pop_back();  // the newline
      }
    }
    py::list out;
    for (const auto& l : lines) out.append(l ? py::object(py::str(*l)) : py::object(py::none()));
    return out;
  });
  // Whether the host passes over a file found in a directory that failed
  // so: no image under a name not taken for itself, or gone.
  m.def("pass_over", [](bool fromDirectory, bool chosen, int code, int osError) {
    tessark_cli::WalkItem w;
    w.fromDirectory = fromDirectory;
    w.chosenByName = chosen;
    std::optional<tessark_cli::Failure> f;
    if (code) f = tessark_cli::Failure{code, "", osError};
    return tessark_cli::PassOver(w, f);
  });
  // Whether a name is one `tessark info -r` accounts for (an image extension).
  m.def("has_accounted_name", [](const std::string& name) {
    return tessark_cli::HasExtension(name, tessark_cli::kImageExtensions);
  });
  // The host's JSON line (without its newline) of a file that failed.
  m.def("error_line", [](const std::string& name, int code, const std::string& message) {
    tessark_cli::InfoRecord r;
    r.file = name;
    r.error = tessark_cli::Failure{code, message};
    std::string text = tessark_cli::JsonLine(r);
    text.pop_back();
    return py::str(text);
  });
  m.def("record_bytes", [](py::bytes data, const std::string& name) {
    std::string_view v = data;
    tessark_cli::InfoRecord r;
    {
      py::gil_scoped_release release;
      r = tessark_cli::ReadInfoFromMemory(v.data(), v.size(), name);
    }
    return std::make_pair(tessark_python::RecordDict(r), r.error ? r.error->osError : 0);
  });
  // record_path of each path, in order, with one release of the GIL for
  // the whole list: threads handed lists of files read them in parallel
  // instead of spending their time passing the GIL on file by file.
  m.def("record_paths", [](const std::vector<std::string>& paths, bool line) {
    for (const std::string& p : paths) CPath(p);
    std::vector<tessark_cli::InfoRecord> records(paths.size());
    {
      py::gil_scoped_release release;
      for (size_t i = 0; i < paths.size(); ++i) records[i] = tessark_cli::ReadInfo(paths[i]);
    }
    py::list out(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const tessark_cli::InfoRecord& r = records[i];
      out[i] = py::make_tuple(RecordObject(r, line), r.error ? r.error->osError : 0);
    }
    return out;
  }, py::arg("paths"), py::arg("line") = false);
  m.def("is_image", [](const py::bytes& head) {
    std::string_view v = head;
    return tessark_cli::ContainerOf(reinterpret_cast<const unsigned char*>(v.data()), v.size()) != 0;
  });

  m.attr("IMAGE_EXTENSIONS") = py::tuple(py::cast(tessark_cli::kImageExtensions));

  m.def("convert_factor", []() { return tskGetE35mmConvertFactor(); });
  // The camera data file the library's table comes from (loading it if no
  // query has yet), or None when no place holds one.
  m.def("camera_data_file", []() -> py::object {
    for (unsigned i = 0;; ++i) {
      size_t n = 0;
      int state = 0;
      if (!tskGetCameraDataPlace(i, nullptr, 0, &n, nullptr)) return py::none();
      std::string place(n + 1, '\0');
      if (!tskGetCameraDataPlace(i, place.data(), place.size(), &n, &state)) return py::none();
      place.resize(n);
      if (state == 2) return py::bytes(place);
    }
  });
  m.def("set_camera_data_fallback", [](const std::string& path) { tskSetCameraDataFallback(CPath(path)); });

  // Turns of the picture a viewer shows (its Orientation applied). An
  // angle that is no quarter turn takes the library's own rules: nothing
  // written for a multiple of 360, TSK_ERR_BAD_ANGLE otherwise.
  m.def("rotate", [](const std::string& src, const std::string& dst, unsigned degrees, bool keepOrientation) {
    if (degrees != 90 && degrees != 180 && degrees != 270)
      return PathCall([&] { return tskExifJpgRotate(CPath(src), CPath(dst), degrees); });
    TSK_TRANSFORM how = {};
    how.operation = degrees == 90 ? TSK_XFORM_ROTATE90 : degrees == 180 ? TSK_XFORM_ROTATE180 : TSK_XFORM_ROTATE270;
    how.flags = TSK_XFORM_SHOWN | (keepOrientation ? TSK_XFORM_KEEP_ORIENTATION : 0);
    return PathCall([&] { return tskExifJpgTransform(CPath(src), CPath(dst), &how); });
  });
  m.def("flip", [](const std::string& src, const std::string& dst, bool vertical, bool keepOrientation) {
    TSK_TRANSFORM how = {};
    how.operation = vertical ? TSK_XFORM_VFLIP : TSK_XFORM_HFLIP;
    how.flags = TSK_XFORM_SHOWN | (keepOrientation ? TSK_XFORM_KEEP_ORIENTATION : 0);
    return PathCall([&] { return tskExifJpgTransform(CPath(src), CPath(dst), &how); });
  });
  m.def("auto_orient", [](const std::string& src, const std::string& dst) {
    return PathCall([&] { return tskExifJpgApplyOrientation(CPath(src), CPath(dst)); });
  });
  m.def("enable_thumbnail", [](const std::string& path, bool enable) {
    return PathCall([&] { return tskEnableDCFThumb(CPath(path), enable ? 1 : 0); });
  });
}
