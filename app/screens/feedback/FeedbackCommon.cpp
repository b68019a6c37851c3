/*
 * Holds the practice loop's single global service record and small lookups that fall back to
 * defaults when the program's modules are absent. TPracticeServices' override pointers fall back
 * to the program's globals on every call. Texts, accent, voice gender, skin integers and the font
 * come from dtmUtilities when it exists and otherwise from the given defaults. The panel helpers
 * colour a widget through its palette's Window role.
 */
#include "screens/feedback/FeedbackCommon.h"

#include <QHash>

#include "audio/client/TPhonemeInformationUnit.h"
#include "screens/components/SkinPictures.h"
#include "data/DatabaseOperations.h"
#include "shell/DUtilitiesDatamodule.h"

// This is the one instance that frames read; every member starts null through its default
// initialiser.
TPracticeServices PracticeServices;

TPhonemeInformation* TPracticeServices::PhonemeTable() const {
    // The fallback is checked on every call, so a table set after a frame was built is still
    // found.
    return Phonemes ? Phonemes : PhonemeInformation;
}

TDatabaseOperations* TPracticeServices::Database() const {
    return Operations ? Operations : dtmOperations;
}

QString UiText(const char* key, const char* defaultText) {
    const QString fallback = QString::fromUtf8(defaultText);
    // The key is converted as Latin-1 and the default as UTF-8.
    return dtmUtilities ? dtmUtilities->Text(QString::fromLatin1(key), fallback) : fallback;
}

QString UiTextOf(const QString& key) {
    // Built once on first use; it holds the English defaults for the keys the result frames choose
    // at run time.
    static const QHash<QString, const char*> defaults = {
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
    };
    // The key is turned into a Latin-1 byte array to fit UiText's const char* parameter; the array
    // lives until the call returns.
    const QByteArray latin = key.toLatin1();
    return UiText(latin.constData(), defaults.value(key, ""));
}

int CurrentAccent() {
    // Gives -1 when there is no utilities module.
    return dtmUtilities ? dtmUtilities->CurrentAccentId : -1;
}

bool CurrentMale() {
    // Gives true when there is no utilities module.
    return dtmUtilities ? dtmUtilities->CurrentMale : true;
}

int SkinValue(const char* key, int defaultValue) {
    return dtmUtilities ? dtmUtilities->SkinInteger(QString::fromLatin1(key), defaultValue)
                        : defaultValue;
}

QWidget* MakePanel(QWidget* parent, const QString& name, const QColor& colour) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    // Without auto-fill the palette's Window colour would not be painted behind the panel.
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
    return panel;
}

QWidget* MakeDivider(QWidget* parent) {
    // A 2-pixel-wide panel in the skin's divider colour.
    QWidget* d = MakePanel(parent, QString(), SkinColour(TSkinColour::Divider));
    d->setFixedWidth(2);
    return d;
}

void PaintCell(QWidget* cell, const QColor& colour, bool fill) {
    // With fill false the colour is still stored in the palette but is not painted.
    cell->setAutoFillBackground(fill);
    QPalette p = cell->palette();
    p.setColor(QPalette::Window, colour);
    cell->setPalette(p);
}

QFont StandardFont() {
    QFont font = dtmUtilities ? dtmUtilities->ItemFont.ToFont() : QFont(QStringLiteral("Arial"));
    // The size is forced to 10 points whatever size the item font carries.
    font.setPointSize(10);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(StandardFont());
    return label;
}
