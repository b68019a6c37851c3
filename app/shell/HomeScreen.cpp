/*
 * Builds the home frame from three parts: a welcome page on top, a tab strip over an item list,
 * and a suggested panel at the right. refreshLists drives one visit: in the units edition it first
 * reloads the units and picks the shared level, then it fills the item list, the suggested list
 * and the welcome page, in that order. Every row carries a tag that itemSelected and
 * suggestedSelected turn into signals for the main window: 0 is an assessment, 1 a theme or unit,
 * 2 a phoneme and 3 a word. The event filter adds Enter and Space activation to the item list and
 * clears hover highlights.
 */
#include "shell/HomeScreen.h"

#include <algorithm>

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "analysis/PhonemeTable.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/Session.h"
#include "config/Skin.h"
#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"
#include "data/CourseUnitList.h"
#include "data/ProgressRepository.h"
#include "data/ProgressTracker.h"
#include "data/ReportQueries.h"
#include "data/ThemeCatalogue.h"
#include "shell/AppContext.h"
#include "shell/InternetConnection.h"
#include "shell/NavigationState.h"
#include "widgets/GradientPanel.h"
#include "widgets/ItemList.h"
#include "widgets/RedrawLock.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinPictures.h"
#include "widgets/TabStrip.h"

namespace varnolt {

namespace {

// Caps each suggested section, so at most five phoneme rows and five word rows are shown.
constexpr int kSuggestedRows = 5;

}  // namespace

HomeScreen::HomeScreen(AppContext& context, QWidget* parent)
    : QFrame(parent), m_context(context), m_style(context.style()) {
    setObjectName(QStringLiteral("fmeMain"));
    paintBackground(this, m_style.colour(SkinColour::Control));

    pnlWeb = new GradientPanel(this);
    pnlWeb->setObjectName(QStringLiteral("pnlWeb"));
    pnlWeb->setColor1(m_style.colour(SkinColour::Control));
    pnlWeb->setColor2(m_style.colour(SkinColour::AltBackground));
    pnlWeb->setHorizontal(false);
    wbMain = new QTextBrowser(pnlWeb);
    wbMain->setObjectName(QStringLiteral("wbMain"));
    // Links are not followed inside the widget. Instead, anchorClicked hands them to the system's
    // default handler through QDesktopServices.
    wbMain->setOpenLinks(false);
    wbMain->setFrameShape(QFrame::NoFrame);
    // Together with the transparent style sheet, this lets the panel's vertical gradient show
    // through the page.
    wbMain->viewport()->setAutoFillBackground(false);
    wbMain->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    wbMain->setFocusPolicy(Qt::NoFocus);
    connect(wbMain, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { QDesktopServices::openUrl(url); });
    auto* web = new QVBoxLayout(pnlWeb);
    web->setContentsMargins(24, 16, 24, 8);
    web->addWidget(wbMain);

    const LanguageTexts& texts = m_context.texts();
    // Read once here, so the kind of tab strip and list stays fixed for the screen's lifetime.
    m_units = m_context.session().unitsMode;
    if (m_units) {
        // The units edition's four levels, as on the main window's level tabs.
        tabStrip = new TabStrip(m_style, this);
        tabStrip->setCaptions(texts.txtLevels[0], texts.txtLevels[1], texts.txtLevels[2],
                              texts.txtLevels[3]);
    } else {
        auto* three = new ThreeTabStrip(m_style, this);
        three->setCaptions(texts.txtBeginner, texts.txtIntermediate, texts.txtAdvanced);
        tabStrip = three;
    }
    tabStrip->setObjectName(QStringLiteral("fmeThreeTabs"));
    // Starts on level 1. In the units edition, refreshLists then moves to the learner's current
    // level.
    tabStrip->showTab(1);
    tabStrip->setAccessibleName(
        m_style.text(QStringLiteral("LEVEL_TABS"), QStringLiteral("Level")));
    tabStrip->onTabClick = [this](int tab) { tabClicked(tab); };

    itemList = new ItemList(m_style, this);
    itemList->setObjectName(QStringLiteral("fmeItemListItems"));
    itemList->setAccessibleName(
        m_units ? m_style.text(QStringLiteral("LEVEL_UNITS"), QStringLiteral("Units"))
                : m_style.text(QStringLiteral("LEVEL_ITEMS"),
                               QStringLiteral("Assessments and themes")));
    itemList->showCaptions();
    // Looks up a skin text by key with an English default. Both are given as Latin-1 C strings.
    const auto text = [this](const char* key, const char* english) {
        return m_style.text(QLatin1String(key), QLatin1String(english));
    };
    // The captions are added in this order with these widths. The column with the empty caption
    // has no heading.
    itemList->addCaption(texts.txtCompleted, 119, Qt::AlignRight);
    itemList->addCaption(texts.txtScore, 145, Qt::AlignRight);
    itemList->addCaption(QString(), 11, Qt::AlignLeft);
    itemList->addCaption(texts.txtItem, 50, Qt::AlignLeft);
    itemList->onItemSelected = [this](ItemListEntry* row) { itemSelected(row); };

    pnlSuggested = new QFrame(this);
    pnlSuggested->setObjectName(QStringLiteral("pnlSuggested"));
    paintBackground(pnlSuggested, m_style.colour(SkinColour::Control));
    pnlSuggested->setFrameShape(QFrame::NoFrame);
    lblSuggested = new QLabel(text("SUGGESTED_LESSONS", "Suggested Lessons"), pnlSuggested);
    lblSuggested->setObjectName(QStringLiteral("lblSuggested"));
    lblSuggested->setFont(m_style.titleFont());
    suggestedList = new ItemList(m_style, pnlSuggested);
    suggestedList->setObjectName(QStringLiteral("fmeItemListSuggested"));
    suggestedList->setAccessibleName(lblSuggested->text());
    suggestedList->onItemSelected = [this](ItemListEntry* row) {
        suggestedSelected(row);
    };
    auto* suggested = new QVBoxLayout(pnlSuggested);
    // A skin width outside 0..40 is clamped, so 100 becomes 40 and -3 becomes 0. A missing value
    // gives 1.
    const int border =
        qBound(0, m_context.skin().skinInteger(QStringLiteral("LIST_BORDER_WIDTH"), 1), 40);
    suggested->setContentsMargins(border, border, border, border);
    suggested->addWidget(lblSuggested);
    suggested->addWidget(suggestedList, 1);

    auto* items = new QVBoxLayout;
    items->setSpacing(0);
    items->addWidget(tabStrip);
    items->addWidget(itemList, 1);

    auto* lower = new QHBoxLayout;
    lower->setContentsMargins(16, 8, 16, 16);
    lower->setSpacing(16);
    lower->addLayout(items, 2);
    lower->addWidget(pnlSuggested, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlWeb, 1);
    layout->addLayout(lower, 2);

    // Watches these widgets for Enter events, so the pointer moving onto them clears both lists'
    // hover.
    for (QWidget* w : {static_cast<QWidget*>(pnlWeb), static_cast<QWidget*>(pnlSuggested),
                       static_cast<QWidget*>(lblSuggested), static_cast<QWidget*>(this)})
        w->installEventFilter(this);
    // Enter or Space on the list opens its selected row again (a unit whose exercise dialog was
    // cancelled, say), which arrow keys alone cannot.
    itemList->installEventFilter(this);
    setTabOrder(tabStrip, itemList);
    setTabOrder(itemList, suggestedList);
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the item list are intercepted. Any other key, or Enter with no selected
    // row, passes on unchanged.
    if (watched == itemList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            if (ItemListEntry* row = itemList->selectedRow()) {
                itemSelected(row);
                return true;
            }
        }
        return QFrame::eventFilter(watched, event);
    }
    // Moving off the lists onto the screen's own panels takes the hover highlight away.
    if (event->type() == QEvent::Enter) {
        itemList->clearHover();
        suggestedList->clearHover();
    }
    return QFrame::eventFilter(watched, event);
}

