/*
 * Checks the Windows-1251 decoder and encoder against an independent converter, the oracle, and
 * against tables of fixed inputs and outputs. Single bytes are decoded and compared first, then
 * encoded back, and then single code points are encoded and compared. The remaining tests cover
 * what the oracle comparisons do not: broken UTF-8, and text placed at many offsets within a run
 * of ASCII. Tests that need the oracle skip themselves when OracleMissing holds a reason; the
 * others run regardless.
 */
#include "Cp1251.h"

#include "Cp1251Oracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lendvault;
using namespace lendvault::test;

TEST(Cp1251, EveryByteDecodesAsIconvDoes)
{
    if (!OracleMissing.empty())
        GTEST_SKIP() << OracleMissing;
    ASSERT_TRUE(oracleDecode('A')) << "the oracle has no WINDOWS-1251 converter";
    int rejected = 0;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::string ours = decodeCp1251(byte);
        if (const auto oracle = oracleDecode(static_cast<unsigned char>(b))) {
            EXPECT_EQ(ours, *oracle);
            EXPECT_EQ(ours, utf8Of(cp1251ToUnicode(static_cast<unsigned char>(b))));
        } else {
            // The oracle may refuse one byte only, 0x98, which Windows-1251 leaves undefined; ours
            // must turn it into U+FFFD, three bytes in UTF-8. The count after the loop fails if
            // the oracle refuses no byte at all.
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
        // 0x98 decodes to U+FFFD, which has no Windows-1251 form, so it would come back as '?' and
        // not as itself.
        if (b == 0x98)
            continue;
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(encodeCp1251(decodeCp1251(byte)), byte);
    }
    // The same 255 bytes in one string, so characters of different UTF-8 lengths follow one
    // another; byte 0 comes first and must not end the text.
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
    if (!OracleMissing.empty())
        GTEST_SKIP() << OracleMissing;
    for (char32_t cp = 1; cp < OracleCodePointEnd; ++cp) {
        if (!isOracleCodePoint(cp))
            continue;
        const auto oracle = oracleEncode(cp);
        const std::string ours = encodeCp1251(utf8Of(cp));
        // An oracle answer of any length but one byte counts as no form.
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
    // How many '?' come out depends on where a sequence breaks. C0 can never lead, so C0 AF gives
    // two; E0 can, so E0 80 AF gives one. A byte that cannot continue the sequence is kept: E2 82
    // z gives "?z".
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

// Runs of ASCII are copied many bytes at a time: whatever follows a run,
// wherever the run ends, comes out as it does alone, and nothing is
// written past the room the input's length gives.
TEST(Cp1251, WhatFollowsARunOfAsciiOfAnyLength)
{
    const struct {
        const char* tag;
        std::string in;
        bool undefinedByte;
        std::string out;
        Cp1251Fit fit;
    } cases[] = {
        {"nothing", "", false, "", Cp1251Fit::Whole},
        {"a Cyrillic word", "Привет", false, "\xCF\xF0\xE8\xE2\xE5\xF2", Cp1251Fit::Whole},
        {"small yo", "ё", false, "\xB8", Cp1251Fit::Whole},
        {"capital yo", "Ё", false, "\xA8", Cp1251Fit::Whole},
        {"numero sign, three bytes", "№", false, "\xB9", Cp1251Fit::Whole},
        {"no form", "\xE2\x98\x83", false, "?", Cp1251Fit::Replaced},
        {"U+0098 has no form", "\xC2\x98", false, "?", Cp1251Fit::Replaced},
        {"U+0098 as the undefined byte", "\xC2\x98", true, "\x98", Cp1251Fit::Whole},
        {"a lead byte with nothing after it", "\xD0", false, "?", Cp1251Fit::Malformed},
        {"a three-byte form cut short", "\xE2\x84", false, "?", Cp1251Fit::Malformed},
        {"a lone continuation byte", "\x80", false, "?", Cp1251Fit::Malformed},
    };
    // 41 lengths before and 3 after move each case across block boundaries and to the very end of
    // the input.
    for (const auto& c : cases)
    for (std::size_t before = 0; before <= 40; ++before)
    for (const std::size_t after : {0, 1, 17}) {
        SCOPED_TRACE(testing::Message() << c.tag << ", " << before << " bytes before, " << after << " after");
        const std::string in = std::string(before, 'a') + c.in + std::string(after, 'z');
        // Exactly the input's length is enough, since each output byte uses up at least one input
        // byte: "Привет" takes 12 and gives 6.
        std::vector<char> room(in.size());
        const Cp1251Written written = writeCp1251(room.data(), in, c.undefinedByte);
        // Must stop the test here, as the next check reads written.size bytes from room.
        ASSERT_LE(written.size, room.size());
        EXPECT_EQ(std::string(room.data(), written.size), std::string(before, 'a') + c.out + std::string(after, 'z'));
        EXPECT_EQ(written.fit, c.fit);
    }
}
