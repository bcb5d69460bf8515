#include "WindowIcon.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>

namespace lendvault {

QIcon programIcon()
{
    // The PNG renderings of the SVG artwork: PNG is built into Qt, so the
    // icon needs no image plugin at start-up. Every size of a window icon
    // goes to the display at start-up; title bars and window lists draw at
    // these, and larger pictures (a launcher's) come from the desktop
    // entry's icon.
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(iconPixmap(size));
    return icon;
}

QPixmap iconPixmap(int size)
{
    // The window's pictures and the About box's show the icon's 32-pixel
    // size too: it is decoded once.
    const QString key = QStringLiteral("lendvault-icon-%1").arg(size);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Without format detection the reader goes straight to the built-in PNG
    // decoder; with it, it would first load every image-format plugin to ask
    // each whether it reads PNG.
    QImageReader reader(QStringLiteral(":/icons/lendvault-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    pixmap = QPixmap::fromImage(reader.read());
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap iconPicture(int size, qreal ratio)
{
    const int pixels = qRound(size * ratio);
    int from = 256;
    for (int rendered : {16, 32, 48, 64, 128, 256})
        if (rendered >= pixels) {
            from = rendered;
            break;
        }
    QPixmap picture = iconPixmap(from);
    if (picture.isNull())
        return picture;
    if (from != pixels)
        picture = picture.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace lendvault