void HomeScreen::refreshLists() {
    if (m_units) {
        // The level the learner works on, wherever he chose it last; the units may have come
        // with a content pack since they were read.
        m_context.units().reload(m_context.content());
        // The shared level is kept within 1..4, so 0 shows tab 1 and 7 shows tab 4.
        tabStrip->showTab(std::clamp(m_context.navigation().currentLevel, 1, 4));
    }
    // Reads the tab back after showTab, so both editions fill the level the strip now shows.
    fillItems(tabStrip->currentTab());
    fillSuggested();
    showWebPage();
}

void HomeScreen::tabClicked(int tab) {
    // Only the units edition writes the tab back as the learner's current level; the three-level
    // edition just refills.
    if (m_units) m_context.navigation().currentLevel = tab;
    fillItems(tab);
}

void HomeScreen::fillItems(int level) {
    if (m_units) {
        fillUnitRows(level);
        return;
    }
    // The lock covers the whole function, including the early returns below.
    RedrawLock lock(itemList);
    itemList->clear();
    const Session& session = m_context.session();
    // With no learner logged on (a negative id), the list stays cleared.
    if (session.currentUserId < 0) return;
    const int user = session.currentUserId;
    const int accent = session.currentAccentId;
    const int male = session.currentMale ? 1 : 0;

    // Every figure is the tracker's, as the theme chooser and the reports show them.
    ProgressTracker& tracker = m_context.progressTracker();
    // Both progress tables are rebuilt before assessmentProgress and themeScore are read below.
    tracker.buildThemeProgress(user, accent, male);
    tracker.buildAssessmentProgress(user, accent, male);

    const QueryResult<AssessmentListRow> assessments =
        m_context.assessments().listAssessmentsForLevel(level, accent, male);
    if (!assessments.isEmpty()) {
        itemList->addCaptionRow(
            m_style.text(QStringLiteral("ASSESSMENTS"), QStringLiteral("Assessments")));
        // The learner's next assessment: the first not yet begun, or the last once all are.
        const AssessmentListRow* next = &assessments.rows.last();
        for (const AssessmentListRow& row : assessments.rows) {
            // The second value is the completion. With completions 100, 0, 40, the second
            // assessment is chosen; with no zero at all, the last one stays.
            if (tracker.assessmentProgress(row.id).second == 0) {
                next = &row;
                break;
            }
        }
        const auto [average, completion] = tracker.assessmentProgress(next->id);
        // Only this one assessment is listed, tagged 0 so that itemSelected opens the assessment.
        itemList->addItem(next->id, next->name, 0, completion, average);
    }

    // Themes are filtered by level, accent, edition and the learner's own level.
    const auto themes = m_context.catalogue().themesForLevel(
        level, accent, m_context.config().edition, session.currentUserLevel);
    // With no themes, the Themes caption is not added either.
    if (themes.isEmpty()) return;
    itemList->addCaptionRow(m_style.text(QStringLiteral("THEMES"), QStringLiteral("Themes")));
    for (const ThemeCatalogueEntry* theme : themes) {
        const auto [average, completion] = tracker.themeScore(theme->id);
        itemList->addItem(theme->id, theme->name, 1, completion, average);
    }
}

