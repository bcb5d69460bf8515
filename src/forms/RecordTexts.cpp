/*
 * Converts a record's five fixed-width Windows-1251 fields to display texts and back, and joins
 * the texts into a clipboard line. The functions share one field order, so an index means the same
 * field in each.
 */
#include "RecordTexts.h"

#include "Cp1251.h"

#include <QStringList>

namespace lendvault {

RecordTexts recordTexts(const tagPerson& record)
{
    return {fieldString(record.Name), fieldString(record.Description), fieldString(record.Person),
            fieldString(record.Phone), fieldString(record.Date)};
}

std::string_view recordFieldBytes(const tagPerson& record, int field)
{
    switch (field) {
    case 0:
        return fieldBytes(record.Name);
    case 1:
        return fieldBytes(record.Description);
    case 2:
        return fieldBytes(record.Person);
    case 3:
        return fieldBytes(record.Phone);
    // Takes 4, the Date, and also a number outside the range.
    default:
        return fieldBytes(record.Date);
    }
}

QString recordText(const tagPerson& record, int field)
{
    return QString::fromStdString(decodeCp1251(recordFieldBytes(record, field)));
}

void storeChangedTexts(tagPerson& record, const RecordTexts& before, const RecordTexts& now)
{
    struct Field {
        char* bytes;
        std::size_t width;
    };
    // Must stand in the order of recordTexts(), since the loop pairs entries by index: if only
    // now[3] differs, only Phone is stored.
    const Field fields[RecordTextCount] = {
        {record.Name, tagPerson::NameWidth},   {record.Description, tagPerson::DescriptionWidth},
        {record.Person, tagPerson::PersonWidth}, {record.Phone, tagPerson::PhoneWidth},
        {record.Date, tagPerson::DateWidth},
    };
    for (int f = 0; f < RecordTextCount; ++f)
        if (now[f] != before[f])
            storeField(fields[f].bytes, fields[f].width, encodeCp1251(now[f].toStdString()));
}

QString recordLine(const RecordTexts& texts)
{
    QStringList parts;
    for (QString text : texts) {
        // Works on a copy, so the caller's texts stay as they are. Each character is replaced
        // singly: "a\r\nb" gets two spaces. An empty text still keeps its column.
        for (QChar& c : text)
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        parts << text;
    }
    return parts.join(u'\t');
}

} // namespace lendvault
