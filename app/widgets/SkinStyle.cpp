/*
 * Converts the skin's plain font and colour values into QFont and QColor.
 */
#include "widgets/SkinStyle.h"

namespace varnolt {

QColor colorFromStored(int value) {
    // 0x00FF8040 gives red 64, green 128 and blue 255; the top byte is ignored.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QFont toFont(const SkinFont& font) {
    QFont result(font.name);
    if (font.pointSize > 0) result.setPointSize(font.pointSize);
    result.setBold(font.bold);
    result.setUnderline(font.underline);
    return result;
}

QColor toColor(const SkinFont& font) {
    return colorFromStored(font.color);
}

}  // namespace varnolt
