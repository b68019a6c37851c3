/*
 * Provides text lookup with built-in English fallbacks, skin-driven values and fonts, and small
 * widget helpers shared by the feedback screens. text and textOf both resolve through the language
 * texts, and textOf adds a table of English defaults for advice keys that are only known at run
 * time. The free functions build panels, dividers and labels, and recolour cells through the
 * widget palette.
 */
#include "screens/feedback/PracticeServices.h"

#include <QHash>

#include "config/LanguageTexts.h"
#include "config/Skin.h"
#include "widgets/SkinPictures.h"
#include "widgets/SkinStyle.h"

namespace varnolt {

QString PracticeServices::text(const char* key, const char* english) const {
    // The key is read as Latin-1 and the English fallback as UTF-8.
    return texts.text(QString::fromLatin1(key), QString::fromUtf8(english));
}

QString PracticeServices::textOf(const QString& key) const {
    // English defaults for keys chosen at run time, such as the tongue and pitch advice keys.
    static const QHash<QString, const char*> kDefaults = {
        {QStringLiteral("PITCH_LOW"), "Your pitch is too low"},
        {QStringLiteral("PITCH_HIGH"), "Your pitch is too high"},
        {QStringLiteral("LOUDNESS_LOW"), "Too quiet"},
        {QStringLiteral("LOUDNESS_HIGH"), "Too loud"},
        {QStringLiteral("TIMING_SHORT"), "Too short"},
        {QStringLiteral("TIMING_LONG"), "Too long"},
        {QStringLiteral("TONGUE_UP"), "Raise your tongue"},
        {QStringLiteral("TONGUE_DOWN"), "Lower your tongue"},
        {QStringLiteral("TONGUE_BACK"), "Move your tongue back"},
        {QStringLiteral("TONGUE_FORWARD"), "Move your tongue forward"},
        {QStringLiteral("PITCH_ADVICE_GOOD"),
         "Your voice rises and falls much like the teacher's."},
        {QStringLiteral("PITCH_ADVICE_FAIR"),
         "Your voice rises and falls a little differently from the teacher's. Listen to the "
         "syllables with a comment and try again."},
        {QStringLiteral("PITCH_ADVICE_POOR"),
         "Your voice does not rise and fall like the teacher's yet. Listen to the teacher, copy "
         "the tune of the sentence, then try again."},
        {QStringLiteral("TIMING_ADVICE_GOOD"), "Your timing is much like the teacher's."},
        {QStringLiteral("TIMING_ADVICE_FAIR"),
         "Some syllables are longer or shorter than the teacher's. Listen to the syllables with "
         "a comment and try again."},
        {QStringLiteral("TIMING_ADVICE_POOR"),
         "Your timing is quite different from the teacher's. Listen to how long each syllable "
         "lasts, then try again."},
        {QStringLiteral("LOUDNESS_ADVICE_GOOD"),
         "You stress the syllables much like the teacher."},
        {QStringLiteral("LOUDNESS_ADVICE_FAIR"),
         "Some syllables are louder or softer than the teacher's. Listen to the syllables with "
         "a comment and try again."},
        {QStringLiteral("LOUDNESS_ADVICE_POOR"),
         "You stress different syllables from the teacher. Listen for the loud syllables, then "
         "try again."},
    };
    const QByteArray latin = key.toLatin1();
    // A key not in the table gets an empty English default.
    return text(latin.constData(), kDefaults.value(key, ""));
}

int PracticeServices::skinValue(const char* key, int defaultValue) const {
    return skin.skinInteger(QString::fromLatin1(key), defaultValue);
}

QFont PracticeServices::standardFont() const {
    QFont font = toFont(skin.itemFont);
    // The skin's item font is used with its size forced to 10 points.
    font.setPointSize(10);
    return font;
}

QWidget* makePanel(QWidget* parent, const QString& name, const QColor& colour) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    // Auto-fill makes the panel paint its own background in the palette's window colour.
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
    return panel;
}

QWidget* makeDivider(QWidget* parent, const QColor& colour) {
    QWidget* d = makePanel(parent, QString(), colour);
    // Dividers are 2 px wide and have no object name.
    d->setFixedWidth(2);
    return d;
}

void paintCell(QWidget* cell, const QColor& colour, bool fill) {
    // When fill is false, the colour is still stored but the cell does not paint its own
    // background. This is how paintPhonemeCells resets a cell to the parent's look.
    cell->setAutoFillBackground(fill);
    QPalette p = cell->palette();
    p.setColor(QPalette::Window, colour);
    cell->setPalette(p);
}

QLabel* makeLabel(const QFont& font, QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    return label;
}

}  // namespace varnolt
