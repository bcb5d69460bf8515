#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lendvault {

// One row of a comma-separated text (RFC 4180, or its semicolon- and
// tab-separated kin), or why it could not be read.
struct CsvRow {
    std::size_t line = 0;  // the line the row starts on, from 1
    std::vector<std::string> fields;
    std::string error;     // set when the row is malformed; `fields` is then empty
};

// Reads the rows of a comma-separated text as its bytes come, in pieces of
// any size; a row, a line break or the byte order mark may be cut anywhere
// between two pieces. Rows end with CRLF or LF; a quoted field may hold
// delimiters, line breaks and doubled quotes. A UTF-8 byte order mark at the
// start is skipped, and so are empty lines. A malformed row is reported and
// reading goes on at the next line.
//
// What is held between pieces is the row being read, and no more of it than
// MaxRowBytes: a longer row is reported as malformed.
class CsvReader {
public:
    static constexpr std::size_t MaxRowBytes = std::size_t{1} << 20;

    // Called with every row as soon as it has ended; the row is only valid
    // during the call.
    using RowSink = std::function<void(const CsvRow&)>;

    explicit CsvReader(RowSink sink, char delimiter = ',');

    // The byte between fields, until the end; set before the first byte.
    void setDelimiter(char delimiter) noexcept;
    char delimiter() const noexcept { return m_delimiter; }

    // The next bytes of the text.
    void read(std::string_view bytes);
    // The end of the text: the last row, which may have no line end.
    void finish();

    // Whether what was read so far ends at the start of a line: after a
    // line end outside quotes, with no row begun. From there on, what is
    // read does not depend on anything before it but the line's number.
    bool atLineStart() const noexcept { return m_state == State::LineStart; }
    // The number of the line the next byte is on, from 1.
    std::size_t line() const noexcept { return m_line; }
    // Goes on as if a text had just reached the start of line `line`: for a
    // part of a text that its caller knows starts a line, past the byte
    // order mark.
    void restart(std::size_t line) noexcept;

private:
    enum class State {
        ByteOrderMark,  // at the start, `m_markMatched` bytes of the mark seen
        LineStart,
        LineStartCr,    // a CR at the start of a line: an empty line, or a field's first byte
        FieldStart,     // after a delimiter
        Unquoted,
        UnquotedCr,     // a CR in an unquoted field: the line end, or the field's byte
        Quoted,
        QuotedQuote,    // a quote in a quoted field: a doubled quote, or its end
        ClosedCr,       // a CR after a closing quote: the line end, or a mistake
        SkipLine,       // the row is malformed; its line is passed over
    };

    const char* runEnd(const char* p, const char* end, bool quoted) const;
    void step(char c);
    bool endsField(char c, State cr);
    void replayMark();
    void beginRow();
    void beginField();
    void keep(const char* bytes, std::size_t size);
    void fail(const char* why);
    void endRow();
    void endLine();

    RowSink m_sink;
    char m_delimiter;
    // The bytes that end a run of an unquoted field's bytes (the delimiter,
    // CR, LF and the quote), and of a quoted one's (the quote and LF).
    std::array<bool, 256> m_endsUnquoted{};
    std::array<bool, 256> m_endsQuoted{};
    State m_state = State::ByteOrderMark;
    std::size_t m_markMatched = 0;
    std::size_t m_line = 1;
    std::size_t m_rowBytes = 0;
    bool m_tooLong = false;
    // The row being read; its strings keep their room from row to row.
    CsvRow m_row;
    std::size_t m_fieldCount = 0;
};

// Whether a field must be quoted: where it holds the delimiter, a quote, a
// CR or an LF. The same for a Windows-1251 text and its UTF-8 form.
bool csvNeedsQuotes(std::string_view field, char delimiter) noexcept;

// Appends one field, quoted where it must be.
void appendCsvField(std::string& out, std::string_view field, char delimiter = ',');

// Appends one row, each field quoted where it must be, ended with CRLF.
void appendCsvRow(std::string& out, const std::vector<std::string_view>& fields, char delimiter = ',');

// The delimiter a header line uses: of comma, semicolon and tab the one it
// holds most often outside quotes, a comma when it holds none of them.
char sniffDelimiter(std::string_view headerLine) noexcept;

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool isUtf8(std::string_view text) noexcept;

} // namespace lendvault
