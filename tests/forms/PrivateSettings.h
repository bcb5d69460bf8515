#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// The settings of a test program go to a folder of its own, never the
// user's own and never another test program's: ctest runs programs side by
// side, and one program's writes to a shared file would reach the reads of
// another.
inline void keepSettingsPrivate()
{
    QStandardPaths::setTestModeEnabled(true);
    static const QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
}
