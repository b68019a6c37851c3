// What the practice-loop frames share: the services they are handed, UI texts with their English
// defaults, and small widget helpers.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "widgets/SkinPictures.h"
#include "widgets/WidgetStyle.h"

namespace varnolt {

class AnalysisClient;
class AppConfig;
class SoundPlayer;
class PhonemeTable;
class PictureLists;
class ContentRepository;
class ProgressRepository;
class ReportQueries;
struct Session;
class LanguageTexts;
class MessagePresenter;
class Skin;
class PracticeScoreUploader;
class ItemList;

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
    ProgressRepository& progress;  // where attempts are saved
    ReportQueries& reports;
    Session& session;
    AppConfig& config;  // the recorder stores the learner's speaking threshold in it
    MessagePresenter& messages;
    const LanguageTexts& texts;
    const Skin& skin;
    PracticeScoreUploader& scoreUploader;

    WidgetStyle style() const { return {skin, texts}; }
    // A language text, or its English default when the language file lacks it.
    QString text(const char* key, const char* english) const;
    // The same for a key decided at run time (comments, advice), with its English default.
    QString textOf(const QString& key) const;
    // A skin integer with its default.
    int skinValue(const char* key, int defaultValue) const;
    QColor colour(SkinColour which) const { return skinColour(skin, which); }
    // The screens' standard text font.
    QFont standardFont() const;
};

// A plain panel with a solid background colour.
QWidget* makePanel(QWidget* parent, const QString& name, const QColor& colour);
// The thin vertical line between the cells of a result row, in the skin's divider colour.
QWidget* makeDivider(QWidget* parent, const QColor& colour);
// Gives a row cell a background colour, or lets the row's own show through (fill false).
void paintCell(QWidget* cell, const QColor& colour, bool fill);
QLabel* makeLabel(const QFont& font, QWidget* parent, const QString& name, const QString& text);
// The height at which an item list shows its captions and every row without a scroll bar of its
// own: the result tabs take it, and the practice screen's feedback area scrolls as a whole.
int fullListHeight(const ItemList& list);

}  // namespace varnolt
