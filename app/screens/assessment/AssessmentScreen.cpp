/*
 * Shows an assessment as three stacked pages: the list, the recorder and the results.
 * AssessmentRun's state decides which actions are accepted and which buttons are enabled.
 * openAssessments cancels any run and refills the list from the tracker and the assessment
 * repository. advance loads the selected assessment and starts the run. Each recorder result goes
 * through itemAnalysed to recordItemResult, which shows either the next item or the results page.
 * Cancel, or Done on the results page, returns to the list with the assessment just taken
 * reselected.
 */
#include "screens/assessment/AssessmentScreen.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analysis/AnalysisClient.h"
#include "config/LanguageTexts.h"
#include "config/MessagePresenter.h"
#include "config/Session.h"
#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"
#include "data/ProgressTracker.h"
#include "screens/feedback/VoiceRecorderWidget.h"

namespace varnolt {

namespace {

// Column indices of the list table; the level caption span covers all three.
enum ListColumn { ColumnItem = 0, ColumnCompleted = 1, ColumnScore = 2 };
// Item cells store the assessment id here; level caption rows store -1 so they never count as a
// choice.
constexpr int kIdRole = Qt::UserRole + 1;

// The fill is clamped to 0..100, but the text shows the raw value, so 120 fills the bar and reads
// "120%".
QProgressBar* bar(int value, const QString& colour, QWidget* parent) {
    auto* b = new QProgressBar(parent);
    b->setRange(0, 100);
    b->setValue(std::clamp(value, 0, 100));
    b->setFormat(QStringLiteral("%1%").arg(value));
    b->setTextVisible(true);
    b->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #c8ced8; border-radius: 3px; "
                                    "background: #eef1f5; text-align: center; } "
                                    "QProgressBar::chunk { background: %1; }")
                         .arg(colour));
    return b;
}

// A score of 60 or more is green, 40 to 59 is orange, and below 40 is red.
QString scoreColour(int value) {
    if (value >= 60) return QStringLiteral("#27ae60");
    if (value >= 40) return QStringLiteral("#f39c12");
    return QStringLiteral("#e74c3c");
}

// The column count comes from the headers. Tables are read-only and select one whole row at a
// time.
QTableWidget* makeTable(QWidget* parent, const QString& name, const QStringList& headers) {
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setStretchLastSection(false);
    return table;
}

}  // namespace

