/*
 * Turns the tracker's figures and the attempt history into filled HTML report pages, chart
 * pictures and PDFs. build() must run first: it has the tracker compute its figures for one
 * learner, then draws the two PNG charts into the report folder and records whether each one
 * exists. pageHtml() reads a page's template and fills its "**" placeholders from values().
 * values() joins the tracker's own values with markup built here: level tables, bars, rows,
 * weak-sound cells and chart references. writePage() stores the filled page beside the charts, and
 * exportPdf() prints any such HTML to A4, resolving relative links against the given folder.
 */
#include "screens/progress/ProgressReport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#include "config/LanguageTexts.h"
#include "data/AttemptHistory.h"
#include "data/ThemeCatalogue.h"

namespace varnolt {

namespace {

// File names of the two chart pictures, shared by the draw methods that write them and by
// values(), which links them into the pages.
constexpr const char* kWeekChart = "progress_weeks.png";
constexpr const char* kSoundChart = "progress_sounds.png";

// One colour per week-chart line, in the order drawWeekChart fills its series: overall,
// pronunciation, pitch, timing, loudness.
const QColor kSkillColours[] = {QColor(0x1f, 0x4e, 0x8c), QColor(0x2e, 0x9e, 0x4f),
                                QColor(0xe0, 0x8a, 0x1e), QColor(0x8e, 0x44, 0xad),
                                QColor(0x7f, 0x8c, 0x8d)};

// Escapes ampersands, angle brackets and quotes, so database names and texts are shown as text
// rather than read as markup.
QString esc(const QString& text) { return text.toHtmlEscaped(); }

// A picture written beside the reports, replacing the old one only when complete.
bool savePicture(const QImage& image, const QString& path) {
    // Returns false if opening, encoding or committing fails; the draw methods use this result as
    // the chart's presence flag.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A line chart of series over the x labels, values 0..100.
QImage lineChart(const QStringList& labels, const QList<QList<int>>& series,
                 const QStringList& names, const QList<QColor>& colours) {
    // Fixed 720x260 canvas whose right margin holds the legend; the plot area is 530x212 pixels,
    // starting at (40, 14).
    const int width = 720, height = 260, left = 40, right = 150, top = 14, bottom = 34;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    const int plotW = width - left - right, plotH = height - top - bottom;
    // Maps 0..100 to pixel rows with 100 at the top: yOf(100)=14, yOf(50)=120, yOf(0)=226.
    const auto yOf = [&](int value) { return top + plotH - plotH * value / 100.0; };
    const int n = int(labels.size());
    // Spreads the points evenly across the width: with 5 labels, xOf(2)=40+530*2/4=305. A single
    // label is centred at 305, so the division by n-1 never sees zero.
    const auto xOf = [&](int i) { return left + (n <= 1 ? plotW / 2.0 : plotW * i / double(n - 1)); };
    p.setPen(QColor(0xdd, 0xdd, 0xdd));
    // Draws a grid line every 20 with its figure right-aligned in the left margin; the pen
    // switches to the text grey and back for each line.
    for (int v = 0; v <= 100; v += 20) {
        p.drawLine(QPointF(left, yOf(v)), QPointF(left + plotW, yOf(v)));
        p.setPen(Qt::darkGray);
        p.drawText(QRectF(0, yOf(v) - 7, left - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v));
        p.setPen(QColor(0xdd, 0xdd, 0xdd));
    }
    p.setPen(Qt::darkGray);
    // Keeps the x labels to about eight: 10 weeks give step 1, 16 weeks give step 2 (every other
    // label), and 24 weeks give step 3.
    const int step = std::max(1, n / 8);
    for (int i = 0; i < n; i += step)
        p.drawText(QRectF(xOf(i) - 40, top + plotH + 6, 80, 16), Qt::AlignCenter, labels[i]);
    for (int s = 0; s < series.size(); ++s) {
        // Colours repeat when there are more series than colours, and the first series gets a
        // thicker pen so it stands out.
        const QColor colour = colours[s % colours.size()];
        p.setPen(QPen(colour, s == 0 ? 3 : 2));
        QPainterPath path;
        // Points are placed by index, so series[s][i] is drawn above label i; each series is
        // joined in order, then marked with a dot per point.
        for (int i = 0; i < series[s].size(); ++i) {
            const QPointF point(xOf(i), yOf(series[s][i]));
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        p.drawPath(path);
        p.setBrush(colour);
        for (int i = 0; i < series[s].size(); ++i) p.drawEllipse(QPointF(xOf(i), yOf(series[s][i])), 3, 3);
        p.setBrush(Qt::NoBrush);
        // Legend entries are stacked 20 pixels apart, starting at y=22: a colour swatch, then the
        // name. names.value(s) gives an empty name when names is shorter than series.
        const int ly = top + 8 + s * 20;
        p.fillRect(QRect(width - right + 14, ly - 5, 16, 10), colour);
        p.setPen(Qt::black);
        p.drawText(QRectF(width - right + 36, ly - 8, right - 40, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   names.value(s));
    }
    return image;
}

}  // namespace

// Keeps references only, so the tracker, history, catalogue and texts must outlive this report.
ProgressReport::ProgressReport(ProgressTracker& tracker, AttemptHistory& history,
                               const ThemeCatalogue& catalogue, LanguageTexts& texts,
                               const QString& reportFolder)
    : m_tracker(tracker),
      m_history(history),
      m_catalogue(catalogue),
      m_texts(texts),
      m_folder(reportFolder) {}

// Looks a text up by key in the language texts, with the built-in English as the fallback; keys
// are read as Latin-1 and defaults as UTF-8.
QString ProgressReport::text(const char* key, const char* defaultText) const {
    return m_texts.text(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

// These names serve as the written report file names and, with _report replaced by _template, as
// the template names. An out-of-range value gives an empty string.
QString ProgressReport::pageFileName(ReportPage page) {
    switch (page) {
        case ReportPage::Overall: return QStringLiteral("overall_report.html");
        case ReportPage::Themes: return QStringLiteral("theme_report.html");
        case ReportPage::Assessments: return QStringLiteral("assessment_report.html");
        case ReportPage::Phonemes: return QStringLiteral("phoneme_report.html");
    }
    return {};
}

// The order matters. m_learner is set before the charts read its id, the weakest phonemes are
// built before drawSoundChart reads them, and the folder exists before pictures are saved. male
// maps to gender 1 and female to 0; the phoneme figures take no gender.
void ProgressReport::build(const User& learner, int accentId, bool male) {
    m_learner = learner;
    const int gender = male ? 1 : 0;
    m_tracker.buildAssessmentProgress(learner.id, accentId, gender);
    m_tracker.buildThemeProgress(learner.id, accentId, gender);
    m_tracker.buildPhonemeProgress(learner.id, accentId);
    m_tracker.buildWeakestPhonemes(learner.id, accentId);
    QDir().mkpath(m_folder);
    drawWeekChart();
    drawSoundChart();
}

void ProgressReport::drawWeekChart() {
    // One row per week with the average score of each skill; the flag is set again from the save
    // result below.
    const QueryResult<WeekScores> weeks = m_history.weeklyScores(m_learner.id);
    m_hasWeeks = !weeks.rows.isEmpty();
    const QString path = QDir(m_folder).filePath(QString::fromLatin1(kWeekChart));
    // Removing a picture left by an earlier build keeps a stale chart from being shown; values()
    // then shows the no-history paragraph instead.
    if (!m_hasWeeks) {
        QFile::remove(path);
        return;
    }
    QStringList labels;
    // Five series, one per skill, each holding one value per week in the order of weeks.rows.
    QList<QList<int>> series(5);
    for (const WeekScores& w : weeks.rows) {
        labels.append(QLocale().toString(w.weekStart, QStringLiteral("d MMM")));
        const int values[] = {w.average.overall, w.average.pron, w.average.pitch, w.average.timing,
                              w.average.loudness};
        for (int k = 0; k < 5; ++k) series[k].append(values[k]);
    }
    const QStringList names = {text("OVERALL", "Overall"), text("PRON", "Pronunciation"),
                               text("PITCH", "Pitch"), text("TIMING", "Timing"),
                               text("LOUDNESS", "Loudness")};
    // A failed save clears the flag, so the page shows the no-history text rather than a missing
    // image.
    m_hasWeeks = savePicture(lineChart(labels, series, names,
                                       QList<QColor>(std::begin(kSkillColours), std::end(kSkillColours))),
                             path);
}

void ProgressReport::drawSoundChart() {
    const QString path = QDir(m_folder).filePath(QString::fromLatin1(kSoundChart));
    QList<int> sounds;
    QStringList names;
    // The weakest sounds supply both the phoneme values to query and the legend names, written as
    // /name/.
    for (const WeakSound& s : m_tracker.weakest().all) {
        sounds.append(s.phonemeValue);
        names.append(QStringLiteral("/%1/").arg(s.name));
    }
    const QueryResult<PhonemeWeek> rows = m_history.phonemeWeeks(m_learner.id, sounds);
    m_hasSoundWeeks = !rows.rows.isEmpty();
    if (!m_hasSoundWeeks) {
        QFile::remove(path);
        return;
    }
    // Rows hold one entry per sound and week, so the same week can appear several times; each week
    // is collected once and then sorted.
    QList<QDate> weeks;
    for (const PhonemeWeek& w : rows.rows)
        if (!weeks.contains(w.weekStart)) weeks.append(w.weekStart);
    std::sort(weeks.begin(), weeks.end());
    QStringList labels;
    for (const QDate& d : weeks) labels.append(QLocale().toString(d, QStringLiteral("d MMM")));
    // A sound missing in a week keeps its last value, so each line stays continuous.
    QList<QList<int>> series;
    // Example with weeks A<B<C and a sound scored 55 in B only: last stays -1 in A (drawn as 0),
    // becomes 55 in B and carries over to C, giving 0, 55, 55. Each week scans every row, and a
    // later matching row overwrites an earlier one.
    for (int s = 0; s < sounds.size(); ++s) {
        QList<int> line;
        int last = -1;
        for (const QDate& d : weeks) {
            for (const PhonemeWeek& w : rows.rows)
                if (w.phoneme == sounds[s] && w.weekStart == d) last = w.average;
            line.append(last < 0 ? 0 : last);
        }
        series.append(line);
    }
    // Five fixed colours; when there are more sounds than that, lineChart repeats them.
    m_hasSoundWeeks = savePicture(
        lineChart(labels, series, names,
                  {QColor(0xc0, 0x39, 0x2b), QColor(0x29, 0x80, 0xb9), QColor(0x27, 0xae, 0x60),
                   QColor(0xf3, 0x9c, 0x12), QColor(0x8e, 0x44, 0xad)}),
        path);
}

// Builds a one-row table whose filled cell is value percent wide, with a grey cell for the rest:
// 37 gives 37% and 63%. Values are clamped, so 130 gives a single 100% cell and -5 a single grey
// one; a zero-width cell is never emitted.
QString ProgressReport::barHtml(int value, const QString& colour) {
    const int v = std::clamp(value, 0, 100);
    QString cells;
    if (v > 0) cells += QStringLiteral("<td width=\"%1%\" bgcolor=\"%2\">&nbsp;</td>").arg(v).arg(colour);
    if (v < 100) cells += QStringLiteral("<td width=\"%1%\" bgcolor=\"#e6e9ee\">&nbsp;</td>").arg(100 - v);
    return QStringLiteral("<table class=\"bar\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>") +
           cells + QStringLiteral("</tr></table>");
}

namespace {

// Emits two cells, the bar and the figure as a percentage; the figure shows the value before
// clamping.
QString figureCell(int value, const QString& colour) {
    // The cell's width keeps the bar readable: a table sizes a nested table by its content.
    return QStringLiteral("<td width=\"120\">") + ProgressReport::barHtml(value, colour) +
           QStringLiteral("</td><td align=\"right\">%1%</td>").arg(value);
}

const QString kCompletionColour = QStringLiteral("#2e86de");

// Three bands, each with its own colour: 60 and above, 40 to 59, and below 40.
QString scoreColour(int value) {
    if (value >= 60) return QStringLiteral("#27ae60");
    if (value >= 40) return QStringLiteral("#f39c12");
    return QStringLiteral("#e74c3c");
}

}  // namespace

// Completed and Overall each span two columns, because figureCell adds both a bar cell and a
// figure cell.
QString ProgressReport::levelTable(const QList<LevelFigures>& levels, bool themes) const {
    QString html = QStringLiteral("<table class=\"figures\" cellspacing=\"0\" cellpadding=\"4\"><tr><th align=\"left\">") +
                   esc(text("LEVEL", "Level")) + QStringLiteral("</th><th colspan=\"2\">") +
                   esc(text("COMPLETED", "Completed")) + QStringLiteral("</th><th colspan=\"2\">") +
                   esc(text("OVERALL", "Overall")) + QStringLiteral("</th><th>") +
                   esc(text("PRON", "Pronunciation")) + QStringLiteral("</th><th>") +
                   esc(text("PITCH", "Pitch")) + QStringLiteral("</th><th>") +
                   esc(text("TIMING", "Timing")) + QStringLiteral("</th><th>") +
                   esc(text("LOUDNESS", "Loudness")) + QStringLiteral("</th></tr>");
    // The first three rows take their level names from the language texts, with English defaults
    // when a text is empty; any further row shows its level number.
    const QString names[] = {m_texts.txtBeginner.isEmpty() ? QStringLiteral("Beginner") : m_texts.txtBeginner,
                             m_texts.txtIntermediate.isEmpty() ? QStringLiteral("Intermediate") : m_texts.txtIntermediate,
                             m_texts.txtAdvanced.isEmpty() ? QStringLiteral("Advanced") : m_texts.txtAdvanced};
    // For themes only the first themeLevelCount levels are shown, and never more than the list
    // holds: with 5 levels and a count of 3, there are three rows.
    const int count = themes ? m_tracker.themeLevelCount() : int(levels.size());
    for (int i = 0; i < count && i < levels.size(); ++i) {
        const LevelFigures& f = levels[i];
        const QString name = i < 3 ? names[i] : QStringLiteral("%1").arg(f.level);
        html += QStringLiteral("<tr><td>") + esc(name) + QStringLiteral("</td>") +
                figureCell(f.completion, kCompletionColour) +
                figureCell(f.overall, scoreColour(f.overall)) +
                QStringLiteral("<td align=\"right\">%1%</td><td align=\"right\">%2%</td>"
                               "<td align=\"right\">%3%</td><td align=\"right\">%4%</td></tr>")
                    .arg(f.pron)
                    .arg(f.pitch)
                    .arg(f.timing)
                    .arg(f.loudness);
    }
    return html + QStringLiteral("</table>");
}

QString ProgressReport::themeRows() const {
    QString html;
    for (const ThemeFigures& theme : m_tracker.themes()) {
        // The second value of themeScore is used as the completion and the first as the overall
        // score.
        const QPair<int, int> score = m_tracker.themeScore(theme.themeId);
        QString name = m_catalogue.themeName(theme.themeId);
        if (name.isEmpty()) name = QStringLiteral("#%1").arg(theme.themeId);
        int items = 0;
        // The item column is the sum of the item counts over the theme's kinds.
        for (const KindFigures& k : theme.kinds) items += k.itemCount;
        html += QStringLiteral("<tr><td>") + esc(name) +
                QStringLiteral("</td><td align=\"right\">%1</td>").arg(items) +
                figureCell(score.second, kCompletionColour) +
                (score.second > 0 ? figureCell(score.first, scoreColour(score.first))
                                  : QStringLiteral("<td></td><td></td>")) +
                QStringLiteral("</tr>");
    }
    return html;
}

QString ProgressReport::assessmentRows() const {
    QString html;
    for (const AssessmentFigures& a : m_tracker.assessments()) {
        html += QStringLiteral("<tr><td>") + esc(a.name) +
                QStringLiteral("</td><td align=\"right\">%1</td>").arg(a.itemCount) +
                figureCell(a.completion, kCompletionColour) +
                (a.completion > 0 ? figureCell(a.averageOverall, scoreColour(a.averageOverall))
                                  : QStringLiteral("<td></td><td></td>")) +
                QStringLiteral("</tr>");
    }
    return html;
}

QString ProgressReport::phonemeRows() const {
    QString html;
    for (const PhonemeFigures& p : m_tracker.phonemes()) {
        // Sounds that have no scores are left out of the table.
        if (p.scoreCount <= 0) continue;
        html += QStringLiteral("<tr><td>/") + esc(p.name) + QStringLiteral("/</td><td>") +
                esc(p.kind) + QStringLiteral("</td><td align=\"right\">%1</td>").arg(p.scoreCount) +
                figureCell(p.averageScore, scoreColour(p.averageScore)) + QStringLiteral("</tr>");
    }
    return html;
}

QString ProgressReport::weakSounds(const QList<WeakSound>& sounds) const {
    if (sounds.isEmpty())
        return QStringLiteral("<p class=\"none\">") +
               esc(text("PROGRESS_NO_SOUNDS", "No sounds scored yet.")) + QStringLiteral("</p>");
    QString html = QStringLiteral("<table class=\"sounds\" cellspacing=\"6\"><tr>");
    for (const WeakSound& s : sounds) {
        html += QStringLiteral("<td align=\"center\" valign=\"bottom\">");
        // The picture is added only when its file exists; it is referenced by a file URL, escaped
        // for the attribute.
        if (!s.pictureFile.isEmpty() && QFileInfo::exists(s.pictureFile))
            html += QStringLiteral("<img src=\"") +
                    esc(QUrl::fromLocalFile(s.pictureFile).toString()) +
                    QStringLiteral("\" width=\"72\" height=\"72\"><br>");
        html += QStringLiteral("<b>/") + esc(s.name) + QStringLiteral("/</b><br>") +
                QStringLiteral("<span style=\"color:%1\">%2%</span></td>")
                    .arg(scoreColour(s.average))
                    .arg(s.average);
    }
    return html + QStringLiteral("</tr></table>");
}

QList<ReportValue> ProgressReport::values() const {
    // Starts from the tracker's values for the learner, with the current time in short locale
    // format, then appends markup values keyed by the "**" placeholders the templates use.
    QList<ReportValue> out = m_tracker.reportValues(
        filler, m_learner, QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    // Returns either the no-history paragraph or an image sized like lineChart's 720x260 canvas,
    // linked by an absolute file URL into the report folder.
    const auto chart = [this](bool present, const char* file) -> QString {
        if (!present)
            return QStringLiteral("<p class=\"none\">") +
                   esc(text("PROGRESS_NO_HISTORY", "No attempts recorded yet.")) +
                   QStringLiteral("</p>");
        // In a table cell of its own: an image inline in a paragraph is laid out below a line
        // as tall as itself.
        return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\"><tr><td><img src=\"") +
               esc(QUrl::fromLocalFile(QDir(m_folder).filePath(QString::fromLatin1(file))).toString()) +
               QStringLiteral("\" width=\"720\" height=\"260\"></td></tr></table>");
    };
    // Theme levels are cut off at themeLevelCount, while assessment levels are shown in full.
    out.append(markupValue(QStringLiteral("**THEME_LEVEL_TABLE"),
                           levelTable(m_tracker.themeLevels(), true)));
    out.append(markupValue(QStringLiteral("**ASS_LEVEL_TABLE"),
                           levelTable(m_tracker.assessmentLevels(), false)));
    out.append(markupValue(QStringLiteral("**COMPLETION_BAR"),
                           barHtml(m_tracker.overallCompletion(), kCompletionColour)));
    out.append(markupValue(QStringLiteral("**THEME_ROWS"), themeRows()));
    out.append(markupValue(QStringLiteral("**ASSESSMENT_ROWS"), assessmentRows()));
    out.append(markupValue(QStringLiteral("**PHONEME_ROWS"), phonemeRows()));
    out.append(markupValue(QStringLiteral("**WEAK_SOUNDS"), weakSounds(m_tracker.weakest().all)));
    out.append(markupValue(QStringLiteral("**WEAK_VOWELS"), weakSounds(m_tracker.weakest().vowels)));
    out.append(markupValue(QStringLiteral("**WEAK_CONSONANTS"),
                           weakSounds(m_tracker.weakest().consonants)));
    out.append(markupValue(QStringLiteral("**WEEK_CHART"), chart(m_hasWeeks, kWeekChart)));
    out.append(markupValue(QStringLiteral("**SOUND_CHART"), chart(m_hasSoundWeeks, kSoundChart)));
    return out;
}

QString ProgressReport::templateText(ReportPage page, QString* error) const {
    // Example: Themes gives theme_report.html, so the template read is theme_template.html.
    const QString name = pageFileName(page).replace(QStringLiteral("_report"), QStringLiteral("_template"));
    QString path = QStringLiteral(":/progress/") + name;
    // A file of the same name in templateFolder takes precedence over the built-in resource;
    // otherwise the resource under :/progress/ is read.
    if (!templateFolder.isEmpty() && QFileInfo::exists(QDir(templateFolder).filePath(name)))
        path = QDir(templateFolder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("The report template %1 cannot be read.").arg(path);
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString ProgressReport::pageHtml(ReportPage page, QString* error) const {
    // An unreadable template returns empty with *error set. values() is rebuilt on every call, so
    // each page carries the time it was filled.
    const QString source = templateText(page, error);
    if (source.isEmpty()) return {};
    return fillReportTemplate(source, values());
}

QString ProgressReport::writePage(ReportPage page, QString* error) const {
    const QString html = pageHtml(page, error);
    if (html.isEmpty()) return {};
    // The page is written into the report folder beside the chart pictures it links to.
    const QString path = QDir(m_folder).filePath(pageFileName(page));
    if (!writeReportFile(path, html, error)) return {};
    return path;
}

bool ProgressReport::exportPdf(const QString& html, const QString& baseFolder,
                               const QString& pdfPath, QString* error) {
    // Prints to pdfPath plus .part first; only a non-empty result is renamed over pdfPath.
    const QString partial = pdfPath + QStringLiteral(".part");
    {
        // The document and printer live in this block, so both are destroyed before the file is
        // checked and renamed.
        QTextDocument document;
        // Relative links in the HTML resolve against baseFolder; the trailing slash makes the
        // folder itself the base rather than its parent.
        document.setBaseUrl(QUrl::fromLocalFile(QDir(baseFolder).absolutePath() + QLatin1Char('/')));
        document.setHtml(html);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(partial);
        document.print(&printer);
        if (printer.printerState() == QPrinter::Error) {
            QFile::remove(partial);
            if (error) *error = QStringLiteral("The PDF could not be written.");
            return false;
        }
    }
    QFileInfo written(partial);
    // A missing or empty file also counts as failure, and the partial file is removed on every
    // failure path.
    if (!written.exists() || written.size() == 0) {
        QFile::remove(partial);
        if (error) *error = QStringLiteral("The PDF could not be written to %1.").arg(pdfPath);
        return false;
    }
    // rename() replaces the old file in one step: a reader sees the old PDF or the new one.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(pdfPath).constData()) != 0) {
        QFile::remove(partial);
        if (error) *error = QStringLiteral("The PDF could not be saved as %1.").arg(pdfPath);
        return false;
    }
    return true;
}

}  // namespace varnolt
