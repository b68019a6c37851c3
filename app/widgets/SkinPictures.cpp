/*
 * Resolves skin keys to files, reads picture sizes and renders pictures at a given device pixel
 * ratio. pictureSize and loadPicture both go through sourceFile, which may swap the named file for
 * an SVG or @2x twin. Sizes live in a local hash and renderings in QPixmapCache, and
 * clearPictureCache empties both. skinColour and paintBackground turn the skin's stored colours
 * into palette colours.
 */
#include "widgets/SkinPictures.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QWidget>

#include <cmath>

#include "config/Skin.h"
#include "widgets/SkinStyle.h"

namespace varnolt {

namespace {

bool isSvg(const QString& file) {
    return file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ||
           file.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
}

// The file actually read for a named file: an SVG beside a named PNG wins, because it renders
// sharp at any scale. Empty when nothing readable exists.
QString sourceFile(const QString& fileName, qreal dpr, bool* isVector) {
    *isVector = false;
    if (fileName.isEmpty()) return QString();
    QString file = fileName;
    // Backslash paths from the skin file are normalised, so a Windows-style name still matches on
    // disk.
    file.replace('\\', '/');
    if (isSvg(file)) {
        *isVector = true;
        return QFileInfo(file).isFile() ? file : QString();
    }
    const QFileInfo info(file);
    const QString base = info.path() + '/' + info.completeBaseName();
    if (QFileInfo(base + QStringLiteral(".svg")).isFile()) {
        *isVector = true;
        return base + QStringLiteral(".svg");
    }
    // The @2x twin is only looked for at ratios above 1. pictureSize passes 1.0, so it measures
    // the named PNG rather than the twin.
    if (dpr > 1.0) {
        const QString twice = base + QStringLiteral("@2x.") + info.suffix();
        if (QFileInfo(twice).isFile()) return twice;
    }
    return info.isFile() ? file : QString();
}

QSize readPictureSize(const QString& file, bool vector);

}  // namespace

QString skinPictureFile(const Skin& skin, const QString& key) {
    QString file = skin.skinString(key, QString());
    file.replace('\\', '/');
    return file;
}

// Sizes read once per file; only readable files are remembered, so a file that appears later is
// still found.
static QHash<QString, QSize>& sizeCache() {
    static QHash<QString, QSize> cache;
    return cache;
}

QSize pictureSize(const QString& fileName) {
    bool vector = false;
    const QString file = sourceFile(fileName, 1.0, &vector);
    if (file.isEmpty()) return QSize();
    const auto known = sizeCache().constFind(file);
    if (known != sizeCache().constEnd()) return *known;
    const QSize size = readPictureSize(file, vector);
    if (!size.isEmpty()) sizeCache().insert(file, size);
    return size;
}

namespace {
QSize readPictureSize(const QString& file, bool vector) {
    if (vector) {
        QSvgRenderer renderer(file);
        if (!renderer.isValid()) return QSize();
        const QSize size = renderer.defaultSize();
        return size.isEmpty() ? QSize() : size;
    }
    QImageReader reader(file);
    QSize size = reader.size();
    // Some formats report no size without decoding, so in that case the image is read in full.
    if (!size.isValid()) {
        const QImage image = reader.read();
        size = image.size();
    }
    return size.isEmpty() ? QSize() : size;
}
}  // namespace

QPixmap loadPicture(const QString& fileName, qreal dpr, const QSize& logicalSize) {
    if (dpr <= 0) dpr = 1.0;
    bool vector = false;
    const QString file = sourceFile(fileName, dpr, &vector);
    if (file.isEmpty()) return QPixmap();

    // The key combines the resolved file, the requested logical size and the ratio, so one file
    // can have several cached renderings at once.
    const QString cacheKey = QStringLiteral("varnolt-pic:%1:%2x%3@%4")
                                 .arg(file)
                                 .arg(logicalSize.width())
                                 .arg(logicalSize.height())
                                 .arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(cacheKey, &cached)) return cached;

    QPixmap result;
    if (vector) {
        QSvgRenderer renderer(file);
        if (!renderer.isValid()) return QPixmap();
        QSize logical = logicalSize.isEmpty() ? renderer.defaultSize() : logicalSize;
        if (logical.isEmpty()) return QPixmap();
        // Rounded up so the device image covers the whole logical size: 20 x 20 at ratio 1.5 gives
        // 30 x 30, and 15 x 15 at 1.5 gives 23 x 23.
        const QSize device(int(std::ceil(logical.width() * dpr)),
                           int(std::ceil(logical.height() * dpr)));
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing fills the whole device image.
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
        painter.end();
        result = QPixmap::fromImage(image);
    } else {
        QImageReader reader(file);
        QImage image = reader.read();
        if (image.isNull()) return QPixmap();
        // The 2x twin of a named PNG is shown at half its pixel size.
        const bool twice = file.contains(QLatin1String("@2x."));
        QSize logical = logicalSize;
        // Without a requested size, a @2x file of 64 x 64 pixels is shown at 32 x 32 logical
        // pixels.
        if (logical.isEmpty()) logical = twice ? image.size() / 2 : image.size();
        const QSize device(int(std::ceil(logical.width() * dpr)),
                           int(std::ceil(logical.height() * dpr)));
        // Bitmaps are rescaled to the exact device size, ignoring aspect. Callers that need
        // proportions must pass a matching size, as ScoreBar does.
        if (image.size() != device)
            image = image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        result = QPixmap::fromImage(image);
    }
    // Tagged with the ratio so that painters draw it at its logical size rather than its device
    // size.
    result.setDevicePixelRatio(dpr);
    QPixmapCache::insert(cacheKey, result);
    return result;
}

QPixmap skinPicture(const Skin& skin, const QString& key, qreal dpr, const QSize& logicalSize) {
    return loadPicture(skinPictureFile(skin, key), dpr, logicalSize);
}

void clearPictureCache() {
    QPixmapCache::clear();
    sizeCache().clear();
}

QColor skinColour(const Skin& skin, SkinColour which) {
    int value = 0;
    switch (which) {
        // Each case reads one stored integer from the skin, and colorFromStored decodes its byte
        // order.
        case SkinColour::Background:
            value = skin.defBackgroundColor;
            break;
        case SkinColour::AltBackground:
            value = skin.defAltBackgroundColor;
            break;
        case SkinColour::Highlight:
            value = skin.defHighlightColor;
            break;
        case SkinColour::Control:
            value = skin.defControlColor;
            break;
        case SkinColour::ControlContrast:
            value = skin.defControlContrast;
            break;
        case SkinColour::Border:
            value = skin.defBorderColor;
            break;
        case SkinColour::Divider:
            value = skin.defDividerColor;
            break;
        case SkinColour::Hover:
            value = skin.defHoverColor;
            break;
    }
    return colorFromStored(value);
}

void paintBackground(QWidget* widget, const QColor& colour) {
    if (!widget) return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without auto-fill the palette's Window colour would not be painted behind the widget.
    widget->setAutoFillBackground(true);
}

}  // namespace varnolt
