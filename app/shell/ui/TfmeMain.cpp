/*
 * Builds and fills the home screen: a gradient panel holding a text browser for the welcome page,
 * level tabs above a list of the level's first assessment and its themes, and a suggested panel
 * with the learner's weakest phonemes and words. refreshLists runs fillItems for the current tab,
 * then fillSuggested, then showWebPage; clicking a level tab reruns fillItems alone. Rows are
 * marked 0 and 1 in the item list and 2 and 3 in the suggested list, and these are the values the
 * two selection handlers dispatch on when they call the global frmMain. Both fills read the
 * current user, accent and sex from dtmUtilities and leave their list empty when no one is logged
 * on.
 */
#include "shell/ui/TfmeMain.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "audio/client/TPhonemeInformationUnit.h"
#include "data/DatabaseOperations.h"
#include "data/ThemeCatalogue.h"
#include "screens/components/CFourTabsFrame.h"
#include "screens/components/CItemListFrame.h"
#include "screens/components/RedrawLock.h"
#include "screens/components/SkinPictures.h"
#include "screens/components/TGradientPanel.h"
#include "shell/ui/ShellState.h"
#include "shell/ui/ShellWidgets.h"
#include "shell/ui/TfrmMain.h"

namespace {

// Cap on rows in each of the two suggested sections, so at most five phonemes and five words are
// listed.
constexpr int kSuggestedRows = 5;

// Progress figures for one theme; both stay 0 when the learner has scored nothing in it.
struct TProgress {
    int completed = 0;  // percent of the items scored
    int average = 0;    // average overall score of the scored items
};

// Percent of a theme's sentences and words that the learner has scored, and their average.
QHash<int, TProgress> themeProgress(int userId, int accentId, int male) {
    // Sums the item counts per theme key, since several count rows may share one key.
    QHash<int, int> totals;
    for (const TCountRow& row : dtmOperations->countThemeItemsByTheme(accentId, male).rows)
        totals[row.key] += row.count;
    // Pools the learner's averages per theme: the sum is weighted by each row's count and held in
    // qint64 so that count times score cannot overflow int. For example, rows of (10 items, 80)
    // and (10 items, 60) give a count of 20 and a sum of 1400.
    QHash<int, QPair<int, qint64>> scored;  // count, sum of averages weighted by count
    for (const TAverageRow& row : dtmOperations->userThemeAverages(userId).rows) {
        auto& s = scored[row.key];
        s.first += row.count;
        s.second += qint64(row.average) * row.count;
    }
    QHash<int, TProgress> result;
    // Only themes with scores get an entry; the caller's value() lookup gives every other theme a
    // zeroed TProgress.
    for (auto it = scored.constBegin(); it != scored.constEnd(); ++it) {
        const int total = totals.value(it.key(), 0);
        TProgress p;
        // Completed is the scored share of the theme's items, capped at 100, and 0 when the theme
        // has no counted items. With 20 of 40 items scored it is 50, and the example above gives
        // an average of 1400 / 20 = 70.
        p.completed = total > 0 ? qMin(100, int(100 * it->first / total)) : 0;
        p.average = it->first > 0 ? int(it->second / it->first) : 0;
        result.insert(it.key(), p);
    }
    return result;
}

}  // namespace

