// SkinStyle: the skin's fonts and stored colour values as Qt fonts and colours. The configuration
// keeps them as plain values so that it needs no GUI library; widgets turn them into Qt's types here.
#pragma once

#include <QColor>
#include <QFont>

#include "config/Skin.h"

namespace varnolt {

// The font with its name, size (when positive), weight and underline.
QFont toFont(const SkinFont& font);
// The font's stored colour.
QColor toColor(const SkinFont& font);
// A stored colour value (red in the low byte, green, blue in the third byte) as a QColor.
QColor colorFromStored(int value);

}  // namespace varnolt
