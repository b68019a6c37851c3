// Skin pictures and colours for the screens.
//
// A skin picture key's value is a file name ("[APPDIR]\Data\Skin\btn_ok.png" in the skin file,
// already a "/" path once the skin is loaded). Pictures are drawn as SVG and rendered at the size
// and device pixel ratio they are shown at, so they stay sharp at any scale. PNG files still load;
// when a PNG is named and an SVG of the same base name lies beside it, the SVG is used, and for a
// PNG alone a "name@2x.png" beside it is preferred on high-resolution screens.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

namespace varnolt {

class Skin;

// The file a skin key names; empty when the key is missing or no skin is loaded.
QString skinPictureFile(const Skin& skin, const QString& key);

// The picture's own size in logical pixels (an SVG's view box size, a PNG's pixel size); an
// invalid size when the file is missing or cannot be read.
QSize pictureSize(const QString& fileName);

// The picture rendered for a device pixel ratio. logicalSize empty: the picture's own size. The
// result carries the ratio (its devicePixelRatio() is dpr); null when the file is missing or
// cannot be read. Results are cached by file, size and ratio.
QPixmap loadPicture(const QString& fileName, qreal dpr = 1.0, const QSize& logicalSize = QSize());

// The same for the file a skin key names.
QPixmap skinPicture(const Skin& skin, const QString& key, qreal dpr = 1.0,
                    const QSize& logicalSize = QSize());

// Forgets every cached rendering (after a skin change).
void clearPictureCache();

// The skin colours (DEF_..._COLOR keys).
enum class SkinColour {
    Background,       // DEF_BACKGROUND_COLOR
    AltBackground,    // DEF_ALTBACKGROUND_COLOR
    Highlight,        // DEF_HIGHLIGHT_COLOR
    Control,          // DEF_CONTROL_COLOR
    ControlContrast,  // DEF_CONTROL_CONTRAST
    Border,           // DEF_BORDER_COLOR
    Divider,          // DEF_DIVIDER_COLOR
    Hover,            // DEF_HOVER_COLOR
};
QColor skinColour(const Skin& skin, SkinColour which);

// Fills the widget's background with a plain colour (auto-filled palette Window role).
void paintBackground(QWidget* widget, const QColor& colour);

}  // namespace varnolt
