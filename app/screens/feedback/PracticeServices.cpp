#include "screens/feedback/PracticeServices.h"

#include <QHash>

#include "analysis/PhonemeTable.h"
#include "widgets/SkinPictures.h"
#include "data/DatabaseOperations.h"
#include "config/AppUtilities.h"
#include "widgets/SkinStyle.h"

namespace varnolt {

PracticeServicePointers appPracticeServices;

PhonemeTable* PracticeServicePointers::phonemeTable() const {
    return phonemes ? phonemes : appPhonemeTable;
}

DatabaseOperations* PracticeServicePointers::database() const {
    return operations ? operations : appOperations;
}

QString uiText(const char* key, const char* defaultText) {
    const QString fallback = QString::fromUtf8(defaultText);
    return appUtilities ? appUtilities->text(QString::fromLatin1(key), fallback) : fallback;
}

QString uiTextOf(const QString& key) {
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
    };
    const QByteArray latin = key.toLatin1();
    return uiText(latin.constData(), kDefaults.value(key, ""));
}

int currentAccent() {
    return appUtilities ? appUtilities->currentAccentId : -1;
}

bool currentMale() {
    return appUtilities ? appUtilities->currentMale : true;
}

int skinValue(const char* key, int defaultValue) {
    return appUtilities ? appUtilities->skinInteger(QString::fromLatin1(key), defaultValue)
                        : defaultValue;
}

QWidget* makePanel(QWidget* parent, const QString& name, const QColor& colour) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
    return panel;
}

QWidget* makeDivider(QWidget* parent) {
    QWidget* d = makePanel(parent, QString(), skinColour(SkinColour::Divider));
    d->setFixedWidth(2);
    return d;
}

void paintCell(QWidget* cell, const QColor& colour, bool fill) {
    cell->setAutoFillBackground(fill);
    QPalette p = cell->palette();
    p.setColor(QPalette::Window, colour);
    cell->setPalette(p);
}

QFont standardFont() {
    QFont font = appUtilities ? toFont(appUtilities->itemFont) : QFont(QStringLiteral("Arial"));
    font.setPointSize(10);
    return font;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(standardFont());
    return label;
}

}  // namespace varnolt
