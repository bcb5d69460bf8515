#pragma once

#include <QString>

namespace lendvault {

// The windows' own texts stand in the sources as UTF-8 literals.
inline QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace lendvault
