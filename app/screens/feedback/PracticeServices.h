// What the practice-loop frames share: the services they use (set once by the program, replaced
// by tests), UI texts with their English defaults, and small widget helpers.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace varnolt {

class AnalysisClient;
class SoundPlayer;
class PhonemeTable;
class DatabaseOperations;

// The program's services for the practice loop. The program fills PracticeServices once its
// analyser client, sound form, phoneme table and operations exist; a frame made before that
// finds them when it needs them.
struct PracticeServices {
    AnalysisClient* analysisClient = nullptr;
    SoundPlayer* sound = nullptr;
    PhonemeTable* phonemes = nullptr;    // null: the program's PhonemeInformation
    DatabaseOperations* operations = nullptr;  // null: the program's appOperations

    PhonemeTable* phonemeTable() const;
    DatabaseOperations* database() const;
};
extern PracticeServices appPracticeServices;

// A language text, or the default when no language file is loaded.
QString uiText(const char* key, const char* defaultText);
// The same for a key decided at run time (comments, advice), with its English default.
QString uiTextOf(const QString& key);
// The current accent and voice gender of the logged-on user.
int currentAccent();
bool currentMale();
// A skin integer with its default.
int skinValue(const char* key, int defaultValue);

// A plain panel with a solid background colour.
QWidget* makePanel(QWidget* parent, const QString& name, const QColor& colour);
// The thin vertical line between the cells of a result row.
QWidget* makeDivider(QWidget* parent);
// Gives a row cell a background colour, or lets the row's own show through (fill false).
void paintCell(QWidget* cell, const QColor& colour, bool fill);
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text);
// The program's standard text font.
QFont standardFont();

}  // namespace varnolt