// Lays out the welcome panel over the lower area, which holds the tabbed item list beside the
// suggested panel.
TfmeMain::TfmeMain(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("fmeMain"));
    paintBackground(this, skinColour(TSkinColour::Control));

    pnlWeb = new TGradPanel(this);
    pnlWeb->setObjectName(QStringLiteral("pnlWeb"));
    pnlWeb->setColor1(skinColour(TSkinColour::Control));
    pnlWeb->setColor2(skinColour(TSkinColour::AltBackground));
    pnlWeb->setHorizontal(false);
    wbMain = new QTextBrowser(pnlWeb);
    wbMain->setObjectName(QStringLiteral("wbMain"));
    // Links are not followed inside the browser; anchorClicked hands each one to the desktop's
    // default handler instead.
    wbMain->setOpenLinks(false);
    wbMain->setFrameShape(QFrame::NoFrame);
    // With the viewport not filling its background and a transparent style sheet, the gradient of
    // pnlWeb shows through the page.
    wbMain->viewport()->setAutoFillBackground(false);
    wbMain->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    wbMain->setFocusPolicy(Qt::NoFocus);
    connect(wbMain, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { QDesktopServices::openUrl(url); });
    auto* web = new QVBoxLayout(pnlWeb);
    web->setContentsMargins(24, 16, 24, 8);
    web->addWidget(wbMain);

    fmeThreeTabs = new TfmeThreeTabs(this);
    fmeThreeTabs->setObjectName(QStringLiteral("fmeThreeTabs"));
    // Captions come from dtmUtilities when it exists, else from the English defaults; the column
    // captions below use the same fallback.
    fmeThreeTabs->setCaptions(
        dtmUtilities ? dtmUtilities->txtBeginner : QStringLiteral("Beginner"),
        dtmUtilities ? dtmUtilities->txtIntermediate : QStringLiteral("Intermediate"),
        dtmUtilities ? dtmUtilities->txtAdvanced : QStringLiteral("Advanced"));
    // Opens on tab 1, but nothing is filled here: the list stays empty until refreshLists or a tab
    // click fills it.
    fmeThreeTabs->showTab(1);
    fmeThreeTabs->onTabClick = [this](int tab) { fillItems(tab); };

    fmeItemListItems = new TfmeItemList(this);
    fmeItemListItems->setObjectName(QStringLiteral("fmeItemListItems"));
    fmeItemListItems->showCaptions();
    const auto text = [](const char* key, const char* english) {
        return shellText(QLatin1String(key), QLatin1String(english));
    };
    fmeItemListItems->addCaption(
        dtmUtilities ? dtmUtilities->txtCompleted : QStringLiteral("Completed"), 119,
        Qt::AlignRight);
    fmeItemListItems->addCaption(dtmUtilities ? dtmUtilities->txtScore : QStringLiteral("Score"),
                                 145, Qt::AlignRight);
    fmeItemListItems->addCaption(QString(), 11, Qt::AlignLeft);
    fmeItemListItems->addCaption(dtmUtilities ? dtmUtilities->txtItem : QStringLiteral("Item"), 50,
                                 Qt::AlignLeft);
    fmeItemListItems->onItemSelected = [this](TfmeItemListItem* row) { itemSelected(row); };

    pnlSuggested = new QFrame(this);
    pnlSuggested->setObjectName(QStringLiteral("pnlSuggested"));
    paintBackground(pnlSuggested, skinColour(TSkinColour::Control));
    pnlSuggested->setFrameShape(QFrame::NoFrame);
    lblSuggested = new QLabel(text("SUGGESTED_LESSONS", "Suggested Lessons"), pnlSuggested);
    lblSuggested->setObjectName(QStringLiteral("lblSuggested"));
    lblSuggested->setFont(titleFont());
    fmeItemListSuggested = new TfmeItemList(pnlSuggested);
    fmeItemListSuggested->setObjectName(QStringLiteral("fmeItemListSuggested"));
    fmeItemListSuggested->onItemSelected = [this](TfmeItemListItem* row) {
        suggestedSelected(row);
    };
    auto* suggested = new QVBoxLayout(pnlSuggested);
    // The skin's list border width, clamped to 0..40 and 1 when dtmUtilities is absent, sets all
    // four margins of the suggested panel.
    const int border =
        dtmUtilities
            ? qBound(0, dtmUtilities->skinInteger(QStringLiteral("LIST_BORDER_WIDTH"), 1), 40)
            : 1;
    suggested->setContentsMargins(border, border, border, border);
    suggested->addWidget(lblSuggested);
    suggested->addWidget(fmeItemListSuggested, 1);

    auto* items = new QVBoxLayout;
    items->setSpacing(0);
    items->addWidget(fmeThreeTabs);
    items->addWidget(fmeItemListItems, 1);

    auto* lower = new QHBoxLayout;
    lower->setContentsMargins(16, 8, 16, 16);
    lower->setSpacing(16);
    lower->addLayout(items, 2);
    lower->addWidget(pnlSuggested, 1);

    // The stretch factors give the welcome panel one third of the height and the lower area two
    // thirds; within the lower area the item list takes two thirds of the width and the suggested
    // panel one third.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlWeb, 1);
    layout->addLayout(lower, 2);

    // The frame watches its own panels and itself so that eventFilter sees the mouse entering any
    // of them.
    for (QWidget* w : {static_cast<QWidget*>(pnlWeb), static_cast<QWidget*>(pnlSuggested),
                       static_cast<QWidget*>(lblSuggested), static_cast<QWidget*>(this)})
        w->installEventFilter(this);
    setTabOrder(fmeThreeTabs, fmeItemListItems);
    setTabOrder(fmeItemListItems, fmeItemListSuggested);
}

