#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lendvault {

// One row of a comma-separated text (RFC 4180), or why it could not be read.
struct CsvRow {
    std::size_t line = 0;  // the line the row starts on, from 1
    std::vector<std::string> fields;
    std::string error;     // set when the row is malformed; `fields` is then empty
};

// Reads every row. Rows end with CRLF or LF; a quoted field may hold commas,
// line breaks and doubled quotes. A UTF-8 byte order mark at the start is
// skipped, and so are empty lines. A malformed row is reported and reading
// goes on at the next line.
std::vector<CsvRow> readCsv(std::string_view text);

// Appends one row, each field quoted where it must be, ended with CRLF.
void appendCsvRow(std::string& out, const std::vector<std::string_view>& fields);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool isUtf8(std::string_view text) noexcept;

} // namespace lendvault
