#pragma once

#include "Cp1251.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lendvault::test {

// One record as it lies in a file: five Windows-1251 fields, each cut to its
// width (a text of the full width keeps no NUL) and padded with zero bytes.
inline std::string recordBytes(std::string_view name, std::string_view description = {},
                               std::string_view person = {}, std::string_view phone = {},
                               std::string_view date = {})
{
    std::string bytes;
    auto field = [&bytes](std::string_view utf8, std::size_t width) {
        std::string text = encodeCp1251(utf8);
        text.resize(width, '\0');
        bytes += text;
    };
    field(name, 50);
    field(description, 50);
    field(person, 50);
    field(phone, 15);
    field(date, 15);
    return bytes;
}

// A temporary folder of category files.
class DataFolder {
public:
    std::filesystem::path path() const { return std::filesystem::path(m_dir.path().toStdString()); }
    QString file(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    void write(const char* name, const std::string& bytes) const
    {
        QFile f(file(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write a fixture file");
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    // The file's bytes, or "<missing>" / "<not a file>".
    std::string read(const char* name) const
    {
        const QFileInfo info(file(name));
        if (!info.exists())
            return "<missing>";
        if (!info.isFile())
            return "<not a file>";
        QFile f(file(name));
        if (!f.open(QIODevice::ReadOnly))
            return "<unreadable>";
        return f.readAll().toStdString();
    }

private:
    QTemporaryDir m_dir;
};

// Acts on the window `find` gives as soon as it gives one (boxes and menus
// run their own event loop, so the test must be ready before the action that
// opens one).
inline QTimer* onceUp(QWidget* (*find)(), std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, find, act = std::move(act)] {
        QWidget* up = find();
        if (!up)
            return;
        timer->stop();
        timer->deleteLater();
        act(up);
    });
    timer->start();
    return timer;
}

inline void onNextModal(std::function<void(QWidget*)> act)
{
    onceUp(&QApplication::activeModalWidget, std::move(act));
}

inline void onNextPopup(std::function<void(QWidget*)> act)
{
    onceUp(&QApplication::activePopupWidget, std::move(act));
}

} // namespace lendvault::test