// An Enter event on any watched widget clears the hover highlight in both lists; the event is then
// passed on to the base class unchanged.
bool TfmeMain::eventFilter(QObject* watched, QEvent* event) {
    // Moving off the lists onto the screen's own panels takes the hover highlight away.
    if (event->type() == QEvent::Enter) {
        fmeItemListItems->clearHover();
        fmeItemListSuggested->clearHover();
    }
    return QFrame::eventFilter(watched, event);
}

// Rebuilds both lists and reloads the welcome page; the item list keeps whichever level tab is
// current.
void TfmeMain::refreshLists() {
    fillItems(fmeThreeTabs->currentTab());
    fillSuggested();
    showWebPage();
}

void TfmeMain::fillItems(int level) {
    // The lock is held for the whole function, so it covers the clear and every add on any return
    // path.
    TRedrawLock lock(fmeItemListItems);
    fmeItemListItems->clear();
    // Without the data modules or a logged-on user (an id below 0), the list is left empty.
    if (!dtmOperations || !dtmUtilities || dtmUtilities->currentUserId < 0) return;
    const int user = dtmUtilities->currentUserId;
    const int accent = dtmUtilities->currentAccentId;
    const int male = dtmUtilities->currentMale ? 1 : 0;

    const TRows<TAssessmentListRow> assessments =
        dtmOperations->listAssessmentsForLevel(level, accent, male);
    // Only the first assessment of the level is listed. Its average stays -1 when the learner has
    // no row for it and is then shown as 0; done is the count of its items that the learner has
    // scored.
    if (!assessments.isEmpty()) {
        fmeItemListItems->addCaptionRow(
            shellText(QStringLiteral("ASSESSMENTS"), QStringLiteral("Assessments")));
        const TAssessmentListRow& first = assessments.rows.first();
        int average = -1;
        for (const TAverageRow& row : dtmOperations->userAssessmentAverages(user).rows)
            if (row.key == first.id) average = row.average;
        // The item count is at least 1, so the percentage never divides by zero; with 30 items and
        // 12 done the row shows 100 * 12 / 30 = 40.
        const int items = qMax(1, int(dtmOperations->loadAssessment(first.id).items.size()));
        int done = 0;
        for (const TAverageRow& row : dtmOperations->userAssessmentAverages(user).rows)
            if (row.key == first.id) done = row.count;
        fmeItemListItems->addItem(first.id, first.name, 0, qMin(100, 100 * done / items),
                                  qMax(0, average));
    }

    // Themes need the catalogue; without it only the assessment section appears.
    if (!themeCatalogue) return;
    // The catalogue filters by level, accent, edition and the learner's level. An empty result
    // also leaves out the Themes caption.
    const auto themes = themeCatalogue->themesForLevel(level, accent, dtmUtilities->edition,
                                                       dtmUtilities->currentUserLevel);
    if (themes.isEmpty()) return;
    fmeItemListItems->addCaptionRow(shellText(QStringLiteral("THEMES"), QStringLiteral("Themes")));
    // Progress is computed once for all themes, not once per row.
    const QHash<int, TProgress> progress = themeProgress(user, accent, male);
    for (const TThemeCatalogueEntry* theme : themes) {
        const TProgress p = progress.value(theme->id);
        fmeItemListItems->addItem(theme->id, theme->name, 1, p.completed, p.average);
    }
}

