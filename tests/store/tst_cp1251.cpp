#include "Cp1251.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <optional>
#include <string>

using namespace lendvault;

namespace {

// glibc's converter, the independent oracle. nullopt when it rejects the input.
std::optional<std::string> iconvConvert(const char* to, const char* from, const std::string& in)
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

std::string utf8Of(char32_t cp)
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

} // namespace

TEST(Cp1251, EveryByteDecodesAsIconvDoes)
{
    ASSERT_TRUE(iconvConvert("UTF-8", "WINDOWS-1251", "A")) << "glibc has no WINDOWS-1251 converter";
    int rejected = 0;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::string ours = decodeCp1251(byte);
        if (const auto oracle = iconvConvert("UTF-8", "WINDOWS-1251", byte)) {
            EXPECT_EQ(ours, *oracle);
            EXPECT_EQ(ours, utf8Of(cp1251ToUnicode(static_cast<unsigned char>(b))));
        } else {
            ++rejected;
            EXPECT_EQ(b, 0x98);
            EXPECT_EQ(cp1251ToUnicode(static_cast<unsigned char>(b)), U'\uFFFD');
            EXPECT_EQ(ours, "\xEF\xBF\xBD");
        }
    }
    EXPECT_EQ(rejected, 1);
}

TEST(Cp1251, EveryMappedCharacterEncodesBack)
{
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98)
            continue;
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(encodeCp1251(decodeCp1251(byte)), byte);
    }
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != 0x98)
            all += static_cast<char>(b);
    EXPECT_EQ(encodeCp1251(decodeCp1251(all)), all);
}

// Every code point of the Basic Multilingual Plane and a sample above it:
// what iconv can put into Windows-1251 we encode to the same byte, and
// everything else becomes '?'.
TEST(Cp1251, EncodingAgreesWithIconvOverAllCodePoints)
{
    for (char32_t cp = 1; cp < 0x20000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const std::string utf8 = utf8Of(cp);
        const auto oracle = iconvConvert("WINDOWS-1251", "UTF-8", utf8);
        const std::string ours = encodeCp1251(utf8);
        const bool hasForm = oracle && oracle->size() == 1;
        ASSERT_EQ(hasCp1251Form(cp), hasForm) << "U+" << std::hex << static_cast<unsigned long>(cp);
        if (hasForm)
            ASSERT_EQ(ours, *oracle) << "U+" << std::hex << static_cast<unsigned long>(cp);
        else
            ASSERT_EQ(ours, "?") << "U+" << std::hex << static_cast<unsigned long>(cp);
    }
}

TEST(Cp1251, MalformedUtf8BecomesOneQuestionMarkPerBrokenSequence)
{
    const struct {
        const char* tag;
        std::string in;
        std::string out;
    } cases[] = {
        {"lone continuation", "a\x80z", "a?z"},
        {"truncated at end", "a\xD0", "a?"},
        {"truncated before ascii", "\xE2\x82z", "?z"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"overlong three-byte", "\xE0\x80\xAF", "?"},
        {"surrogate", "\xED\xA0\x80", "?"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "?"},
        {"invalid lead", "\xFF\xFE", "??"},
        {"embedded NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"valid around broken", "Я\xC3Я", "\xDF?\xDF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(encodeCp1251(c.in), c.out);
    }
}
