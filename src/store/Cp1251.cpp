#include "Cp1251.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LENDVAULT_CP1251_SSE2 1
#endif

namespace lendvault {

namespace {

// Bytes 0x80-0xFF; 0x00-0x7F are ASCII. Generated from glibc's WINDOWS-1251
// converter; 0x98 has no character and decodes to U+FFFD.
constexpr std::array<char16_t, 128> HighHalf{{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8
}};

constexpr char32_t Replacement = 0xFFFD;
constexpr std::size_t Mapped = 127;  // every high byte but 0x98

struct Reverse {
    char16_t code;
    unsigned char byte;
};

constexpr std::array<Reverse, Mapped> makeReverse()
{
    std::array<Reverse, Mapped> reverse{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < HighHalf.size(); ++i) {
        if (HighHalf[i] != Replacement)
            reverse[n++] = {HighHalf[i], static_cast<unsigned char>(0x80 + i)};
    }
    std::sort(reverse.begin(), reverse.end(), [](const Reverse& a, const Reverse& b) { return a.code < b.code; });
    return reverse;
}

constexpr std::array<Reverse, Mapped> ReverseTable = makeReverse();

const Reverse* findHigh(char32_t cp)
{
    const auto it = std::lower_bound(ReverseTable.begin(), ReverseTable.end(), cp,
                                     [](const Reverse& r, char32_t c) { return r.code < c; });
    return it != ReverseTable.end() && it->code == cp ? &*it : nullptr;
}

// The bytes of the code points UTF-8 writes in two bytes (U+0080-U+07FF,
// where every Cyrillic letter is), indexed by those two bytes' bits and
// found without a search; 0 where the code point has none.
constexpr char32_t TwoByteFirst = 0x80;
constexpr std::size_t TwoByteCount = 0x800 - 0x80;

constexpr std::array<unsigned char, TwoByteCount> makeTwoByte()
{
    std::array<unsigned char, TwoByteCount> bytes{};
    for (const Reverse& r : ReverseTable)
        if (r.code >= TwoByteFirst && r.code < TwoByteFirst + TwoByteCount)
            bytes[r.code - TwoByteFirst] = r.byte;
    return bytes;
}

constexpr std::array<unsigned char, TwoByteCount> TwoByteBytes = makeTwoByte();
// The same, with U+0098 as the byte 0x98 that has no character.
constexpr std::array<unsigned char, TwoByteCount> TwoByteBytesOrUndefined = [] {
    std::array<unsigned char, TwoByteCount> bytes = makeTwoByte();
    bytes[0x98 - TwoByteFirst] = 0x98;
    return bytes;
}();

// The byte of a code point past ASCII, or 0 when it has none.
unsigned char highByte(char32_t cp)
{
    if (cp - TwoByteFirst < TwoByteCount)
        return TwoByteBytes[cp - TwoByteFirst];
    const Reverse* high = findHigh(cp);
    return high ? high->byte : 0;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

} // namespace

char32_t cp1251ToUnicode(unsigned char byte) noexcept
{
    return byte < 0x80 ? char32_t{byte} : char32_t{HighHalf[byte - 0x80u]};
}

bool hasCp1251Form(char32_t cp) noexcept
{
    return cp < 0x80 || highByte(cp) != 0;
}

std::string decodeCp1251(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        appendUtf8(out, cp1251ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string encodeCp1251(std::string_view utf8)
{
    std::string out;
    appendCp1251(out, utf8);
    return out;
}

Cp1251Fit appendCp1251(std::string& out, std::string_view utf8)
{
    // No character takes fewer bytes in UTF-8 than in Windows-1251.
    const std::size_t start = out.size();
    out.resize(start + utf8.size());
    const Cp1251Written written = writeCp1251(out.data() + start, utf8);
    out.resize(start + written.size);
    return written.fit;
}

Cp1251Written writeCp1251(char* out, std::string_view utf8, bool undefinedByte) noexcept
{
    const std::array<unsigned char, TwoByteCount>& twoByte = undefinedByte ? TwoByteBytesOrUndefined : TwoByteBytes;
    char* put = out;
    bool replaced = false;
    bool malformed = false;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
#ifdef LENDVAULT_CP1251_SSE2
        // ASCII sixteen bytes at a time: all of them are copied, and the
        // output goes on after the ASCII ones. It never passes the input's
        // length, so the copy stays within the room.
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(put), bytes);
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
            if (high != 0) {
                const auto ascii = static_cast<std::size_t>(std::countr_zero(high));
                p += ascii;
                put += ascii;
                break;
            }
            p += 16;
            put += 16;
        }
        if (p == end)
            break;
#endif
        const unsigned char lead = *p;
        if (lead < 0x80) {
            *put++ = static_cast<char>(lead);
            ++p;
            continue;
        }
        // Two bytes, as every Cyrillic letter is: the letters of a word one
        // after another.
        if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && isContinuation(p[1])) {
            do {
                const unsigned char byte = twoByte[(((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu)) - TwoByteFirst];
                replaced |= byte == 0;
                *put++ = byte != 0 ? static_cast<char>(byte) : '?';
                p += 2;
            } while (end - p >= 2 && p[0] >= 0xC2 && p[0] <= 0xDF && isContinuation(p[1]));
            continue;
        }
        std::size_t length;
        char32_t cp;
        char32_t minimum;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, cp = lead & 0x1Fu, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, cp = lead & 0x0Fu, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, cp = lead & 0x07u, minimum = 0x10000;
        } else {
            *put++ = '?';
            malformed = true;
            ++p;
            continue;
        }
        // A broken sequence becomes one '?', covering the lead byte and the
        // continuation bytes that did arrive.
        std::size_t n = 1;
        while (n < length && p + n < end && isContinuation(p[n])) {
            cp = (cp << 6) | (p[n] & 0x3Fu);
            ++n;
        }
        p += n;
        const bool valid = n == length && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        const unsigned char byte = valid ? highByte(cp) : 0;
        malformed |= !valid;
        replaced |= byte == 0;
        *put++ = byte != 0 ? static_cast<char>(byte) : '?';
    }
    const Cp1251Fit fit = malformed ? Cp1251Fit::Malformed : replaced ? Cp1251Fit::Replaced : Cp1251Fit::Whole;
    return {static_cast<std::size_t>(put - out), fit};
}

} // namespace lendvault
