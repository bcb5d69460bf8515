#include "Csv.h"

namespace lendvault {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool needsQuotes(std::string_view field) noexcept
{
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

} // namespace

std::vector<CsvRow> readCsv(std::string_view text)
{
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());

    std::vector<CsvRow> rows;
    std::size_t i = 0;
    std::size_t line = 1;
    const std::size_t n = text.size();
    auto atLineEnd = [&](std::size_t at) {
        return at >= n || text[at] == '\n' || (text[at] == '\r' && at + 1 < n && text[at + 1] == '\n');
    };
    // Past the line end at `at` (which must be one), counting the line.
    auto skipLineEnd = [&](std::size_t at) {
        if (at < n && text[at] == '\r')
            ++at;
        if (at < n) {
            ++at;
            ++line;
        }
        return at;
    };

    while (i < n) {
        if (atLineEnd(i)) {
            i = skipLineEnd(i);
            continue;
        }
        CsvRow row;
        row.line = line;
        std::string field;
        for (;;) {
            if (i < n && text[i] == '"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    const char c = text[i++];
                    if (c == '"') {
                        if (i < n && text[i] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    if (c == '\n')
                        ++line;
                    field += c;
                }
                if (!closed) {
                    row.error = "a quoted field is not closed";
                    break;
                }
                if (!atLineEnd(i) && text[i] != ',') {
                    row.error = "text after a closing quote";
                    break;
                }
            } else {
                while (!atLineEnd(i) && text[i] != ',') {
                    if (text[i] == '"') {
                        row.error = "a quote inside a field that does not start with one";
                        break;
                    }
                    field += text[i++];
                }
                if (!row.error.empty())
                    break;
            }
            row.fields.push_back(std::move(field));
            field.clear();
            if (atLineEnd(i))
                break;
            ++i;  // the comma
        }
        if (!row.error.empty()) {
            row.fields.clear();
            while (!atLineEnd(i))
                ++i;
        }
        i = skipLineEnd(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

void appendCsvRow(std::string& out, const std::vector<std::string_view>& fields)
{
    bool first = true;
    for (std::string_view field : fields) {
        if (!first)
            out += ',';
        first = false;
        if (!needsQuotes(field)) {
            out += field;
            continue;
        }
        out += '"';
        for (char c : field) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
}

bool isUtf8(std::string_view text) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char b = *p++;
        if (b < 0x80)
            continue;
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
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
    }
    return true;
}

} // namespace lendvault
