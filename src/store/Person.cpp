/*
 * Writes and reads the fixed-width text fields of a record; both constructors set every byte, so
 * no stale memory reaches a saved file.
 */
#include "Person.h"

#include <cstring>

namespace lendvault {

tagPerson::tagPerson() noexcept
{
    std::memset(this, 0, sizeof(*this));
}

tagPerson::tagPerson(std::string_view name, std::string_view description, std::string_view person,
                     std::string_view phone, std::string_view date) noexcept
{
    storeField(Name, NameWidth, name);
    storeField(Description, DescriptionWidth, description);
    storeField(Person, PersonWidth, person);
    storeField(Phone, PhoneWidth, phone);
    storeField(Date, DateWidth, date);
}

tagPerson tagPerson::fromUtf8(std::string_view name, std::string_view description, std::string_view person,
                              std::string_view phone, std::string_view date)
{
    // The encoded strings last until this full expression ends, so the views of them hold while
    // the constructor copies.
    return tagPerson(encodeCp1251(name), encodeCp1251(description), encodeCp1251(person),
                     encodeCp1251(phone), encodeCp1251(date));
}

void storeField(char* field, std::size_t width, std::string_view text) noexcept
{
    if (width == 0)
        return;
    // Leaves room for the NUL: a 15-byte field keeps at most 14. The early return stops width - 1
    // from wrapping.
    const std::size_t n = text.size() < width - 1 ? text.size() : width - 1;
    if (n > 0)
        std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, width - n);
}

std::string_view fieldBytes(const char* field, std::size_t width) noexcept
{
    const void* nul = std::memchr(field, 0, width);
    const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width;
    // A view into the field itself, valid only as long as the field is.
    return {field, n};
}

} // namespace lendvault
