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

constexpr int kSuggestedRows = 5;

struct TProgress {
    int Completed = 0;  // percent of the items scored
    int Average = 0;    // average overall score of the scored items
};

// Percent of a theme's sentences and words that the learner has scored, and their average.
QHash<int, TProgress> themeProgress(int userId, int accentId, int male) {
    QHash<int, int> totals;
    for (const TCountRow& row : dtmOperations->CountThemeItemsByTheme(accentId, male).Rows)
        totals[row.Key] += row.Count;
    QHash<int, QPair<int, qint64>> scored;  // count, sum of averages weighted by count
    for (const TAverageRow& row : dtmOperations->UserThemeAverages(userId).Rows) {
        auto& s = scored[row.Key];
        s.first += row.Count;
        s.second += qint64(row.Average) * row.Count;
    }
    QHash<int, TProgress> result;
    for (auto it = scored.constBegin(); it != scored.constEnd(); ++it) {
        const int total = totals.value(it.key(), 0);
        TProgress p;
        p.Completed = total > 0 ? qMin(100, int(100 * it->first / total)) : 0;
        p.Average = it->first > 0 ? int(it->second / it->first) : 0;
        result.insert(it.key(), p);
    }
    return result;
}

}  // namespace

TfmeMain::TfmeMain(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("fmeMain"));
    PaintBackground(this, SkinColour(TSkinColour::Control));

    pnlWeb = new TGradPanel(this);
    pnlWeb->setObjectName(QStringLiteral("pnlWeb"));
    pnlWeb->SetColor_1(SkinColour(TSkinColour::Control));
    pnlWeb->SetColor_2(SkinColour(TSkinColour::AltBackground));
    pnlWeb->SetHorizontal(false);
    wbMain = new QTextBrowser(pnlWeb);
    wbMain->setObjectName(QStringLiteral("wbMain"));
    wbMain->setOpenLinks(false);
    wbMain->setFrameShape(QFrame::NoFrame);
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
    fmeThreeTabs->SetCaptions(
        dtmUtilities ? dtmUtilities->TxtBeginner : QStringLiteral("Beginner"),
        dtmUtilities ? dtmUtilities->TxtIntermediate : QStringLiteral("Intermediate"),
        dtmUtilities ? dtmUtilities->TxtAdvanced : QStringLiteral("Advanced"));
    fmeThreeTabs->ShowTab(1);
    fmeThreeTabs->OnTabClick = [this](int tab) { FillItems(tab); };

    fmeItemListItems = new TfmeItemList(this);
    fmeItemListItems->setObjectName(QStringLiteral("fmeItemListItems"));
    fmeItemListItems->ShowCaptions();
    const auto text = [](const char* key, const char* english) {
        return ShellText(QLatin1String(key), QLatin1String(english));
    };
    fmeItemListItems->AddCaption(
        dtmUtilities ? dtmUtilities->TxtCompleted : QStringLiteral("Completed"), 119,
        Qt::AlignRight);
    fmeItemListItems->AddCaption(dtmUtilities ? dtmUtilities->TxtScore : QStringLiteral("Score"),
                                 145, Qt::AlignRight);
    fmeItemListItems->AddCaption(QString(), 11, Qt::AlignLeft);
    fmeItemListItems->AddCaption(dtmUtilities ? dtmUtilities->TxtItem : QStringLiteral("Item"), 50,
                                 Qt::AlignLeft);
    fmeItemListItems->OnItemSelected = [this](TfmeItemListItem* row) { itemSelected(row); };

    pnlSuggested = new QFrame(this);
    pnlSuggested->setObjectName(QStringLiteral("pnlSuggested"));
    PaintBackground(pnlSuggested, SkinColour(TSkinColour::Control));
    pnlSuggested->setFrameShape(QFrame::NoFrame);
    lblSuggested = new QLabel(text("SUGGESTED_LESSONS", "Suggested Lessons"), pnlSuggested);
    lblSuggested->setObjectName(QStringLiteral("lblSuggested"));
    lblSuggested->setFont(TitleFont());
    fmeItemListSuggested = new TfmeItemList(pnlSuggested);
    fmeItemListSuggested->setObjectName(QStringLiteral("fmeItemListSuggested"));
    fmeItemListSuggested->OnItemSelected = [this](TfmeItemListItem* row) {
        suggestedSelected(row);
    };
    auto* suggested = new QVBoxLayout(pnlSuggested);
    const int border =
        dtmUtilities
            ? qBound(0, dtmUtilities->SkinInteger(QStringLiteral("LIST_BORDER_WIDTH"), 1), 40)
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

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlWeb, 1);
    layout->addLayout(lower, 2);

    for (QWidget* w : {static_cast<QWidget*>(pnlWeb), static_cast<QWidget*>(pnlSuggested),
                       static_cast<QWidget*>(lblSuggested), static_cast<QWidget*>(this)})
        w->installEventFilter(this);
    setTabOrder(fmeThreeTabs, fmeItemListItems);
    setTabOrder(fmeItemListItems, fmeItemListSuggested);
}

