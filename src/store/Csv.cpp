/*
 * Turns comma-separated bytes into rows and fields back into text, and also guesses a header's
 * delimiter and checks text for UTF-8. The reader is a state machine whose state outlives each
 * call of read(): runs of plain bytes are copied at once, and bytes that may change the state go
 * through step(). A row is built in one reused buffer, opened by beginRow() and beginField(),
 * filled by keep() and handed to the sink by endRow(). finish() must follow the last piece, or a
 * last row without a line end is not delivered.
 */
#include "Csv.h"

#include <bit>
#include <iterator>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LENDVAULT_CSV_SSE2 1
#endif

namespace lendvault {

namespace {

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

bool csvNeedsQuotes(std::string_view field, char delimiter) noexcept
{
    bool needs = false;
    for (const char c : field)
        needs |= c == '"' || c == '\r' || c == '\n' || c == delimiter;
    return needs;
}

CsvReader::CsvReader(RowSink sink, char delimiter) : m_sink(std::move(sink)), m_delimiter(delimiter)
{
    m_endsQuoted[static_cast<unsigned char>('"')] = true;
    // An LF inside quotes is kept in the field; it ends the run only so that step() can count the
    // line.
    m_endsQuoted[static_cast<unsigned char>('\n')] = true;
    setDelimiter(delimiter);
}

void CsvReader::setDelimiter(char delimiter) noexcept
{
    // The old delimiter is unmarked before all four bytes are marked again. Going from ',' to ';'
    // makes the comma a plain byte, while CR, LF and the quote stay marked whatever the old
    // delimiter was.
    m_endsUnquoted[static_cast<unsigned char>(m_delimiter)] = false;
    m_delimiter = delimiter;
    for (const char c : {m_delimiter, '\r', '\n', '"'})
        m_endsUnquoted[static_cast<unsigned char>(c)] = true;
}

// A row in progress is dropped without reaching the sink. Its remains in the buffer do no harm, as
// beginRow() and beginField() clear what they reuse.
void CsvReader::restart(std::size_t line) noexcept
{
    m_state = State::LineStart;
    m_markMatched = 0;
    m_line = line;
}

void CsvReader::read(std::string_view bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        // The bytes of a field that end nothing are kept as one run.
        if (m_state == State::Unquoted || m_state == State::Quoted) {
            const char* run = runEnd(p, end, m_state == State::Quoted);
            keep(p, static_cast<std::size_t>(run - p));
            p = run;
            // The state stays as it is, so the next piece carries on in the same field.
            if (p == end)
                break;
            // Most unquoted fields end at the delimiter.
            if (m_state == State::Unquoted && *p == m_delimiter) {
                // The same outcome as endsField(), without the call. FieldStart also records that
                // another field is due, even if the text ends here.
                m_state = State::FieldStart;
                ++p;
                continue;
            }
        } else if (!m_endsUnquoted[static_cast<unsigned char>(*p)]) {
            // A byte that starts a row or an unquoted field is the first of
            // its run.
            if (m_state == State::LineStart) {
                beginRow();
                m_state = State::FieldStart;
            }
            if (m_state == State::FieldStart) {
                beginField();
                m_state = State::Unquoted;
                // The byte is not consumed yet: the next turn takes it as the start of a run.
                continue;
            }
        }
        step(*p++);
    }
}

// The first byte from `p` on that ends a run of a field's bytes, or `end`.
const char* CsvReader::runEnd(const char* p, const char* end, bool quoted) const
{
#ifdef LENDVAULT_CSV_SSE2
    // Sixteen bytes at a time: most fields end within the first sixteen.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i delimiter = _mm_set1_epi8(m_delimiter);
    // Full blocks only, so that no load reaches past the end.
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, lf));
        if (!quoted)
            ends = _mm_or_si128(ends, _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, delimiter)));
        // Bit k of the mask stands for byte k, so the lowest set bit is the first match: hits at
        // bytes 3 and 7 give 0x88, which has three trailing zeros, and the result is p + 3.
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends)))
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    // Finishes the last bytes, fewer than sixteen, or the whole run where there is no SSE2. The
    // tables must name the same bytes as the comparisons above.
    const std::array<bool, 256>& ends = quoted ? m_endsQuoted : m_endsUnquoted;
    while (p < end && !ends[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

void CsvReader::finish()
{
    // A text that ends inside the mark still has its bytes read as a field, so the switch must see
    // the state that the replay leaves.
    if (m_state == State::ByteOrderMark)
        replayMark();
    switch (m_state) {
    case State::ByteOrderMark:
    case State::LineStart:
        break;
    case State::LineStartCr:
        beginRow();
        beginField();
        keep("\r", 1);
        endRow();
        break;
    // The text ended right after a delimiter: "a," has two fields, the second one empty.
    case State::FieldStart:
        beginField();
        endRow();
        break;
    case State::UnquotedCr:
        keep("\r", 1);
        endRow();
        break;
    case State::Quoted:
        fail("a quoted field is not closed");
        endRow();
        break;
    case State::ClosedCr:
        fail("text after a closing quote");
        endRow();
        break;
    case State::Unquoted:
    case State::QuotedQuote:
    case State::SkipLine:
        endRow();
        break;
    }
    // A second finish() therefore delivers nothing more.
    m_state = State::LineStart;
}

// Takes one byte through the state machine. Where a byte only settles what came before it, the
// state is changed first and the same byte is stepped again, so that it is handled under its real
// state.
void CsvReader::step(char c)
{
    switch (m_state) {
    case State::ByteOrderMark:
        if (c == Utf8ByteOrderMark[m_markMatched]) {
            if (++m_markMatched == Utf8ByteOrderMark.size())
                m_state = State::LineStart;
            return;
        }
        // With EF BB followed by 'a', the two bytes first become the start of a field, then 'a'
        // joins them.
        replayMark();
        step(c);
        return;
    case State::LineStart:
        if (c == '\n') {
            ++m_line;
        } else if (c == '\r') {
            m_state = State::LineStartCr;
        } else {
            beginRow();
            m_state = State::FieldStart;
            step(c);
        }
        return;
    case State::LineStartCr:
        if (c == '\n') {
            ++m_line;
            m_state = State::LineStart;
            return;
        }
        beginRow();
        beginField();
        keep("\r", 1);
        m_state = State::Unquoted;
        step(c);
        return;
    case State::FieldStart:
        // Opened even when the byte is a delimiter or a line end, so that ",," gives three empty
        // fields.
        beginField();
        m_state = c == '"' ? State::Quoted : State::Unquoted;
        if (c != '"')
            step(c);
        return;
    case State::Unquoted:
        if (endsField(c, State::UnquotedCr))
            return;
        if (c == '"')
            fail("a quote inside a field that does not start with one");
        else
            keep(&c, 1);
        return;
    case State::UnquotedCr:
        if (c == '\n') {
            endLine();
            return;
        }
        // A CR of its own is a byte of the field.
        keep("\r", 1);
        // The byte may itself be a CR: in "a\r\r\n" the first CR belongs to the field and the
        // second to the line end.
        m_state = State::Unquoted;
        step(c);
        return;
    case State::Quoted:
        if (c == '"') {
            m_state = State::QuotedQuote;
            return;
        }
        if (c == '\n')
            ++m_line;
        keep(&c, 1);
        return;
    case State::QuotedQuote:
        // In "a""b" the second inner quote brings the state back to Quoted, and the field reads
        // a"b.
        if (c == '"') {
            keep(&c, 1);
            m_state = State::Quoted;
        } else if (!endsField(c, State::ClosedCr)) {
            fail("text after a closing quote");
        }
        return;
    case State::ClosedCr:
        if (c == '\n')
            endLine();
        else
            fail("text after a closing quote");
        return;
    case State::SkipLine:
        // Quotes mean nothing here: the next LF ends the bad row, even one that was meant to be
        // inside a quoted field.
        if (c == '\n')
            endLine();
        return;
    }
}

// A delimiter or a line end after a field; a CR goes to `cr` until the
// next byte tells whether it ends the line.
bool CsvReader::endsField(char c, State cr)
{
    if (c == m_delimiter) {
        m_state = State::FieldStart;
        return true;
    }
    switch (c) {
    case '\n':
        endLine();
        return true;
    case '\r':
        m_state = cr;
        return true;
    default:
        return false;
    }
}

// The bytes of a mark that was not one, read as text.
void CsvReader::replayMark()
{
    const std::size_t matched = m_markMatched;
    m_markMatched = 0;
    // Set before the loop, since step() would otherwise compare the bytes with the mark again.
    m_state = State::LineStart;
    for (std::size_t k = 0; k < matched; ++k)
        step(Utf8ByteOrderMark[k]);
}

void CsvReader::beginRow()
{
    // Taken now, because line breaks in quoted fields move m_line on before the row ends.
    m_row.line = m_line;
    m_row.error.clear();
    m_fieldCount = 0;
    m_rowBytes = 0;
    m_tooLong = false;
}

void CsvReader::beginField()
{
    if (m_fieldCount == m_row.fields.size())
        m_row.fields.emplace_back();
    else
        m_row.fields[m_fieldCount].clear();
    ++m_fieldCount;
}

// Needs an open field, as it appends to the last one begun. Once the row passes the limit its
// bytes are counted but no longer stored; exactly 1048576 bytes still fit. Delimiters and
// enclosing quotes do not count.
void CsvReader::keep(const char* bytes, std::size_t size)
{
    m_rowBytes += size;
    m_tooLong = m_tooLong || m_rowBytes > MaxRowBytes;
    if (!m_tooLong)
        m_row.fields[m_fieldCount - 1].append(bytes, size);
}

// Only notes the reason; the sink gets the row when its line, or the text, ends.
void CsvReader::fail(const char* why)
{
    m_row.error = why;
    m_state = State::SkipLine;
}

void CsvReader::endRow()
{
    // An earlier syntax error is kept in preference to the length.
    if (m_row.error.empty() && m_tooLong)
        m_row.error = "the row is longer than " + std::to_string(MaxRowBytes) + " bytes";
    // Cuts off strings left from a longer row before: after five fields, a row of three must not
    // show the old last two.
    m_row.fields.resize(m_row.error.empty() ? m_fieldCount : 0);
    m_sink(m_row);
}

void CsvReader::endLine()
{
    // The sink runs before the line number and state move on, so whatever it set through restart()
    // would be overwritten here.
    endRow();
    ++m_line;
    m_state = State::LineStart;
}

void appendCsvField(std::string& out, std::string_view field, char delimiter)
{
    if (!csvNeedsQuotes(field, delimiter)) {
        out += field;
        return;
    }
    out += '"';
    // Each turn copies up to and including a quote, then adds a second one: a"b is written as
    // "a""b".
    for (std::size_t quote; (quote = field.find('"')) != std::string_view::npos; field.remove_prefix(quote + 1)) {
        out += field.substr(0, quote + 1);
        out += '"';
    }
    out += field;
    out += '"';
}

void appendCsvRow(std::string& out, const std::vector<std::string_view>& fields, char delimiter)
{
    // Written bare it would be an empty line, which is no row at all.
    if (fields.size() == 1 && fields[0].empty()) {
        out += "\"\"\r\n";
        return;
    }
    bool first = true;
    for (std::string_view field : fields) {
        if (!first)
            out += delimiter;
        first = false;
        appendCsvField(out, field, delimiter);
    }
    out += "\r\n";
}

char sniffDelimiter(std::string_view headerLine) noexcept
{
    constexpr char Candidates[] = {',', ';', '\t'};
    std::size_t counts[std::size(Candidates)] = {};
    bool quoted = false;
    for (char c : headerLine) {
        // A doubled quote flips this twice and so changes nothing.
        if (c == '"')
            quoted = !quoted;
        for (std::size_t k = 0; k < std::size(Candidates); ++k)
            counts[k] += !quoted && c == Candidates[k];
    }
    std::size_t best = 0;
    // Only a strictly higher count wins, so a tie goes to the earlier candidate, and no hits at
    // all to the comma.
    for (std::size_t k = 1; k < std::size(Candidates); ++k)
        if (counts[k] > counts[best])
            best = k;
    return Candidates[best];
}

bool isUtf8(std::string_view text) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char b = *p++;
        if (b < 0x80)
            continue;
        // The lead byte gives the number of bytes to follow, the top bits of the code point and
        // the least value that needs this length.
        std::size_t more = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if ((b & 0xE0) == 0xC0) {
            more = 1, cp = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2, cp = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3, cp = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < more)
            return false;
        for (std::size_t k = 0; k < more; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        p += more;
        // C0 80 decodes to 0, below its least value of 0x80, and is refused as overlong; E2 82 AC
        // gives 0x20AC, above 0x800, and passes.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
    }
    return true;
}

} // namespace lendvault
