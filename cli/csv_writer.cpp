/*
 * Builds the lines of the CSV table by sending a record through VisitInfo into Cells, which
 * collects one string per field. The same visit in names mode gives the header and the column
 * count, so the columns follow VisitInfo and are listed nowhere else here. Header, row and error
 * row each add two error columns at the end, and Line quotes and joins the cells.
 */
#include "csv_writer.h"

#include <vector>

#include "field_sink.h"
#include "info_fields.h"
#include "json_writer.h"
#include "utf8.h"

namespace tessark_cli {
namespace {

// Collects one cell per field, or the column names.
class Cells : public FieldSink {
 public:
  explicit Cells(bool names) : names_(names) {}

  void BeginGroup(std::string_view key, bool) override { prefix_.push_back(std::string(key)); }
  void EndGroup() override { prefix_.pop_back(); }
  void Null(std::string_view key) override { Cell(key, ""); }
  void Bool(std::string_view key, bool value) override { Cell(key, value ? "true" : "false"); }
  void Integer(std::string_view key, int64_t value) override {
    std::string s;
    AppendNumber(s, value);
    Cell(key, s);
  }
  void Real(std::string_view key, double value) override {
    std::string s;
    AppendNumber(s, value);
    Cell(key, s);
  }
  // The fraction is written as stored, not reduced: 10 and 600 give "10/600", and a zero
  // denominator needs no special case.
  void Ratio(std::string_view key, int64_t numerator, int64_t denominator) override {
    std::string s;
    AppendNumber(s, numerator);
    s += '/';
    AppendNumber(s, denominator);
    Cell(key, s);
  }
  void Text(std::string_view key, std::string_view value) override {
    std::string s;
    for (size_t i = 0; i < value.size();) {
      // A length of 0 marks a bad byte. It is replaced and passed over singly, so the bytes 41 FF
      // 42 become "A", U+FFFD, "B".
      const size_t n = Utf8SequenceAt(value, i);
      if (n == 0) {
        s += "\xEF\xBF\xBD";
        ++i;
      } else {
        s.append(value, i, n);
        i += n;
      }
    }
    Cell(key, s);
  }
  void FileName(std::string_view key, std::string_view value) override { Cell(key, value); }
  // One cell: "CODE: MESSAGE", the failures apart by "; ".
  void Failures(std::string_view key, const std::vector<Failure>& list) override {
    std::string s;
    for (const Failure& f : list) {
      if (!s.empty()) s += "; ";
      AppendNumber(s, static_cast<int64_t>(f.code));
      s += ": " + f.message;
    }
    // Goes through Text, not Cell, so that bad bytes in the messages are replaced as well.
    Text(key, s);
  }

  std::vector<std::string> cells;

 private:
  void Cell(std::string_view key, std::string_view value) {
    if (!names_) {
      cells.emplace_back(value);
      return;
    }
    std::string name;
    // The open groups come first, each with a dot: key "mm" inside group "focal_35mm" gives
    // "focal_35mm.mm".
    for (const std::string& p : prefix_) name += p + ".";
    name += key;
    cells.push_back(std::move(name));
  }

  bool names_;
  std::vector<std::string> prefix_;
};

std::string Quoted(const std::string& cell) {
  // The test for an empty cell guards front() and back(), which are undefined on an empty string.
  const bool quote = cell.find_first_of(",\"\r\n") != std::string::npos ||
                     (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
  if (!quote) return cell;
  std::string out = "\"";
  for (char c : cell) {
    // A quote inside the cell is doubled, so a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Line(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    out += Quoted(cells[i]);
  }
  return out + "\r\n";
}

// Cells of every info column; the file name first.
size_t InfoColumns() {
  // Counted once, on first use. The language makes this initialization thread-safe, which matters
  // when rows are built by several jobs.
  static const size_t n = [] {
    Cells names(true);
    VisitInfo(InfoRecord{}, names);
    return names.cells.size();
  }();
  return n;
}

}  // namespace

std::string CsvHeader() {
  Cells names(true);
  // An empty record is enough, because names mode ignores the values.
  VisitInfo(InfoRecord{}, names);
  names.cells.push_back("error_code");
  names.cells.push_back("error_message");
  return Line(names.cells);
}

std::string CsvRow(const InfoRecord& r) {
  Cells row(false);
  VisitInfo(r, row);
  // Adds two empty cells for error_code and error_message, so the row is as long as the header.
  row.cells.resize(row.cells.size() + 2);
  return Line(row.cells);
}

std::string CsvErrorRow(const std::string& file, const Failure& failure) {
  // All cells start empty. With 40 info columns there would be 42 cells: the file in 0, the code
  // in 40 and the message in 41.
  std::vector<std::string> cells(InfoColumns() + 2);
  cells[0] = file;
  cells[cells.size() - 2] = std::to_string(failure.code);
  // A Cells object serves here just to clean the message through Text; its key is not used in
  // values mode.
  Cells words(false);
  words.Text("message", failure.message);
  cells.back() = words.cells.front();
  return Line(cells);
}

}  // namespace tessark_cli