// Only theme progress is rebuilt here, because unitScore reads a unit's progress over its themes
// from the catalogue.
void HomeScreen::fillUnitRows(int level) {
    RedrawLock lock(itemList);
    itemList->clear();
    const Session& session = m_context.session();
    if (session.currentUserId < 0) return;
    ProgressTracker& tracker = m_context.progressTracker();
    tracker.buildThemeProgress(session.currentUserId, session.currentAccentId,
                               session.currentMale ? 1 : 0);
    const ThemeCatalogue& catalogue = m_context.catalogue();
    for (const CourseUnit* unit : m_context.units().unitsOfLevel(level, session.currentAccentId)) {
        const auto [average, completion] = tracker.unitScore(catalogue, unit->id);
        // Units use tag 1, like themes. itemSelected tells them apart by m_units.
        itemList->addItem(unit->id, unit->name, 1, completion, average);
    }
}

void HomeScreen::fillSuggested() {
    RedrawLock lock(suggestedList);
    suggestedList->clear();
    const Session& session = m_context.session();
    if (session.currentUserId < 0) return;
    const int user = session.currentUserId;
    const int accent = session.currentAccentId;
    // The Phonemes and Words captions are added even when their queries return no rows.
    suggestedList->addCaptionRow(
        m_style.text(QStringLiteral("PHONEMES"), QStringLiteral("Phonemes")));
    const QueryResult<WeakPhonemeRow> phonemes = m_context.reports().weakestPhonemes(accent, user);
    // Takes at most the first five rows in the order the report query returns them.
    for (int i = 0; i < phonemes.count() && i < kSuggestedRows; ++i) {
        const WeakPhonemeRow& row = phonemes.rows[i];
        const QString picture = m_context.phonemeTable().pictureFile(accent, row.phonemeValue);
        PhonemeEntry* item =
            suggestedList->addPhonemeItem(row.phonemeValue, picture, row.average);
        // Tag 2 makes suggestedSelected open sound lessons with this phoneme value as the id.
        item->tag = 2;
    }
    suggestedList->addCaptionRow(m_style.text(QStringLiteral("WORDS"), QStringLiteral("Words")));
    const QueryResult<ScoredItemRow> words = m_context.progress().listScoredWords(user);
    // Negative overall scores show as 0, so -1 becomes 0. Tag 3 sends the learner to the
    // weak-words screen.
    for (int i = 0; i < words.count() && i < kSuggestedRows; ++i)
        suggestedList->addLineItem(words.rows[i].itemId, words.rows[i].name, 3,
                                          qMax(0, words.rows[i].overall));
}

