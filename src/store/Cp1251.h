#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lendvault {

// Windows-1251 <-> UTF-8. Our own table, so the result is the same on every
// platform. Characters with no Windows-1251 form become '?'; malformed UTF-8
// sequences become '?' as well. The undefined byte 0x98 decodes to U+FFFD.
std::string encodeCp1251(std::string_view utf8);
// How a text went into Windows-1251: every character as itself, some as
// '?' for want of a form, or not all of it was UTF-8 (which says nothing
// of the rest).
enum class Cp1251Fit { Whole, Replaced, Malformed };

// The same as encodeCp1251, appended to `out`.
Cp1251Fit appendCp1251(std::string& out, std::string_view utf8);

struct Cp1251Written {
    std::size_t size;  // the bytes written
    Cp1251Fit fit;
};
// The same, written at `out`, which has room for utf8.size() bytes (no
// character takes fewer in Windows-1251). With `undefinedByte`, U+0098 is
// written as the byte 0x98, which has no character of its own, and counts
// as a character with a form.
Cp1251Written writeCp1251(char* out, std::string_view utf8, bool undefinedByte = false) noexcept;
std::string decodeCp1251(std::string_view bytes);

// The Unicode code point of one Windows-1251 byte (0xFFFD for 0x98).
char32_t cp1251ToUnicode(unsigned char byte) noexcept;

// Whether the code point has a Windows-1251 byte (the replacement character
// U+FFFD, which 0x98 decodes to, has none).
bool hasCp1251Form(char32_t cp) noexcept;

} // namespace lendvault
