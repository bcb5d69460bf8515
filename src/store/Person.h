#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace lendvault {

// One item of the register: five fixed-width Windows-1251 text fields, 180
// bytes, byte-aligned. The same bytes live in memory and in the category file,
// so the layout must never change.
struct tagPerson {
    static constexpr std::size_t NameWidth = 50;
    static constexpr std::size_t DescriptionWidth = 50;
    static constexpr std::size_t PersonWidth = 50;
    static constexpr std::size_t PhoneWidth = 15;
    static constexpr std::size_t DateWidth = 15;

    char Name[NameWidth];
    char Description[DescriptionWidth];
    char Person[PersonWidth];
    char Phone[PhoneWidth];
    char Date[DateWidth];

    // All fields empty, every byte zero.
    tagPerson() noexcept;

    // Texts are Windows-1251 bytes, in field order; each is cut to its
    // field's width less one byte and NUL-terminated. The rest of a field is
    // zero-filled so that saved files are reproducible.
    tagPerson(std::string_view name, std::string_view description, std::string_view person,
              std::string_view phone, std::string_view date) noexcept;

    // The same from UTF-8 texts: each is encoded to Windows-1251 first, then
    // cut, so widths count Windows-1251 bytes.
    static tagPerson fromUtf8(std::string_view name, std::string_view description,
                              std::string_view person, std::string_view phone,
                              std::string_view date);
};

static_assert(sizeof(tagPerson) == 180);
static_assert(alignof(tagPerson) == 1);
static_assert(offsetof(tagPerson, Name) == 0);
static_assert(offsetof(tagPerson, Description) == 50);
static_assert(offsetof(tagPerson, Person) == 100);
static_assert(offsetof(tagPerson, Phone) == 150);
static_assert(offsetof(tagPerson, Date) == 165);
static_assert(std::is_trivially_copyable_v<tagPerson>);
static_assert(std::is_standard_layout_v<tagPerson>);

inline constexpr std::size_t RecordSize = sizeof(tagPerson);

// Field copy rule: stores `text` (Windows-1251 bytes) into a field of width
// `width`, cut to width - 1 bytes and NUL-terminated, the remainder zeroed.
void storeField(char* field, std::size_t width, std::string_view text) noexcept;

// Reading rule: the field's bytes up to its first NUL, or all `width` bytes
// when it has none. Never reads past the field.
std::string_view fieldBytes(const char* field, std::size_t width) noexcept;

template <std::size_t N>
std::string_view fieldBytes(const char (&field)[N]) noexcept
{
    return fieldBytes(field, N);
}

// The field's text decoded from Windows-1251 to UTF-8, for display.
template <std::size_t N>
std::string fieldText(const char (&field)[N]);

} // namespace lendvault

#include "Cp1251.h"

template <std::size_t N>
std::string lendvault::fieldText(const char (&field)[N])
{
    return decodeCp1251(fieldBytes(field, N));
}
