/*
 * Builds the dictionary frame, with a search panel holding a text box and three match modes above
 * a list of matches, all inside a vertical gradient panel. Each edit restarts a single-shot timer
 * whose timeout runs search(), while clicking a match mode runs search() at once. search() asks
 * the progress repository for matching items, merges rows whose names differ only in case into the
 * best-scored one, keeps them in m_matches and fills the list. Choosing a listed row passes
 * m_matches and the row's item id to onOpenWord, and showDictionary() sets the columns before it
 * searches.
 */
#include "screens/dictionary/DictionaryScreen.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/Session.h"
#include "data/ContentRepository.h"
#include "data/ProgressRepository.h"
#include "screens/practice/PracticeLists.h"
#include "widgets/GradientPanel.h"
#include "widgets/PictureLists.h"
#include "widgets/RecordListView.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

namespace {

// Makes a standard label, then bolds it at 12 points for the step headings; the font is taken from
// the label so that whatever makeLabel set stays.
QLabel* stepLabel(const QFont& standard, QWidget* parent, const QString& name,
                  const QString& text) {
    QLabel* label = makeLabel(standard, parent, name, text);
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

DictionaryScreen::DictionaryScreen(const PracticeServices& services, QWidget* parent)
    : QFrame(parent), m_services(services) {
    setObjectName(QStringLiteral("fmeDictionary"));
    paintBackground(this, m_services.colour(SkinColour::Background));

    m_background = new GradientPanel(this);
    m_background->setObjectName(QStringLiteral("pnlTopGrad"));
    m_background->setColor1(m_services.colour(SkinColour::Background));
    m_background->setColor2(m_services.colour(SkinColour::AltBackground));
    m_background->setHorizontal(false);

    // Step 1: the search panel, 220 pixels high.
    QWidget* searchPanel = makePanel(m_background, QStringLiteral("pnlSearch"),
                                     m_services.colour(SkinColour::Control));
    searchPanel->setFixedHeight(220);
    QLabel* step1 = stepLabel(m_services.standardFont(), searchPanel, QStringLiteral("lblStep1"),
                              text("DCT_STEP1", "Step 1: Type the letters you are looking for"));
    QLabel* searchLabel =
        makeLabel(m_services.standardFont(), searchPanel, QStringLiteral("lblSearchText"),
                  text("DCT_SEARCH_TEXT", "Search text"));
    edt = new QLineEdit(searchPanel);
    edt->setObjectName(QStringLiteral("edt"));
    edt->setFont(m_services.standardFont());
    edt->setMaximumWidth(320);
    searchLabel->setBuddy(edt);
    auto* group = new QGroupBox(text("DCT_SEARCH_CRITERIA", "Find the words that"), searchPanel);
    group->setObjectName(QStringLiteral("rgrpSearchCriteria"));
    rbBegins = new QRadioButton(text("DCT_BEGINS", "Begins with"), group);
    rbContains = new QRadioButton(text("DCT_CONTAINS", "Contains"), group);
    rbEnds = new QRadioButton(text("DCT_ENDS_WITH", "Ends with"), group);
    // Each button's id is its LikeMode value, so criterion() can cast checkedId() straight back.
    m_criteria = new QButtonGroup(this);
    m_criteria->addButton(rbBegins, int(Database::LikeMode::BeginsWith));
    m_criteria->addButton(rbContains, int(Database::LikeMode::Contains));
    m_criteria->addButton(rbEnds, int(Database::LikeMode::EndsWith));
    // Begins with is checked by default, the same mode criterion() falls back to when no button is
    // checked.
    rbBegins->setChecked(true);
    auto* criteria = new QHBoxLayout(group);
    for (QRadioButton* b : {rbBegins, rbContains, rbEnds}) {
        b->setFont(m_services.standardFont());
        criteria->addWidget(b);
    }
    criteria->addStretch(1);
    auto* searchLayout = new QVBoxLayout(searchPanel);
    searchLayout->setContentsMargins(12, 8, 12, 8);
    searchLayout->addWidget(step1);
    searchLayout->addWidget(searchLabel);
    searchLayout->addWidget(edt);
    searchLayout->addWidget(group);
    searchLayout->addStretch(1);

    // Step 2: the matches.
    QLabel* step2 = stepLabel(m_services.standardFont(), m_background, QStringLiteral("lblStep2"),
                              text("DCT_STEP2", "Step 2: Choose a word to practise"));
    listView = new RecordListView(m_services.style(), m_background);
    listView->setObjectName(QStringLiteral("fmeVlvw"));
    listView->setCaption(QStringLiteral("Words Found"));
    listView->setSmallPictures(m_services.pictures.imgLstStatus);
    listView->setListFont(m_services.standardFont());

    auto* layout = new QVBoxLayout(m_background);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(searchPanel);
    layout->addWidget(step2);
    layout->addWidget(listView, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_background);

    // Every edit restarts this timer through searchTextEdited(), so typing "cof" quickly gives one
    // search, a second after the "f"; search() stops it, so an earlier search cancels the pending
    // one.
    tmr.setSingleShot(true);
    tmr.setInterval(kSearchDelayMs);
    connect(&tmr, &QTimer::timeout, this, &DictionaryScreen::search);
    connect(edt, &QLineEdit::textChanged, this, &DictionaryScreen::searchTextEdited);
    // idClicked comes from user clicks and from QAbstractButton::click(), but not from
    // setChecked(), which is why setCriterion() goes through click().
    connect(m_criteria, &QButtonGroup::idClicked, this, [this] { search(); });
    // Negative ids, and a screen with no onOpenWord handler, open nothing.
    listView->onSelect = [this](int itemId) {
        if (itemId >= 0 && onOpenWord) onOpenWord(m_matches, itemId);
    };
}

DictionaryScreen::~DictionaryScreen() {
    tmr.stop();
    // The list view, a child, outlives this destructor body, so its callback is cleared before it
    // could call into a half-destroyed screen.
    listView->onSelect = nullptr;
}

QString DictionaryScreen::text(const char* key, const char* defaultText) const {
    return m_services.texts.text(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

// In units mode the session's US accent id is used, or, when that is negative, the id found for
// the "US" code; otherwise it is the session's current accent.
int DictionaryScreen::accentId() const {
    // The units edition's content is the US accent's, whoever is logged on.
    const Session& session = m_services.session;
    if (session.unitsMode) {
        if (session.usAccentId >= 0) return session.usAccentId;
        return m_services.content.findAccentId(QStringLiteral("US"));
    }
    return session.currentAccentId;
}

void DictionaryScreen::showDictionary(bool definitionColumn) {
    m_definitionColumn = definitionColumn;
    // The columns are set before the search, so the records it builds agree with whether the
    // definition column is shown.
    listView->setColumns(practiceColumns(m_services, definitionColumn), true);
    search();
    edt->setFocus();
}

Database::LikeMode DictionaryScreen::criterion() const {
    const int id = m_criteria->checkedId();
    // checkedId() is -1 when no button is checked, and that case reads as BeginsWith.
    return id < 0 ? Database::LikeMode::BeginsWith : Database::LikeMode(id);
}

void DictionaryScreen::setCriterion(Database::LikeMode mode) {
    // An unknown mode has no button and changes nothing; otherwise click() checks the button and,
    // through idClicked, searches at once.
    if (QAbstractButton* b = m_criteria->button(int(mode))) b->click();
}

void DictionaryScreen::searchTextEdited() {
    tmr.start();
}

void DictionaryScreen::search() {
    // Stopping the timer first means a search started by a click or by showDictionary() is not run
    // a second time when a pending timeout fires.
    tmr.stop();
    m_matches.clear();
    const QString typed = edt->text();
    // An empty box clears the matches and the list without calling the database, and it leaves the
    // search count unchanged.
    if (typed.isEmpty()) {
        listView->clear();
        return;
    }
    // The typed text is a bound value and its "%" and "_" match only themselves.
    ++m_searchesRun;
    const QueryResult<ScoredItemRow> found = m_services.progress.searchDictionary(
        typed, criterion(), m_services.session.currentMale ? 1 : 0, accentId(),
        m_services.session.currentUserId);
    // A word the course holds in several themes is one word to the learner: its row is the one
    // he has done best in (the first, when untried).
    QHash<QString, qsizetype> byName;
    for (const ScoredItemRow& row : found.rows) {
        const QString key = row.name.toLower();
        const auto seen = byName.constFind(key);
        if (seen == byName.constEnd()) {
            byName.insert(key, m_matches.size());
            m_matches.append(row);
        } else if (row.overall > m_matches.at(*seen).overall) {
            m_matches[*seen] = row;
        }
    }
    QList<ListRecord> records;
    records.reserve(m_matches.size());
    for (const ScoredItemRow& row : m_matches) records.append(practiceRecord(row, m_definitionColumn));
    // Tips are shown in the list exactly when the definition column is.
    listView->model()->setShowTips(m_definitionColumn);
    listView->setRecords(records);
}

}  // namespace varnolt
