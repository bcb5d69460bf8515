#include "RecordTexts.h"

#include "Cp1251.h"

#include <QStringList>

namespace lendvault {

RecordTexts recordTexts(const tagPerson& record)
{
    return {fieldString(record.Name), fieldString(record.Description), fieldString(record.Person),
            fieldString(record.Phone), fieldString(record.Date)};
}

void storeChangedTexts(tagPerson& record, const RecordTexts& before, const RecordTexts& now)
{
    struct Field {
        char* bytes;
        std::size_t width;
    };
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
        for (QChar& c : text)
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        parts << text;
    }
    return parts.join(u'\t');
}

} // namespace lendvault
