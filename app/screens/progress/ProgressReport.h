// ProgressReport: the four progress report pages (overall, themes, assessments, phonemes) made
// from HTML templates and the tracker's figures, the week-by-week charts beside them, and the PDF
// of a page. No window: the progress screen shows what this writes.
//
// A page is filled from its template's "**" placeholders: the tracker's figures and texts
// (escaped), and tables, bars and charts this class builds as markup, in which every name from
// the database is escaped too. Report files and PDFs replace the old ones only when complete.
#pragma once

#include <QList>
#include <QString>

#include "data/ProgressTracker.h"
#include "data/Records.h"

namespace varnolt {

class AttemptHistory;
class ThemeCatalogue;
class LanguageTexts;

enum class ReportPage { Overall = 1, Themes = 2, Assessments = 3, Phonemes = 4 };

class ProgressReport {
  public:
    // reportFolder receives the report files and their chart pictures (it is made when
    // missing). templateFolder, when not empty, holds templates that replace the built-in ones.
    ProgressReport(ProgressTracker& tracker, AttemptHistory& history,
                   const ThemeCatalogue& catalogue, LanguageTexts& texts,
                   const QString& reportFolder);

    QString templateFolder;
    ReportFiller filler = ReportFiller::Standard;

    // Builds every table the pages show, for the learner (his id, accent and voice).
    void build(const User& learner, int accentId, bool male);

    // The page filled from its template, or empty with *error when the template cannot be read.
    QString pageHtml(ReportPage page, QString* error) const;
    // Fills the page and writes it as <reportFolder>/<name>.html; the file's path, or empty with
    // *error.
    QString writePage(ReportPage page, QString* error) const;
    QString reportFolder() const { return m_folder; }
    static QString pageFileName(ReportPage page);

    // The page's HTML printed to a PDF file (a temporary file renamed over pdfPath when done).
    static bool exportPdf(const QString& html, const QString& baseFolder, const QString& pdfPath,
                          QString* error);

    // Markup helpers (public for the tests): a bar of value 0..100 with its figure.
    static QString barHtml(int value, const QString& colour);

  private:
    QString templateText(ReportPage page, QString* error) const;
    QList<ReportValue> values() const;
    QString levelTable(const QList<LevelFigures>& levels, bool themes) const;
    QString themeRows() const;
    QString assessmentRows() const;
    QString phonemeRows() const;
    QString weakSounds(const QList<WeakSound>& sounds) const;
    QString text(const char* key, const char* defaultText) const;
    void drawWeekChart();
    void drawSoundChart();

    ProgressTracker& m_tracker;
    AttemptHistory& m_history;
    const ThemeCatalogue& m_catalogue;
    LanguageTexts& m_texts;
    QString m_folder;
    User m_learner;
    bool m_hasWeeks = false;
    bool m_hasSoundWeeks = false;
};

}  // namespace varnolt