bool TfmeMain::eventFilter(QObject* watched, QEvent* event) {
    // Moving off the lists onto the screen's own panels takes the hover highlight away.
    if (event->type() == QEvent::Enter) {
        fmeItemListItems->ClearHover();
        fmeItemListSuggested->ClearHover();
    }
    return QFrame::eventFilter(watched, event);
}

void TfmeMain::RefreshLists() {
    FillItems(fmeThreeTabs->CurrentTab());
    FillSuggested();
    ShowWebPage();
}

void TfmeMain::FillItems(int level) {
    TRedrawLock lock(fmeItemListItems);
    fmeItemListItems->Clear();
    if (!dtmOperations || !dtmUtilities || dtmUtilities->CurrentUserId < 0) return;
    const int user = dtmUtilities->CurrentUserId;
    const int accent = dtmUtilities->CurrentAccentId;
    const int male = dtmUtilities->CurrentMale ? 1 : 0;

    const TRows<TAssessmentListRow> assessments =
        dtmOperations->ListAssessmentsForLevel(level, accent, male);
    if (!assessments.IsEmpty()) {
        fmeItemListItems->AddCaptionRow(
            ShellText(QStringLiteral("ASSESSMENTS"), QStringLiteral("Assessments")));
        const TAssessmentListRow& first = assessments.Rows.first();
        int average = -1;
        for (const TAverageRow& row : dtmOperations->UserAssessmentAverages(user).Rows)
            if (row.Key == first.Id) average = row.Average;
        const int items = qMax(1, int(dtmOperations->LoadAssessment(first.Id).Items.size()));
        int done = 0;
        for (const TAverageRow& row : dtmOperations->UserAssessmentAverages(user).Rows)
            if (row.Key == first.Id) done = row.Count;
        fmeItemListItems->AddItem(first.Id, first.Name, 0, qMin(100, 100 * done / items),
                                  qMax(0, average));
    }

    if (!themeCatalogue) return;
    const auto themes = themeCatalogue->ThemesForLevel(level, accent, dtmUtilities->Edition,
                                                       dtmUtilities->CurrentUserLevel);
    if (themes.isEmpty()) return;
    fmeItemListItems->AddCaptionRow(ShellText(QStringLiteral("THEMES"), QStringLiteral("Themes")));
    const QHash<int, TProgress> progress = themeProgress(user, accent, male);
    for (const TThemeCatalogueEntry* theme : themes) {
        const TProgress p = progress.value(theme->Id);
        fmeItemListItems->AddItem(theme->Id, theme->Name, 1, p.Completed, p.Average);
    }
}

