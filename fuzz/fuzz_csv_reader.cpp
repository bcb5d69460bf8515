// Reads fuzzer input as CSV, whole and in pieces of every size the input
// picks, and checks that the pieces change nothing; then writes every row
// read back with the writer and checks that the reader gives the same
// fields again. The first byte picks the delimiter and the piece size.
#include "Csv.h"
#include "Require.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace lendvault;

using fuzz::require;

struct Row {
    std::size_t line;
    std::vector<std::string> fields;
    std::string error;

    bool operator==(const Row&) const = default;
};

std::vector<Row> rowsOf(std::string_view text, char delimiter, std::size_t piece)
{
    std::vector<Row> rows;
    CsvReader reader([&rows](const CsvRow& row) { rows.push_back({row.line, row.fields, row.error}); }, delimiter);
    for (std::size_t at = 0; at < text.size(); at += piece)
        reader.read(text.substr(at, piece));
    reader.finish();
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr char Delimiters[] = {',', ';', '\t'};
    const char delimiter = Delimiters[data[0] % 3];
    const std::size_t piece = 1 + data[0] / 3 % 64;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const char sniffed = sniffDelimiter(text.substr(0, text.find('\n')));
    require(sniffed == ',' || sniffed == ';' || sniffed == '\t', "the delimiter sniffed is one of the three");

    const std::vector<Row> whole = rowsOf(text, delimiter, text.empty() ? 1 : text.size());
    require(rowsOf(text, delimiter, piece) == whole, "the pieces give the rows the whole text gives");
    std::size_t lastLine = 0;
    for (const Row& row : whole) {
        require(row.line > lastLine, "rows come in the order of their lines");
        lastLine = row.line;
        require(row.error.empty() || row.fields.empty(), "a malformed row has no fields");
    }

    // What the writer writes, the reader reads back, field for field; the
    // byte order mark in front keeps a first field that starts like one.
    std::string written = "\xEF\xBB\xBF";
    std::vector<const Row*> wellFormed;
    for (const Row& row : whole) {
        if (!row.error.empty())
            continue;
        appendCsvRow(written, std::vector<std::string_view>(row.fields.begin(), row.fields.end()), delimiter);
        wellFormed.push_back(&row);
    }
    // Outside quotes, CR and LF come only as the CRLF that ends a row: a
    // stricter reader than ours, as other programs are, reads the same rows.
    bool quoted = false;
    for (std::size_t k = 0; k < written.size(); ++k) {
        const char c = written[k];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '\r')
            require(k + 1 < written.size() && written[k + 1] == '\n', "a CR outside quotes ends a row");
        else if (!quoted && c == '\n')
            require(k > 0 && written[k - 1] == '\r', "an LF outside quotes ends a row");
    }
    require(!quoted, "every quote written is closed");
    const std::vector<Row> reread = rowsOf(written, delimiter, piece);
    require(reread.size() == wellFormed.size(), "every row written is read back as one row");
    for (std::size_t k = 0; k < reread.size(); ++k) {
        require(reread[k].error.empty(), "a row written is well-formed");
        require(reread[k].fields == wellFormed[k]->fields, "a row written reads back as the same fields");
    }
    return 0;
}