QString HomeScreen::webPageAddress() const {
    const LanguageTexts& texts = m_context.texts();
    // More than three themes picks the second page of each pair: four themes online gives
    // onlineWebPage2, and three offline gives localWebPageNp.
    const bool many = m_context.content().countThemes() > 3;
    if (isInternetConnected()) return many ? texts.onlineWebPage2 : texts.onlineWebPage;
    return many ? texts.localWebPage : texts.localWebPageNp;
}

void HomeScreen::showWebPage() {
    const QString address = webPageAddress();
    const QUrl url = QUrl::fromUserInput(address);
    // Only an address that resolves to an existing local file is loaded directly. fromUserInput
    // turns a plain path into a file URL.
    if (!address.isEmpty() && url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) {
        wbMain->setSource(url);
        return;
    }
    // A page this screen cannot show itself (none configured, or on the web) gets a welcome
    // text; a web page is offered as a link that opens in the browser.
    const QString product = m_context.skin().productName;
    // Both texts are HTML-escaped, and the product name is put into the title before escaping.
    QString html =
        QStringLiteral("<h2>%1</h2><p>%2</p>")
            .arg(m_style.text(QStringLiteral("WELCOME_TITLE"), QStringLiteral("Welcome to %1"))
                     .arg(product)
                     .toHtmlEscaped(),
                 m_style
                     .text(QStringLiteral("WELCOME_TEXT"),
                           QStringLiteral(
                               "Choose a level below and pick a theme to practise. "
                               "Your weakest sounds and words are suggested on the right."))
                     .toHtmlEscaped());
    // A link is added only for a valid http or https address. Any other failing address gets the
    // welcome text alone.
    if (url.isValid() &&
        (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        html +=
            QStringLiteral("<p><a href=\"%1\">%2</a></p>")
                .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                     m_style.text(QStringLiteral("WELCOME_LINK"), QStringLiteral("News and tips"))
                         .toHtmlEscaped());
    wbMain->setHtml(html);
}

// Tag 0 opens an assessment. Tag 1 opens a unit in the units edition (its level taken from the
// unit, or the current tab if the unit is not found) and a theme otherwise. Other tags are
// ignored.
void HomeScreen::itemSelected(ItemListEntry* row) {
    if (!row) return;
    if (row->tag == 0)
        emit destinationRequested(Destination::Assessment, row->id);
    else if (row->tag == 1 && m_units) {
        const CourseUnit* unit = m_context.units().findUnit(row->id);
        emit unitRequested(row->id, unit ? unit->level : tabStrip->currentTab());
    } else if (row->tag == 1)
        emit destinationRequested(Destination::Themes, row->id);
}

// A word row sends the current learner's id rather than the word's. Any tag other than 2 or 3
// opens the Progress screen with -1.
void HomeScreen::suggestedSelected(ItemListEntry* row) {
    if (!row) return;
    if (row->tag == 2)
        emit destinationRequested(Destination::SoundLessons, row->id);
    else if (row->tag == 3)
        emit destinationRequested(Destination::WeakWords, m_context.session().currentUserId);
    else
        emit destinationRequested(Destination::Progress, -1);
}

}  // namespace varnolt
