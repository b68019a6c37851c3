// WidgetStyle: what a widget reads to draw itself, the skin (colours, pictures, fonts) and the
// language texts. Widgets are handed one through their constructors and keep it; the program's
// AppContext owns the skin and the texts for as long as any widget lives, tests build their own.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "config/LanguageTexts.h"
#include "config/Skin.h"
#include "widgets/SkinPictures.h"
#include "widgets/SkinStyle.h"

namespace varnolt {

struct WidgetStyle {
    const Skin& skin;
    const LanguageTexts& texts;

    // The language text of key, or its English default.
    QString text(const QString& key, const QString& english = QString()) const {
        return texts.text(key, english);
    }
    QString text(const char* key, const char* english) const {
        return texts.text(QString::fromLatin1(key), QString::fromUtf8(english));
    }
    QColor colour(SkinColour which) const { return skinColour(skin, which); }
    QString pictureFile(const QString& key) const { return skinPictureFile(skin, key); }
    QFont titleFont() const { return toFont(skin.titleFont); }
    QFont itemFont() const { return toFont(skin.itemFont); }
    QFont breadcrumbFont() const { return toFont(skin.breadcrumbFont); }
    QColor itemColour() const { return toColor(skin.itemFont); }
    QColor titleColour() const { return toColor(skin.titleFont); }
};

}  // namespace varnolt