// Lists the weakest phonemes and the scored words, each under its own caption, with at most
// kSuggestedRows of each, in the order the queries return them. The captions are added even when a
// section has no rows.
void TfmeMain::fillSuggested() {
    TRedrawLock lock(fmeItemListSuggested);
    fmeItemListSuggested->clear();
    if (!dtmOperations || !dtmUtilities || dtmUtilities->currentUserId < 0) return;
    const int user = dtmUtilities->currentUserId;
    const int accent = dtmUtilities->currentAccentId;
    fmeItemListSuggested->addCaptionRow(
        shellText(QStringLiteral("PHONEMES"), QStringLiteral("Phonemes")));
    const TRows<TWeakPhonemeRow> phonemes = dtmOperations->weakestPhonemes(accent, user);
    for (int i = 0; i < phonemes.count() && i < kSuggestedRows; ++i) {
        const TWeakPhonemeRow& row = phonemes.rows[i];
        // Without the phoneme information table, a phoneme row gets an empty picture name.
        const QString picture = phonemeInformation
                                    ? phonemeInformation->pictureFile(accent, row.phonemeValue)
                                    : QString();
        TfmePhonemeItem* item =
            fmeItemListSuggested->addPhonemeItem(row.phonemeValue, picture, row.average);
        // Tag 2 makes suggestedSelected open sound lessons for this row; word rows get tag 3
        // through addLineItem below.
        item->tag = 2;
    }
    fmeItemListSuggested->addCaptionRow(
        shellText(QStringLiteral("WORDS"), QStringLiteral("Words")));
    const TRows<TScoredItemRow> words = dtmOperations->listScoredWords(user);
    // Negative overall scores are shown as 0.
    for (int i = 0; i < words.count() && i < kSuggestedRows; ++i)
        fmeItemListSuggested->addLineItem(words.rows[i].itemId, words.rows[i].name, 3,
                                          qMax(0, words.rows[i].overall));
}

// Chooses one of four configured addresses: online or local depending on the connection, and
// within each, the variant used when the database holds more than three themes. No utilities
// module gives an empty address, and no operations module counts as three themes or fewer.
QString TfmeMain::webPageAddress() const {
    if (!dtmUtilities) return QString();
    const bool many = dtmOperations && dtmOperations->countThemes() > 3;
    if (dtmUtilities->isInternetConnected())
        return many ? dtmUtilities->onlineWebPage2 : dtmUtilities->onlineWebPage;
    return many ? dtmUtilities->localWebPage : dtmUtilities->localWebPageNp;
}

void TfmeMain::showWebPage() {
    const QString address = webPageAddress();
    // fromUserInput turns a plain path into a file URL, so a local page is shown in place only
    // when that file exists.
    const QUrl url = QUrl::fromUserInput(address);
    if (!address.isEmpty() && url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) {
        wbMain->setSource(url);
        return;
    }
    // A page this screen cannot show itself (none configured, or on the web) gets a welcome
    // text; a web page is offered as a link that opens in the browser.
    const QString product = dtmUtilities ? dtmUtilities->productName : QStringLiteral("Varnolt");
    // Both texts are HTML-escaped before they go into the markup; the product name is placed in
    // the title before escaping.
    QString html =
        QStringLiteral("<h2>%1</h2><p>%2</p>")
            .arg(shellText(QStringLiteral("WELCOME_TITLE"), QStringLiteral("Welcome to %1"))
                     .arg(product)
                     .toHtmlEscaped(),
                 shellText(
                     QStringLiteral("WELCOME_TEXT"),
                     QStringLiteral("Choose a level below and pick a theme to practise. "
                                    "Your weakest sounds and words are suggested on the right."))
                     .toHtmlEscaped());
    // Only a valid http or https address becomes a link. The encoded URL is escaped again for the
    // attribute, and clicking it goes through anchorClicked to the desktop browser.
    if (url.isValid() &&
        (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        html += QStringLiteral("<p><a href=\"%1\">%2</a></p>")
                    .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                         shellText(QStringLiteral("WELCOME_LINK"), QStringLiteral("News and tips"))
                             .toHtmlEscaped());
    wbMain->setHtml(html);
}

// Rows tagged 0 open the assessment and rows tagged 1 the theme with the row's id; other tags, and
// calls without frmMain or a row, do nothing.
void TfmeMain::itemSelected(TfmeItemListItem* row) {
    if (!frmMain || !row) return;
    if (row->tag == 0)
        frmMain->showAssessment(row->id);
    else if (row->tag == 1)
        frmMain->showThemes(row->id);
}

// Tag 2 opens sound lessons for the row's id and tag 3 the weak words of the current user (-1
// without utilities); every other tag opens the progress screen.
void TfmeMain::suggestedSelected(TfmeItemListItem* row) {
    if (!frmMain || !row) return;
    if (row->tag == 2)
        frmMain->showSoundLessons(row->id);
    else if (row->tag == 3)
        frmMain->showWeakWords(dtmUtilities ? dtmUtilities->currentUserId : -1);
    else
        frmMain->showProgress();
}
