// What the practice-loop frames share: the services they use (set once by the program, replaced
// by tests), UI texts with their English defaults, and small widget helpers.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

class TLumeriser;
class TfrmSound;
class TPhonemeInformation;
class TDatabaseOperations;

// The program's services for the practice loop. The program fills PracticeServices once its
// analyser client, sound form, phoneme table and operations exist; a frame made before that
// finds them when it needs them.
struct TPracticeServices {
    TLumeriser* Lumeriser = nullptr;
    TfrmSound* Sound = nullptr;
    TPhonemeInformation* Phonemes = nullptr;    // null: the program's PhonemeInformation
    TDatabaseOperations* Operations = nullptr;  // null: the program's dtmOperations

    TPhonemeInformation* PhonemeTable() const;
    TDatabaseOperations* Database() const;
};
extern TPracticeServices PracticeServices;

// A language text, or the default when no language file is loaded.
QString UiText(const char* key, const char* defaultText);
// The same for a key decided at run time (comments, advice), with its English default.
QString UiTextOf(const QString& key);
// The current accent and voice gender of the logged-on user.
int CurrentAccent();
bool CurrentMale();
// A skin integer with its default.
int SkinValue(const char* key, int defaultValue);

// A plain panel with a solid background colour.
QWidget* MakePanel(QWidget* parent, const QString& name, const QColor& colour);
// The thin vertical line between the cells of a result row.
QWidget* MakeDivider(QWidget* parent);
// Gives a row cell a background colour, or lets the row's own show through (fill false).
void PaintCell(QWidget* cell, const QColor& colour, bool fill);
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text);
// The program's standard text font.
QFont StandardFont();
