#include "record_dict.h"

#include <string>
#include <string_view>
#include <vector>

#include "field_sink.h"
#include "info_fields.h"
#include "json_writer.h"
#include "utf8.h"

namespace py = pybind11;

namespace tessark_python {
namespace {

// The value json.loads gives for each string the JSON writer writes: text
// with each byte that is not part of a UTF-8 sequence replaced by U+FFFD; a
// file name with each such byte as the lone surrogate U+DC00 + byte (here
// in the UTF-8 form Python's "surrogatepass" reads).
py::str Str(std::string_view s, bool fileName) {
  std::string clean;
  clean.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const size_t n = b < 0x80 ? 1 : tessark_cli::Utf8SequenceAt(s, i);
    if (b < 0x80 || n > 1) {
      clean.append(s, i, n);
      i += n;
      continue;
    }
    if (fileName) {
      const unsigned cp = 0xDC00u + b;
      clean += static_cast<char>(0xE0 | (cp >> 12));
      clean += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      clean += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      clean += "\xEF\xBF\xBD";
    }
    ++i;
  }
  PyObject* o = PyUnicode_DecodeUTF8(clean.data(), static_cast<Py_ssize_t>(clean.size()),
                                     fileName ? "surrogatepass" : "strict");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

class DictSink : public tessark_cli::FieldSink {
 public:
  DictSink() { levels_.push_back(py::dict()); }
  py::dict Result() const { return levels_.front(); }

  void BeginGroup(std::string_view key, bool present) override {
    if (hidden_) {
      ++hidden_;
      return;
    }
    if (!present) {
      Set(key, py::none());
      hidden_ = 1;
      return;
    }
    py::dict group;
    Set(key, group);
    levels_.push_back(group);
  }
  void EndGroup() override {
    if (hidden_) {
      --hidden_;
      return;
    }
    levels_.pop_back();
  }
  void Null(std::string_view key) override { Set(key, py::none()); }
  void Bool(std::string_view key, bool value) override { Set(key, py::bool_(value)); }
  void Integer(std::string_view key, int64_t value) override { Set(key, py::int_(value)); }
  // The JSON writer's text of the number read as json.loads reads it: an
  // integer when it has no point or exponent, a float otherwise.
  void Real(std::string_view key, double value) override {
    if (hidden_) return;
    std::string text;
    tessark_cli::AppendNumber(text, value);
    if (text == "null") {
      Set(key, py::none());
    } else if (text.find_first_not_of("-0123456789") == std::string::npos) {
      PyObject* o = PyLong_FromString(text.c_str(), nullptr, 10);
      if (!o) throw py::error_already_set();
      Set(key, py::reinterpret_steal<py::int_>(o));
    } else {
      Set(key, py::float_(value));
    }
  }
  void Ratio(std::string_view key, int64_t numerator, int64_t denominator) override {
    if (hidden_) return;
    py::list pair(2);
    pair[0] = py::int_(numerator);
    pair[1] = py::int_(denominator);
    Set(key, pair);
  }
  void Text(std::string_view key, std::string_view value) override {
    if (!hidden_) Set(key, Str(value, false));
  }
  void FileName(std::string_view key, std::string_view value) override {
    if (!hidden_) Set(key, Str(value, true));
  }
  // A list of {"code": N, "message": "..."}.
  void Failures(std::string_view key, const std::vector<tessark_cli::Failure>& list) override {
    if (hidden_) return;
    py::list out;
    for (const tessark_cli::Failure& f : list) {
      py::dict d;
      d["code"] = py::int_(f.code);
      d["message"] = Str(f.message, false);
      out.append(d);
    }
    Set(key, out);
  }

 private:
  void Set(std::string_view key, py::handle value) {
    if (hidden_) return;
    levels_.back()[py::str(key.data(), key.size())] = value;
  }

  std::vector<py::dict> levels_;
  int hidden_ = 0;  // depth inside absent groups
};

}  // namespace

py::str TextObject(std::string_view text) { return Str(text, false); }

py::dict RecordDict(const tessark_cli::InfoRecord& r) {
  DictSink sink;
  if (r.error)
    tessark_cli::VisitError(r.file, *r.error, sink);
  else
    tessark_cli::VisitInfo(r, sink);
  return sink.Result();
}

}  // namespace tessark_python
