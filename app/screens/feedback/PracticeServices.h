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
class PictureLists;
class DatabaseOperations;
class ContentRepository;
class ProgressRepository;
struct Session;
class LanguageTexts;
class Skin;
class PracticeScoreUploader;

// What the screens of the practice loop use, handed down through their constructors (practice
// screen, theme chooser, feedback block, recorder, mouth diagram, pronunciation tab). The
// program's AppContext owns every one of them for as long as any screen lives; tests build
// their own.
struct PracticeServices {
    AnalysisClient* analysisClient;  // null when the program runs without an analysis engine
    SoundPlayer& soundPlayer;
    PhonemeTable& phonemeTable;
    PictureLists& pictures;
    ContentRepository& content;
    ProgressRepository& progress;
    Session& session;
    const LanguageTexts& texts;
    const Skin& skin;
    PracticeScoreUploader& scoreUploader;
};

// The program-wide pointers the practice loop reads until the screens take PracticeServices.
// The program fills them once its analyser client, sound form, phoneme table and operations
// exist; a frame made before that finds them when it needs them.
struct PracticeServicePointers {
    AnalysisClient* analysisClient = nullptr;
    SoundPlayer* sound = nullptr;
    PhonemeTable* phonemes = nullptr;    // null: the program's PhonemeInformation
    DatabaseOperations* operations = nullptr;  // null: the program's appOperations

    PhonemeTable* phonemeTable() const;
    DatabaseOperations* database() const;
};
extern PracticeServicePointers appPracticeServices;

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
