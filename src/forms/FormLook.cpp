#include "FormLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace lendvault {

namespace {

double relativeLuminance(const QColor& colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// `colour` moved `step` 255ths of the way to white, in the 8 bits a
// channel is drawn with.
QColor towardsWhite(const QColor& colour, int step)
{
    const auto channel = [step](int value) { return value + ((255 - value) * step + 127) / 255; };
    return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()));
}

// A face the forms can be drawn in, and its size for the designed 11
// pixels: `pixels` / 11 of the designed size.
struct Face {
    const char* family;
    int pixels;
};

// In order of preference; the first one installed is taken.
constexpr Face Faces[] = {
#ifdef Q_OS_WIN
    // The designed family is a bitmap face on Windows, whose Western edition
    // has no Cyrillic: every caption would be drawn by a fallback face (a
    // serif one under Wine) and cut off. Its TrueType twin is drawn to the
    // same widths and has Cyrillic on every Windows, in every locale.
    {"Microsoft Sans Serif", 11},
    {"Tahoma", 11},
    // Wine over a Linux desktop: the Windows style takes more of a button
    // for its frame than Linux's, and FreeSans at the designed size is what
    // keeps every caption inside.
    {"FreeSans", 11},
#else
    {"MS Sans Serif", 11},
    // Measured over the forms' captions: FreeSans at 12 pixels is within 6%
    // of the designed 11-pixel face's widths, and its 12-pixel lines keep to
    // the designed 13-pixel rows.
    {"FreeSans", 12},
#endif
};

// The first of Faces installed; null for none.
const Face* installedFace()
{
    // Naming a family that is not installed would send every font the forms
    // use (each style and script) through fontconfig's full fallback sort,
    // only to arrive at the system's sans; so it is named only where present.
    // The list of installed families is looked at once: hasFamily() would
    // resolve the name through fontconfig's aliases at every call, which
    // costs more than building the whole main window.
    const QStringList families = QFontDatabase::families();
    for (const Face& face : Faces) {
        if (families.contains(QLatin1String(face.family), Qt::CaseInsensitive))
            return &face;
    }
    return nullptr;
}

} // namespace

QFont formFont(int designedPixels)
{
    static const Face* const face = installedFace();
    // One family only: with a second one Qt sorts every installed font for
    // fallbacks as soon as each style and script of the face is first used,
    // at start-up; with one, that search is made only when a character the
    // face lacks is drawn.
    QFont font;
    if (face) {
        font.setFamily(QLatin1String(face->family));
        font.setPixelSize((designedPixels * face->pixels + 5) / 11);
    } else {
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        font.setPixelSize(designedPixels);
    }
    return font;
}

void applyFormLook(QWidget* form)
{
    form->setFont(formFont());
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form->setPalette(palette);
}

void makeFormFontTheApplicationFont()
{
    // A line edit lays its text out in the application's font before it
    // takes its parent's, so with the system's font there, the first field
    // of a form loaded a second family and its fallbacks at start-up for
    // nothing.
    QFont system = QApplication::font();
#ifdef Q_OS_WIN
    // Wine without the Windows fonts names a dialog family that it does not
    // have, and Qt draws those boxes in a serif fallback: they take the
    // forms' sans at the system's size instead.
    if (!QFontInfo(system).exactMatch())
        system.setFamily(formFont().family());
#endif
    // Setting the application's font forgets the per-class ones: it comes first.
    QApplication::setFont(formFont());
    for (const char* platformOwn : {"QMessageBox", "QMenu", "QTipLabel"})
        QApplication::setFont(system, platformOwn);
}

int captionRoom(const QString& caption)
{
    // Title bars draw their caption in a bold face of about the system's
    // size, beside an icon and up to three buttons of some 24 pixels each.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    constexpr int iconAndButtons = 4 * 24 + 24;
    return QFontMetrics(titleFont).horizontalAdvance(caption) + iconAndButtons;
}

void makeRoomForCaption(QMessageBox& box)
{
    // The box's layout is a grid that it fixes its size from; a spacer row
    // across it is the one way to give it a minimum width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(captionRoom(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor readableColour(const QColor& designed, const QPalette& palette)
{
    const QColor background = palette.color(QPalette::Button);
    const bool dark = relativeLuminance(palette.color(QPalette::WindowText)) > relativeLuminance(background);
    if (!dark || contrastRatio(designed, background) >= MinimumContrast)
        return designed;
    // On a dark face the contrast grows with every step towards white: the
    // first step that reaches the minimum keeps most of the designed hue.
    int low = 0;
    int high = 255;
    while (low < high) {
        const int step = (low + high) / 2;
        if (contrastRatio(towardsWhite(designed, step), background) >= MinimumContrast)
            high = step;
        else
            low = step + 1;
    }
    const QColor lightened = towardsWhite(designed, high);
    // A face too light for even white to stand out: the scheme's own text.
    return contrastRatio(lightened, background) >= MinimumContrast ? lightened
                                                                    : palette.color(QPalette::WindowText);
}

QString spokenName(const QString& caption)
{
    // A mnemonic's ampersand is drawn as an underline, never said; "&&"
    // stands for an ampersand of the caption's own.
    QString name;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == u'&')
            continue;
        name += caption[i];
    }
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

} // namespace lendvault
