#pragma once

// The independent oracle the codec is checked against: glibc's iconv, asked
// directly where the tests run on glibc. Windows has no iconv, so there the
// answers are read from a table that the build machine's iconv wrote when
// the tests were cross built (cp1251_oracle_table.cpp).

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <iconv.h>
#endif

namespace lendvault::test {

inline std::string utf8Of(char32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The code points the encoding check walks: the Basic Multilingual Plane
// and a sample above it, surrogates left out.
constexpr char32_t OracleCodePointEnd = 0x20000;
constexpr bool isOracleCodePoint(char32_t cp)
{
    return cp >= 1 && cp < OracleCodePointEnd && (cp < 0xD800 || cp > 0xDFFF);
}

#ifndef _WIN32

// nullopt when iconv rejects the input.
inline std::optional<std::string> iconvConvert(const char* to, const char* from, const std::string& in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string input = in;
    char out[16];
    char* inPtr = input.data();
    std::size_t inLeft = input.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    return std::string(out, static_cast<std::size_t>(outPtr - out));
}

// UTF-8 of one Windows-1251 byte; nullopt when the oracle rejects it.
inline std::optional<std::string> oracleDecode(unsigned char byte)
{
    return iconvConvert("UTF-8", "WINDOWS-1251", std::string(1, static_cast<char>(byte)));
}

// What the oracle makes of one code point in Windows-1251; nullopt when it
// has no form there.
inline std::optional<std::string> oracleEncode(char32_t cp)
{
    return iconvConvert("WINDOWS-1251", "UTF-8", utf8Of(cp));
}

#elif defined(LENDVAULT_CP1251_ORACLE_TABLE)

// iconv's exact output, written by cp1251_oracle_table.cpp.
struct OracleBytes {
    int length;  // -1: iconv rejected the input
    const char* bytes;
};
struct OracleEncoding {
    char32_t codePoint;
    OracleBytes output;
};
// OracleDecodeTable[256]: per byte. OracleEncodeTable: every code point
// iconv accepted, in increasing order; the rest it rejected.
#include "cp1251_oracle_table.inc"

inline std::optional<std::string> asOptional(const OracleBytes& out)
{
    if (out.length < 0)
        return std::nullopt;
    return std::string(out.bytes, static_cast<std::size_t>(out.length));
}

inline std::optional<std::string> oracleDecode(unsigned char byte)
{
    return asOptional(OracleDecodeTable[byte]);
}

inline std::optional<std::string> oracleEncode(char32_t cp)
{
    const auto it = std::lower_bound(std::begin(OracleEncodeTable), std::end(OracleEncodeTable), cp,
                                     [](const OracleEncoding& e, char32_t c) { return e.codePoint < c; });
    if (it == std::end(OracleEncodeTable) || it->codePoint != cp)
        return std::nullopt;
    return asOptional(it->output);
}

#else

inline std::optional<std::string> oracleDecode(unsigned char) { return std::nullopt; }
inline std::optional<std::string> oracleEncode(char32_t) { return std::nullopt; }

#endif

// Why the oracle cannot be asked here; empty where it can.
#if defined(_WIN32) && !defined(LENDVAULT_CP1251_ORACLE_TABLE)
inline constexpr std::string_view OracleMissing =
    "Windows has no iconv, and no build machine with one wrote the oracle's table for this build";
#else
inline constexpr std::string_view OracleMissing = {};
#endif

} // namespace lendvault::test
