#pragma once

#include "Person.h"

#include <QString>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace lendvault {

// A record field's text, decoded from Windows-1251, for display.
template <std::size_t N>
QString fieldString(const char (&field)[N])
{
    const std::string text = fieldText(field);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A record's five texts in record order: Name, Description, Person, Phone,
// Date.
inline constexpr int RecordTextCount = 5;
using RecordTexts = std::array<QString, RecordTextCount>;

RecordTexts recordTexts(const tagPerson& record);

// One of them, by its place in record order (0 the Name … 4 the Date): its
// bytes as the reading rule gives them, and its text.
std::string_view recordFieldBytes(const tagPerson& record, int field);
QString recordText(const tagPerson& record, int field);

// Stores into `record` each of `now` that differs from `before` (what the
// user was shown of it). A field left as it was keeps every byte, including
// whatever follows its terminator.
void storeChangedTexts(tagPerson& record, const RecordTexts& before, const RecordTexts& now);

// The five texts as one tab-separated line, for the clipboard: a tab or a
// line break inside a text becomes a space.
QString recordLine(const RecordTexts& texts);

} // namespace lendvault
