// One file's record as a Python dict: the dict json.loads gives for the
// host's JSON line of the record, built straight from the same list of
// fields (no text written and parsed again while the GIL is held).
#ifndef TESSARK_PYTHON_RECORD_DICT_H
#define TESSARK_PYTHON_RECORD_DICT_H

#include <pybind11/pybind11.h>

#include <string_view>

#include "info_record.h"

namespace tessark_python {

// The record's fields, or the error object of a file that could not be
// read. Call with the GIL held.
pybind11::dict RecordDict(const tessark_cli::InfoRecord& r);

// Text from a file's data as the record gives it: each byte that is not
// part of a UTF-8 sequence is U+FFFD. Call with the GIL held.
pybind11::str TextObject(std::string_view text);

}  // namespace tessark_python

#endif  // TESSARK_PYTHON_RECORD_DICT_H