// The run keeps references to services.progress and services.uploader, so those objects must
// outlive the screen.
AssessmentScreen::AssessmentScreen(const PracticeServices& practice,
                                   const AssessmentServices& services, QWidget* parent)
    : QWidget(parent),
      m_practice(practice),
      m_services(services),
      m_run(services.progress, services.uploader) {
    setObjectName(QStringLiteral("fmeAssessment"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);

    m_step = new QLabel(this);
    m_step->setObjectName(QStringLiteral("lblProgress"));
    m_step->setAlignment(Qt::AlignCenter);
    QFont stepFont = m_step->font();
    stepFont.setPointSize(stepFont.pointSize() + 6);
    stepFont.setBold(true);
    m_step->setFont(stepFont);
    m_step->setStyleSheet(QStringLiteral("QLabel { background: qlineargradient(x1:0, y1:0, x2:0, "
                                         "y2:1, stop:0 #dfe8f5, stop:1 #f7f9fc); padding: 10px; "
                                         "color: #1f4e8c; }"));
    layout->addWidget(m_step);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pnlAll"));
    layout->addWidget(m_pages, 1);

    // Page 0: the list of assessments.
    m_list = makeTable(m_pages, QStringLiteral("fmeAssessmentList"),
                       {text("ITEM", "Item"), text("COMPLETED", "Completed"), text("SCORE", "Score")});
    // The item name takes the spare width; both bar columns are fixed at 150.
    m_list->horizontalHeader()->setSectionResizeMode(ColumnItem, QHeaderView::Stretch);
    m_list->setColumnWidth(ColumnCompleted, 150);
    m_list->setColumnWidth(ColumnScore, 150);
    m_pages->addWidget(m_list);

    // Page 1: the item, said without feedback.
    m_recorder = new VoiceRecorderWidget(m_practice, m_pages);
    m_recorder->setObjectName(QStringLiteral("fmeAssessmentItem"));
    m_recorder->setShowWordCharts(false);
    // Every analysis the recorder finishes reaches itemAnalysed, which ignores it unless a run is
    // taking items.
    m_recorder->onResultsReady = [this](VoiceRecorderWidget*) { itemAnalysed(); };
    m_pages->addWidget(m_recorder);

    // Page 2: the results.
    auto* resultsPage = new QWidget(m_pages);
    resultsPage->setObjectName(QStringLiteral("fmeAssessmentResults"));
    auto* resultsLayout = new QVBoxLayout(resultsPage);
    m_results = makeTable(resultsPage, QStringLiteral("fmeVlvwItems"),
                          {text("NUMBER", "Number"), text("ITEM", "Item"), text("OVERALL", "Overall"),
                           text("PRON", "Pronunciation"), text("PITCH", "Pitch"),
                           text("TIMING", "Timing"), text("LOUDNESS", "Loudness")});
    // The item takes what the scores leave; each score column is as wide as its caption (a
    // fixed width cut "Pronunciation" short, and a translated caption may be longer still).
    for (int column = 0; column < m_results->columnCount(); ++column)
        m_results->horizontalHeader()->setSectionResizeMode(
            column, column == 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    resultsLayout->addWidget(m_results, 3);
    auto* overallCaption = new QLabel(text("OVERALL_RESULT", "Overall Results"), resultsPage);
    QFont captionFont = overallCaption->font();
    captionFont.setBold(true);
    overallCaption->setFont(captionFont);
    resultsLayout->addWidget(overallCaption);
    // Two untitled columns hold a caption and a bar for each of the five averages.
    m_averages = makeTable(resultsPage, QStringLiteral("fmeItemListOverall"), {QString(), QString()});
    m_averages->horizontalHeader()->hide();
    m_averages->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_averages->setColumnWidth(0, 160);
    m_averages->setSelectionMode(QAbstractItemView::NoSelection);
    resultsLayout->addWidget(m_averages, 2);
    m_resultText = new QLabel(resultsPage);
    m_resultText->setObjectName(QStringLiteral("redt"));
    m_resultText->setWordWrap(true);
    resultsLayout->addWidget(m_resultText);
    m_pages->addWidget(resultsPage);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_next = new QPushButton(text("NEXT", "Next"), this);
    m_next->setObjectName(QStringLiteral("imgNext"));
    m_cancel = new QPushButton(text("CANCEL", "Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("imgCancel"));
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_next, &QPushButton::clicked, this, [this] { advance(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    // The run starts in Choosing, so Next begins enabled and Cancel disabled.
    updateButtons();
}

AssessmentScreen::~AssessmentScreen() = default;

// The key is converted as Latin-1 and the default text as UTF-8 before the lookup.
QString AssessmentScreen::text(const char* key, const char* defaultText) const {
    return m_practice.texts.text(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

// Freezes the recorder only; the run's state and position are unchanged.
void AssessmentScreen::stop() { m_recorder->freeze(); }

// Cancelling first returns any run to Choosing while keeping its results. Unloading the recorder
// keeps a late analysis from being tied to an old item.
void AssessmentScreen::openAssessments(int assessmentId, int level) {
    m_run.cancel();
    m_recorder->unloadItem();
    m_pages->setCurrentIndex(0);
    fillAssessments(assessmentId, level);
    m_step->setText(text("ASS_SELECT_STEP1", "Choose an assessment and press Next"));
    updateButtons();
}

void AssessmentScreen::fillAssessments(int assessmentId, int level) {
    const Session& session = m_practice.session;
    // The gender flag is passed as 1 or 0 to both the tracker and the repository.
    const int male = session.currentMale ? 1 : 0;
    // Progress is rebuilt before the rows are read, so the bars include scores saved in the run
    // just left.
    m_services.tracker.buildAssessmentProgress(session.currentUserId, session.currentAccentId, male);
    m_list->clearContents();
    m_list->setRowCount(0);
    // With level 0 or less, levels 1 to 3 are listed, each under a caption row; level 2, for
    // example, lists only {2}, without a caption.
    const QList<int> levels = level <= 0 ? QList<int>{1, 2, 3} : QList<int>{level};
    for (int l : levels) {
        const QueryResult<AssessmentListRow> rows =
            m_services.assessments.listAssessmentsForLevel(l, session.currentAccentId, male);
        // A level with no assessments gets no caption row.
        if (rows.isEmpty()) continue;
        if (level <= 0) {
            const int row = m_list->rowCount();
            m_list->insertRow(row);
            auto* caption = new QTableWidgetItem(m_services.tracker.levelName(l));
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
            // Enabled but not selectable, so selectedAssessmentId can never pick the caption.
            caption->setFlags(Qt::ItemIsEnabled);
            caption->setData(kIdRole, -1);
            caption->setBackground(QColor(0xe8, 0xee, 0xf7));
            m_list->setItem(row, ColumnItem, caption);
            m_list->setSpan(row, 0, 1, 3);
        }
        for (const AssessmentListRow& a : rows.rows) {
            // progress.second fills the Completed bar and progress.first the Score bar, which is
            // coloured by scoreColour.
            const QPair<int, int> progress = m_services.tracker.assessmentProgress(a.id);
            const int row = m_list->rowCount();
            m_list->insertRow(row);
            auto* name = new QTableWidgetItem(a.name);
            name->setData(kIdRole, a.id);
            m_list->setItem(row, ColumnItem, name);
            m_list->setCellWidget(row, ColumnCompleted, bar(progress.second, "#2e86de", m_list));
            m_list->setCellWidget(row, ColumnScore,
                                  bar(progress.first, scoreColour(progress.first), m_list));
        }
    }
    // Selection happens after all rows exist, because selectAssessment scans the whole table.
    if (assessmentId >= 0) selectAssessment(assessmentId);
}

bool AssessmentScreen::selectAssessment(int assessmentId) {
    for (int row = 0; row < m_list->rowCount(); ++row) {
        const QTableWidgetItem* item = m_list->item(row, ColumnItem);
        // The id check keeps a request for -1 from matching a caption row's stored -1.
        if (item && item->data(kIdRole).toInt() == assessmentId && assessmentId >= 0) {
            m_list->selectRow(row);
            return true;
        }
    }
    return false;
}

int AssessmentScreen::selectedAssessmentId() const {
    const QList<QTableWidgetItem*> selected = m_list->selectedItems();
    for (const QTableWidgetItem* item : selected) {
        // Only the item column carries kIdRole; the bar cells are widgets, not items.
        if (item->column() != ColumnItem) continue;
        const int id = item->data(kIdRole).toInt();
        if (id >= 0) return id;
    }
    return -1;
}

void AssessmentScreen::advance() {
    // Next does nothing while items are being taken or results are shown.
    if (m_run.state() != AssessmentRun::State::Choosing) return;
    const int id = selectedAssessmentId();
    if (id < 0) {
        m_practice.messages.showWarning(text("MUST_SELECT", "Please select an item first."));
        return;
    }
    const Assessment assessment = m_services.assessments.loadAssessment(id);
    // If the loaded id differs from the request, or start rejects the assessment (negative id or
    // no items), the screen stays on the list without a message.
    if (assessment.id != id || !m_run.start(assessment, m_practice.session.currentUserId)) return;
    showCurrentItem();
}

QString AssessmentScreen::stepText() const {
    // Position 0 of a 5-item assessment gives "  Test 1 of 5".
    return QStringLiteral("  ") + text("TEST", "Test") + QLatin1Char(' ') +
           QString::number(m_run.position() + 1) + QLatin1Char(' ') + text("OF", "of") +
           QLatin1Char(' ') + QString::number(m_run.assessment().items.size());
}

void AssessmentScreen::showCurrentItem() {
    m_pages->setCurrentIndex(1);
    m_step->setText(stepText());
    // The client's scores are cleared before each item loads; with no analysis client this step is
    // skipped.
    if (m_practice.analysisClient) m_practice.analysisClient->clearScores();
    m_recorder->loadItem(m_run.currentItem());
    updateButtons();
}

void AssessmentScreen::itemAnalysed() {
    if (m_run.state() != AssessmentRun::State::Taking) return;
    const AnalysisClient* client = m_practice.analysisClient;
    // With no analysis client there is no result to read, so nothing is recorded.
    if (!client) return;
    const AnalysisResult& r = client->result;
    recordItemResult(Scores{r.overall, r.pronunciation, r.pitch, r.timing, r.loudness},
                     client->phonemeScoresToSave());
}

void AssessmentScreen::recordItemResult(const Scores& scores, const QList<PhonemeScore>& phonemes) {
    if (m_run.state() != AssessmentRun::State::Taking) return;
    // A failed save only warns, because the run has already moved on to the next item.
    if (!m_run.recordResult(scores, phonemes))
        m_practice.messages.showWarning(
            text("SCORE_NOT_SAVED", "Your score could not be saved."));
    // The state after recordResult decides the page: Results after the last item, otherwise the
    // next item.
    if (m_run.state() == AssessmentRun::State::Results)
        showResultsPage();
    else
        showCurrentItem();
}

void AssessmentScreen::showResultsPage() {
    // The recorder is unloaded so no item stays loaded behind the results page.
    m_recorder->unloadItem();
    m_step->setText(text("ASS_RESULTS", "Assessment Results"));
    m_pages->setCurrentIndex(2);

    const QList<AssessmentResult>& results = m_run.results();
    m_results->clearContents();
    m_results->setRowCount(int(results.size()));
    for (int i = 0; i < results.size(); ++i) {
        const AssessmentResult& r = results[i];
        // Rows are numbered from 1, and each item's name is loaded by its id from the content
        // repository.
        const QStringList fields = {QString::number(i + 1),
                                    m_services.content.loadThemeItem(r.itemId).name,
                                    QString::number(r.scores.overall), QString::number(r.scores.pron),
                                    QString::number(r.scores.pitch), QString::number(r.scores.timing),
                                    QString::number(r.scores.loudness)};
        for (int c = 0; c < fields.size(); ++c) {
            auto* cell = new QTableWidgetItem(fields[c]);
            // Every column except the item name is centred.
            if (c != 1) cell->setTextAlignment(Qt::AlignCenter);
            m_results->setItem(i, c, cell);
        }
    }

    const Scores avg = m_run.averages();
    const QList<QPair<QString, int>> lines = {{text("OVERALL", "Overall"), avg.overall},
                                              {text("PRON", "Pronunciation"), avg.pron},
                                              {text("PITCH", "Pitch"), avg.pitch},
                                              {text("TIMING", "Timing"), avg.timing},
                                              {text("LOUDNESS", "Loudness"), avg.loudness}};
    m_averages->clearContents();
    m_averages->setRowCount(int(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        auto* label = new QTableWidgetItem(lines[i].first);
        // Each average's caption stores its 1-based row number in kIdRole.
        label->setData(kIdRole, i + 1);
        m_averages->setItem(i, 0, label);
        m_averages->setCellWidget(i, 1, bar(lines[i].second, scoreColour(lines[i].second), m_averages));
    }
    const QString level = m_services.tracker.levelName(m_run.suggestedLevel());
    // The caption and level name are HTML-escaped because the label shows rich text with a line
    // break and bold.
    m_resultText->setText(
        QStringList{text("ASS_RESULT3", "You have finished the assessment."),
                    text("ASS_RESULT4", "Your scores for every item are shown above."),
                    text("ASS_RESULT5", "Practise the items with the lowest scores.")}
            .join(QLatin1Char(' ')) +
        QStringLiteral("<br><b>") + text("ASS_SUGGESTED_LEVEL", "Suggested level:").toHtmlEscaped() +
        QLatin1Char(' ') + level.toHtmlEscaped() + QStringLiteral("</b>"));
    updateButtons();
    // Emitted only after every table and the text have been filled.
    emit resultsShown();
}

void AssessmentScreen::cancel() {
    // Outside Choosing, the list is reopened at all levels with the assessment just left selected.
    if (m_run.state() == AssessmentRun::State::Choosing) return;
    const int id = m_run.assessment().id;
    openAssessments(id);
}

void AssessmentScreen::updateButtons() {
    const AssessmentRun::State state = m_run.state();
    // Next works only in Choosing; Cancel works in every other state and reads Done on the results
    // page.
    m_next->setEnabled(state == AssessmentRun::State::Choosing);
    m_cancel->setEnabled(state != AssessmentRun::State::Choosing);
    m_cancel->setText(state == AssessmentRun::State::Results ? text("DONE", "Done")
                                                              : text("CANCEL", "Cancel"));
}

}  // namespace varnolt