void TfmeMain::FillSuggested() {
    TRedrawLock lock(fmeItemListSuggested);
    fmeItemListSuggested->Clear();
    if (!dtmOperations || !dtmUtilities || dtmUtilities->CurrentUserId < 0) return;
    const int user = dtmUtilities->CurrentUserId;
    const int accent = dtmUtilities->CurrentAccentId;
    fmeItemListSuggested->AddCaptionRow(
        ShellText(QStringLiteral("PHONEMES"), QStringLiteral("Phonemes")));
    const TRows<TWeakPhonemeRow> phonemes = dtmOperations->WeakestPhonemes(accent, user);
    for (int i = 0; i < phonemes.Count() && i < kSuggestedRows; ++i) {
        const TWeakPhonemeRow& row = phonemes.Rows[i];
        const QString picture = PhonemeInformation
                                    ? PhonemeInformation->PictureFile(accent, row.PhonemeValue)
                                    : QString();
        TfmePhonemeItem* item =
            fmeItemListSuggested->AddPhonemeItem(row.PhonemeValue, picture, row.Average);
        item->Tag = 2;
    }
    fmeItemListSuggested->AddCaptionRow(
        ShellText(QStringLiteral("WORDS"), QStringLiteral("Words")));
    const TRows<TScoredItemRow> words = dtmOperations->ListScoredWords(user);
    for (int i = 0; i < words.Count() && i < kSuggestedRows; ++i)
        fmeItemListSuggested->AddLineItem(words.Rows[i].ItemId, words.Rows[i].Name, 3,
                                          qMax(0, words.Rows[i].Overall));
}

QString TfmeMain::WebPageAddress() const {
    if (!dtmUtilities) return QString();
    const bool many = dtmOperations && dtmOperations->CountThemes() > 3;
    if (dtmUtilities->IsInternetConnected())
        return many ? dtmUtilities->OnlineWebPage2 : dtmUtilities->OnlineWebPage;
    return many ? dtmUtilities->LocalWebPage : dtmUtilities->LocalWebPageNp;
}

void TfmeMain::ShowWebPage() {
    const QString address = WebPageAddress();
    const QUrl url = QUrl::fromUserInput(address);
    if (!address.isEmpty() && url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) {
        wbMain->setSource(url);
        return;
    }
    // A page this screen cannot show itself (none configured, or on the web) gets a welcome
    // text; a web page is offered as a link that opens in the browser.
    const QString product = dtmUtilities ? dtmUtilities->ProductName : QStringLiteral("Varnolt");
    QString html =
        QStringLiteral("<h2>%1</h2><p>%2</p>")
            .arg(ShellText(QStringLiteral("WELCOME_TITLE"), QStringLiteral("Welcome to %1"))
                     .arg(product)
                     .toHtmlEscaped(),
                 ShellText(
                     QStringLiteral("WELCOME_TEXT"),
                     QStringLiteral("Choose a level below and pick a theme to practise. "
                                    "Your weakest sounds and words are suggested on the right."))
                     .toHtmlEscaped());
    if (url.isValid() &&
        (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        html += QStringLiteral("<p><a href=\"%1\">%2</a></p>")
                    .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                         ShellText(QStringLiteral("WELCOME_LINK"), QStringLiteral("News and tips"))
                             .toHtmlEscaped());
    wbMain->setHtml(html);
}

void TfmeMain::itemSelected(TfmeItemListItem* row) {
    if (!frmMain || !row) return;
    if (row->Tag == 0)
        frmMain->ShowAssessment(row->Id);
    else if (row->Tag == 1)
        frmMain->ShowThemes(row->Id);
}

void TfmeMain::suggestedSelected(TfmeItemListItem* row) {
    if (!frmMain || !row) return;
    if (row->Tag == 2)
        frmMain->ShowSoundLessons(row->Id);
    else if (row->Tag == 3)
        frmMain->ShowWeakWords(dtmUtilities ? dtmUtilities->CurrentUserId : -1);
    else
        frmMain->ShowProgress();
}
