/*
 * Checks how texts get into a fixed-width record and back out of it. UTF-8 goes in through
 * `tagPerson::fromUtf8`, which stores Windows-1251, and comes out as raw bytes through
 * `fieldBytes` or as UTF-8 through `fieldText`. The table of cuts names a field by enumerator: one
 * helper puts a text in that field and another finds its bytes again, so a case needs no code of
 * its own.
 */
#include "Person.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace lendvault;

namespace {

std::string repeat(std::string_view unit, std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += unit;
    return s;
}

enum class Field { Name, Description, Person, Phone, Date };

struct FieldView {
    const char* data;
    std::size_t width;
};

// The pointer leads into `p`, so the record must outlive the view. Date leaves the switch and is
// returned after it, which gives the function a value to return on every path.
FieldView view(const tagPerson& p, Field f)
{
    switch (f) {
    case Field::Name: return {p.Name, sizeof p.Name};
    case Field::Description: return {p.Description, sizeof p.Description};
    case Field::Person: return {p.Person, sizeof p.Person};
    case Field::Phone: return {p.Phone, sizeof p.Phone};
    case Field::Date: break;
    }
    return {p.Date, sizeof p.Date};
}

tagPerson withText(Field f, std::string_view utf8)
{
    // The views not assigned stay empty, so the other four fields are stored empty. The
    // enumerators must keep the order of the parameters of `fromUtf8`: Phone is 3 and has to reach
    // the fourth one.
    std::string_view t[5];
    t[static_cast<int>(f)] = utf8;
    return tagPerson::fromUtf8(t[0], t[1], t[2], t[3], t[4]);
}

struct CutCase {
    const char* tag;
    Field field;
    std::string utf8;
    std::string stored;  // Windows-1251 bytes expected before the NUL
};

} // namespace

// Widths count Windows-1251 bytes, so a Cyrillic letter (two UTF-8 bytes)
// takes one byte of a field.
TEST(Person, TextIsCutToFieldWidthLessOne)
{
    const std::string zhe = "\xC6";  // Ж
    // In the mixed case, three Cyrillic letters and ". +7 (495) " make up 14 bytes of the 15-byte
    // field, so the digits 123 are dropped and the last byte stays NUL.
    const CutCase cases[] = {
        {"name latin 49", Field::Name, repeat("a", 49), repeat("a", 49)},
        {"name latin 50", Field::Name, repeat("a", 50), repeat("a", 49)},
        {"name latin 51", Field::Name, repeat("b", 51), repeat("b", 49)},
        {"name cyrillic 49", Field::Name, repeat("Ж", 49), repeat(zhe, 49)},
        {"name cyrillic 50", Field::Name, repeat("Ж", 50), repeat(zhe, 49)},
        {"description cyrillic 50", Field::Description, repeat("я", 50), repeat("\xFF", 49)},
        {"person latin 50", Field::Person, repeat("p", 50), repeat("p", 49)},
        {"phone latin 14", Field::Phone, repeat("7", 14), repeat("7", 14)},
        {"phone latin 15", Field::Phone, repeat("7", 15), repeat("7", 14)},
        {"phone cyrillic 15", Field::Phone, repeat("Ф", 15), repeat("\xD4", 14)},
        {"date latin 14", Field::Date, repeat("1", 14), repeat("1", 14)},
        {"date cyrillic 14", Field::Date, repeat("ё", 14), repeat("\xB8", 14)},
        {"date cyrillic 15", Field::Date, repeat("ё", 15), repeat("\xB8", 14)},
        {"mixed cut mid-letters", Field::Phone, "Тел. +7 (495) 123", "\xD2\xE5\xEB. +7 (495) "},
        {"empty", Field::Name, "", ""},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.tag);
        const tagPerson p = withText(c.field, c.utf8);
        const FieldView f = view(p, c.field);
        EXPECT_EQ(fieldBytes(f.data, f.width), c.stored);
        // The rest of the field is zero, so saved files are reproducible.
        for (std::size_t i = c.stored.size(); i < f.width; ++i)
            EXPECT_EQ(f.data[i], '\0') << "byte " << i;
    }
}

TEST(Person, ConstructorFillsFieldsInOrderAndZeroesTheRest)
{
    const tagPerson p("name", "about", "who", "phone", "date");
    EXPECT_EQ(fieldBytes(p.Name), "name");
    EXPECT_EQ(fieldBytes(p.Description), "about");
    EXPECT_EQ(fieldBytes(p.Person), "who");
    EXPECT_EQ(fieldBytes(p.Phone), "phone");
    EXPECT_EQ(fieldBytes(p.Date), "date");
    // `memcmp` compares the bytes behind each text too. The copies leave out the NUL, so the
    // default-constructed record has to supply it and the remaining zeros.
    tagPerson expected;
    std::memcpy(expected.Name, "name", 4);
    std::memcpy(expected.Description, "about", 5);
    std::memcpy(expected.Person, "who", 3);
    std::memcpy(expected.Phone, "phone", 5);
    std::memcpy(expected.Date, "date", 4);
    EXPECT_EQ(std::memcmp(&p, &expected, sizeof p), 0);
}

// A field without a NUL reads as its whole width and never runs on into the
// next field or past the record (the record is allocated on its own so that
// an overrun is caught by the address sanitizer).
TEST(Person, FieldWithoutNulReadsWholeWidthOnly)
{
    auto p = std::make_unique<tagPerson>();
    std::memset(static_cast<void*>(p.get()), 'x', sizeof(tagPerson));
    // Description gets a letter of its own, so a read that ran on from Name would bring in a 'y'
    // instead of one more 'x'.
    std::memset(p->Description, 'y', sizeof p->Description);
    std::memset(p->Date, 'z', sizeof p->Date);
    EXPECT_EQ(fieldBytes(p->Name), std::string(50, 'x'));
    EXPECT_EQ(fieldBytes(p->Description), std::string(50, 'y'));
    EXPECT_EQ(fieldBytes(p->Date), std::string(15, 'z'));
    EXPECT_EQ(fieldText(p->Date), std::string(15, 'z'));
}

TEST(Person, FieldTextDecodesWindows1251)
{
    const tagPerson p = tagPerson::fromUtf8("Книга «Война и мир»", "", "Пётр", "", "1.01.2000");
    EXPECT_EQ(fieldText(p.Name), "Книга «Война и мир»");
    EXPECT_EQ(fieldText(p.Person), "Пётр");
    EXPECT_EQ(fieldText(p.Description), "");
    EXPECT_EQ(fieldText(p.Date), "1.01.2000");
}

TEST(Person, UnencodableCharactersBecomeQuestionMarks)
{
    // One question mark stands for one code point, however many bytes it took: the emoji is four
    // UTF-8 bytes and leaves a single '?'.
    const struct {
        const char* utf8;
        const char* stored;
    } cases[] = {
        {"日本", "??"},
        {"a😀b", "a?b"},
        {"€ №", "\x88 \xB9"},
        {"Ǳ ß", "? ?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const tagPerson p = tagPerson::fromUtf8(c.utf8, "", "", "", "");
        EXPECT_EQ(fieldBytes(p.Name), c.stored);
    }
}

