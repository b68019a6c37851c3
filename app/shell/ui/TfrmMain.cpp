/*
 * Builds the main window: a fixed left column with the product name and six section tabs, and on
 * the right the actions coolbar above a holder in which the frame registry places one screen at a
 * time. Navigation goes through showDestination, which looks up the destination table, sends a
 * logged-off user to the logon screen, places the frame, runs any per-destination call, and then
 * updates the breadcrumb, back button and help page. On the first show, showEvent opens the logon
 * screen and loads phoneme and speaker data, and a 100 ms single-shot timer then runs
 * deferredStartup. A completed logon runs userLoggedOn, which opens the home screen and polls the
 * model state while models load; logout and close undo this.
 */
#include "shell/ui/TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "audio/client/THalvikDLLUnit.h"
#include "audio/client/TPhonemeInformationUnit.h"
#include "data/DatabaseOperations.h"
#include "data/Logs.h"
#include "data/ThemeCatalogue.h"
#include "screens/components/SkinPictures.h"
#include "shell/ui/ShellState.h"
#include "shell/ui/ShellWidgets.h"
#include "shell/ui/TfmeActionsCoolbar.h"
#include "shell/ui/TfmeLogon.h"
#include "shell/ui/TfmeMain.h"
#include "shell/ui/TfrmSplash.h"
#include "shell/ui/TfrmUserManagement.h"
#include "version.h"

// The main window that TfmeMain calls to open screens; the constructor sets it only when it is
// empty, and the destructor clears it only when it still points at that window.
TfrmMain* frmMain = nullptr;

// ---- the section tabs
// ----------------------------------------------------------------------------

// One section tab of the left column, drawn from the skin colours so it is sharp at any scale.
// The selected tab takes the colour of the screens, so it reads as joined to them.
class TSectionTab : public QWidget {
  public:
    // The tag is the tab's position, 1..6, which tabClick, destinationOfTag and kTabOfTag all
    // index by. The font set here is used by paintEvent, which draws the text itself.
    TSectionTab(int tag, const QString& text, QWidget* parent)
        : QWidget(parent), tag(tag), text(text) {
        setObjectName(QStringLiteral("imgTab%1").arg(tag));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(text);
        setAccessibleName(text);
        setFont(titleFont());
        setMinimumHeight(52);
        // WA_Hover repaints the tab when the mouse enters or leaves it, which the hover colour in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
    }
    int tag;
    QString text;
    bool selected = false;
    std::function<void(int)> onClick;

    void setSelected(bool on) {
        selected = on;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The tab is inset 8 pixels on the left and 3 above and below. The rounded shape reaches
        // 12 pixels past the right edge and is clipped back to it, so only the left corners show
        // as rounded.
        const QRectF r = QRectF(rect()).adjusted(8, 3, 0, -3);
        // Selection wins over hover, and a disabled tab never shows the hover colour.
        QColor fill = selected
                          ? skinColour(TSkinColour::Control)
                          : (underMouse() && isEnabled() ? skinColour(TSkinColour::Highlight)
                                                         : skinColour(TSkinColour::AltBackground));
        QPainterPath path;
        path.addRoundedRect(r.adjusted(0, 0, 12, 0), 10, 10);  // square on the screen's side
        p.setClipRect(r);
        p.fillPath(path, fill);
        p.setClipping(false);
        if (hasFocus()) {
            p.setPen(QPen(skinColour(TSkinColour::ControlContrast), 2, Qt::DotLine));
            p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 7, 7);
        }
        QColor ink =
            dtmUtilities ? dtmUtilities->titleFont.toColor() : palette().windowText().color();
        // Disabled tabs draw their text at an alpha of 110 out of 255.
        if (!isEnabled()) ink.setAlpha(110);
        p.setPen(ink);
        QFont f = font();
        f.setBold(selected);
        p.setFont(f);
        p.drawText(r.adjusted(16, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                   text);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A click counts only when the button is released inside the tab and the tab is enabled,
        // so dragging off the tab cancels it.
        if (rect().contains(event->position().toPoint()) && isEnabled() && onClick) onClick(tag);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Return, Enter and Space activate the focused tab like a click; every other key goes to
        // QWidget.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            if (onClick) onClick(tag);
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// ---- destinations
// --------------------------------------------------------------------------------

namespace {

// Tab tags (1..6) and the navigation tab numbers they stand for.
constexpr std::array<int, 6> kTabOfTag = {1, 3, 4, 5, 6, 7};

// Static table, built on first use, that maps each destination to a frame name, two numbers, an
// optional sub-crumb key with its English default, a help key, and whether the breadcrumb starts
// with Home. The first number matches the navigation tab values in kTabOfTag (Home 1, Themes 4)
// and the second matches the section numbers that sectionClick switches on. Several destinations
// share one frame, such as fmeSpeech, and differ only in crumb and help page.
const QHash<int, TDestinationInfo>& destinationTable() {
    static const QHash<int, TDestinationInfo> kTable = {
        {int(TDestination::Logon), {"fmeLogon", 0, 0, {}, {}, "HLP_LOGIN", false}},
        {int(TDestination::Main), {"fmeMain", 1, 0, {}, {}, "HLP_MAIN", true}},
        {int(TDestination::SoundWizard), {"fmeSoundWizard", 2, 3, {}, {}, "HLP_MAIN", true}},
        {int(TDestination::Assessment), {"fmeAssessment", 3, 2, {}, {}, "HLP_ASSESSMENT", true}},
        {int(TDestination::Themes), {"fmeThemes", 4, 1, {}, {}, "HLP_THEMES", true}},
        {int(TDestination::ThemeSentences),
         {"fmeSpeech", 4, 1, "SENTENCES", "Sentences", "HLP_THEMES_SENTENCES", true}},
        {int(TDestination::ThemeWords),
         {"fmeSpeech", 4, 1, "WORDS", "Words", "HLP_THEMES_WORDS", true}},
        {int(TDestination::ThemeRolePlay),
         {"fmeThemeRolePlay", 4, 1, "ROLE_PLAY", "Role play", "HLP_THEMES_ROLEPLAY", true}},
        {int(TDestination::ThemeVocabulary),
         {"fmeThemeVocab", 4, 1, "VOCABULARY", "Vocabulary", "HLP_THEMES_VOCABULARY", true}},
        {int(TDestination::ThemeListening),
         {"fmeThemeVocab", 4, 1, "LISTENING", "Listening", "HLP_THEMES_LISTENING", true}},
        {int(TDestination::WeakWords), {"fmeSpeech", 1, 7, {}, {}, "HLP_THEMES_WORDS", true}},
        {int(TDestination::SoundLessons),
         {"fmeSoundLessons", 5, 4, {}, {}, "HLP_SOUNDLESSON", true}},
        {int(TDestination::SoundLessonWords),
         {"fmeSpeech", 5, 4, "WORDS", "Words", "HLP_SOUNDLESSON_WORDS", true}},
        {int(TDestination::MinimalPairs),
         {"fmeSoundLessonsMinimalPairs", 5, 4, "MIN_PAIRS", "Minimal Pairs", "HLP_SOUNDLESSON_MP",
          true}},
        {int(TDestination::Progress), {"fmeProgress", 6, 5, {}, {}, "HLP_PROGRESS", true}},
        {int(TDestination::Dictionary), {"fmeDictionary", 7, 6, {}, {}, "HLP_DICTIONARY", true}},
        {int(TDestination::DictionaryWord),
         {"fmeSpeech", 7, 6, "WORDS", "Words", "HLP_DICTIONARY_WORDS", true}},
    };
    return kTable;
}

// The destination a tab's tag opens.
TDestination destinationOfTag(int tag) {
    // Tag 1 and any unknown tag lead to the home screen; tags 2..6 follow the order of the tabs.
    switch (tag) {
        case 2:
            return TDestination::Assessment;
        case 3:
            return TDestination::Themes;
        case 4:
            return TDestination::SoundLessons;
        case 5:
            return TDestination::Progress;
        case 6:
            return TDestination::Dictionary;
        default:
            return TDestination::Main;
    }
}

}  // namespace

// Every destination passed here must have a table entry, because the found entry is dereferenced
// directly.
const TDestinationInfo& TfrmMain::destinationInfo(TDestination destination) {
    return *destinationTable().constFind(int(destination));
}

// ---- the window
// ----------------------------------------------------------------------------------

TfrmMain::TfrmMain(TUserAccounts& accounts, QWidget* parent)
    : QMainWindow(parent), m_accounts(accounts), m_frames(this) {
    // Only the first window constructed becomes frmMain.
    if (!frmMain) frmMain = this;
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(dtmUtilities ? dtmUtilities->mainCaption()
                                : QStringLiteral("Varnolt:  v") + TdtmUtilities::kVersionText);
    QApplication::setApplicationDisplayName(dtmUtilities ? dtmUtilities->productName
                                                         : QStringLiteral("Varnolt"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("varnolt")));
    if (dtmUtilities) setFont(itemFont());
    // Trace lines from the frame registry are written only while dtmUtilities exists, and its
    // debug mode is passed along with each line.
    m_frames.trace = [](const QString& line) {
        if (dtmUtilities) writeTrace(line, dtmUtilities->debugMode);
    };

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlAll"));
    paintBackground(central, skinColour(TSkinColour::Background));
    setCentralWidget(central);

    pnlLeft = new QWidget(central);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    // The left column is fixed at 184 pixels; the right side takes all the remaining width.
    pnlLeft->setFixedWidth(184);
    auto* left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 12, 0, 12);
    left->setSpacing(4);
    auto* product =
        new QLabel(dtmUtilities ? dtmUtilities->productName : QStringLiteral("Varnolt"), pnlLeft);
    product->setObjectName(QStringLiteral("lblProduct"));
    QFont productFont = titleFont();
    productFont.setPointSizeF(productFont.pointSizeF() * 1.5);
    productFont.setBold(true);
    product->setFont(productFont);
    product->setAlignment(Qt::AlignCenter);
    product->setMinimumHeight(56);
    left->addWidget(product);
    left->addSpacing(12);
    const std::array<QPair<const char*, const char*>, 6> tabTexts = {
        {{"HOME", "Home"},
         {"ASSESSMENTS", "Assessments"},
         {"THEMES", "Themes"},
         {"SOUND_LESSON", "Sound Lessons"},
         {"PROGRESS", "Progress"},
         {"DICTIONARY", "Dictionary"}}};
    for (int i = 0; i < 6; ++i) {
        // Tags run 1..6 in the order of tabTexts, and every tab's click goes to tabClick.
        imgTabs[i] = new TSectionTab(
            i + 1, shellText(QLatin1String(tabTexts[i].first), QLatin1String(tabTexts[i].second)),
            pnlLeft);
        imgTabs[i]->onClick = [this](int tag) { tabClick(tag); };
        left->addWidget(imgTabs[i]);
    }
    left->addStretch(1);

    auto* right = new QWidget(central);
    right->setObjectName(QStringLiteral("pnlRight"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    fmeCoolbar = new TfmeActionsCoolbar(right);
    rightLayout->addWidget(fmeCoolbar);
    pnlMainFrameHolder = new QWidget(right);
    pnlMainFrameHolder->setObjectName(QStringLiteral("pnlMainFrameHolder"));
    paintBackground(pnlMainFrameHolder, skinColour(TSkinColour::Control));
    rightLayout->addWidget(pnlMainFrameHolder, 1);

    auto* all = new QHBoxLayout(central);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(pnlLeft);
    all->addWidget(right, 1);

    // Menus and the band.
    connect(fmeCoolbar->actLogout, &QAction::triggered, this, [this] { logout(); });
    connect(fmeCoolbar->actExit, &QAction::triggered, this, [this] { close(); });
    connect(fmeCoolbar->actUserManagement, &QAction::triggered, this,
            [this] { openUserManagement(); });
    connect(fmeCoolbar->actSoundWizard, &QAction::triggered, this, [this] { showSoundWizard(); });
    connect(fmeCoolbar->actAbout, &QAction::triggered, this, [this] { showAbout(); });
    connect(fmeCoolbar->actHelp, &QAction::triggered, this, [this] { openHelp(); });
    // The settings dialog and the pack download come with their own work.
    fmeCoolbar->actAppSettings->setVisible(false);
    fmeCoolbar->actDownloadPacks->setVisible(false);
    connect(fmeCoolbar, &TfmeActionsCoolbar::homeClicked, this, [this] { showMain(); });
    connect(fmeCoolbar, &TfmeActionsCoolbar::sectionClicked, this, [this] { sectionClick(); });
    fmeCoolbar->imgBack->onClick = [this] { backClick(); };
    fmeCoolbar->imgHelp->onClick = [this] { openHelp(); };

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { openHelp(); });
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    // F2 writes the cursor position into the title as percentages of the window's width and
    // height; see showMousePercent.
    connect(f2, &QShortcut::activated, this,
            [this] { showMousePercent(mapFromGlobal(QCursor::pos())); });

    // tmrReg fires once, 100 ms after showEvent starts it; tmrModels repeats every 250 ms until it
    // is stopped.
    tmrReg.setSingleShot(true);
    tmrReg.setInterval(100);
    connect(&tmrReg, &QTimer::timeout, this, [this] { deferredStartup(); });
    tmrModels.setInterval(250);
    connect(&tmrModels, &QTimer::timeout, this, [this] { updateModelStatus(); });

    // The user management wizard runs modally and is destroyed when exec returns; the logon frame
    // reaches it through this member too.
    runUserManagement = [this] {
        TfrmUserManagement wizard(m_accounts, this);
        wizard.exec();
    };
    setMinimumSize(950, 700);
    // Frames are registered before updateSections because a tab is shown only when the frame of
    // its destination is registered.
    registerShellFrames();
    updateSections();
    refreshTabs();
    if (dtmUtilities) clearTraceLog();
}

TfrmMain::~TfrmMain() {
    if (frmMain == this) frmMain = nullptr;
}

// Registers the logon and home frames with their factories; the home frame's third entry refreshes
// its lists. The logon destination also gets a call that prepares the frame and makes a completed
// logon run userLoggedOn.
void TfrmMain::registerShellFrames() {
    m_frames.registerFrame({QStringLiteral("fmeLogon"),
                          [this](QWidget* parent) {
                              auto* logon = new TfmeLogon(m_accounts, parent);
                              // The lambda reads runUserManagement when it runs, so a later
                              // replacement of that member is picked up.
                              logon->runUserManagement = [this] {
                                  if (runUserManagement) runUserManagement();
                              };
                              return logon;
                          },
                          {},
                          {}});
    m_frames.registerFrame({QStringLiteral("fmeMain"),
                          [](QWidget* parent) { return new TfmeMain(parent); },
                          [](QWidget* frame) { static_cast<TfmeMain*>(frame)->refreshLists(); },
                          {}});
    setFrameCall(TDestination::Logon, [this](QWidget* frame, const TDestinationArgs&) {
        auto* logon = static_cast<TfmeLogon*>(frame);
        logon->prepareLogon();
        logon->setLogonCallback([this] { userLoggedOn(); });
    });
}

// A second call for the same destination replaces the first one.
void TfrmMain::setFrameCall(TDestination destination, TFrameCall call) {
    m_frameCalls.insert(int(destination), std::move(call));
}

bool TfrmMain::canShow(TDestination destination) const {
    return m_frames.isRegistered(destinationInfo(destination).frame);
}

void TfrmMain::updateSections() {
    // Visibility reflects the frames that are registered at the moment of the call.
    for (TSectionTab* tab : imgTabs) tab->setVisible(canShow(destinationOfTag(tab->tag)));
    fmeCoolbar->actSoundWizard->setVisible(canShow(TDestination::SoundWizard));
}

QList<int> TfrmMain::visibleTabs() const {
    QList<int> tags;
    for (const TSectionTab* tab : imgTabs)
        if (!tab->isHidden()) tags << tab->tag;
    return tags;
}

// Returns 0 when no tab is selected, as is the case while the logon screen is up.
int TfrmMain::selectedTabTag() const {
    for (const TSectionTab* tab : imgTabs)
        if (tab->selected) return tab->tag;
    return 0;
}

bool TfrmMain::loggedOn() const {
    return dtmUtilities && dtmUtilities->currentUserId >= 0;
}

// The navigation state and the tab highlight change only when the registry actually placed the
// frame.
void TfrmMain::showFrame(const QString& name, int tab) {
    if (!m_frames.placeFrame(pnlMainFrameHolder, name, true)) return;
    navigation.currentTab = tab;
    refreshTabs();
}

void TfrmMain::refreshTabs() {
    const int tab = navigation.currentTab;
    // Tab 0 is the logon screen: every tab is disabled and, below, none is selected.
    for (TSectionTab* t : imgTabs) t->setEnabled(tab != 0);
    // Tab 2 (sound check) has no tab of its own: the previous selection stays.
    if (tab == 2) return;
    // Selects the tab whose kTabOfTag entry equals the current tab; for example, tab 4 matches
    // kTabOfTag[2], so tag 3 (Themes) is selected.
    for (TSectionTab* t : imgTabs) t->setSelected(tab != 0 && kTabOfTag[t->tag - 1] == tab);
}

bool TfrmMain::showDestination(TDestination destination, const TDestinationArgs& args) {
    // While no one is logged on, any destination other than logon falls back to logon.
    if (destination != TDestination::Logon && !loggedOn()) destination = TDestination::Logon;
    const TDestinationInfo& info = destinationInfo(destination);
    // Returns false when the frame is not registered, or when it cannot be found after placing.
    if (!m_frames.isRegistered(info.frame)) return false;
    showFrame(info.frame, info.tab);
    QWidget* frame = m_frames.findFrame(info.frame);
    if (!frame) return false;
    const auto call = m_frameCalls.constFind(int(destination));
    // The per-destination call runs after the frame is placed, so it acts on the instance now on
    // screen and gets the caller's arguments.
    if (call != m_frameCalls.constEnd() && *call) (*call)(frame, args);
    const QString home =
        info.homeCrumb ? shellText(QStringLiteral("HOME"), QStringLiteral("Home")) : QString();
    const QString sub = info.subKey.isEmpty() ? QString() : shellText(info.subKey, info.subDefault);
    fmeCoolbar->setBreadcrumb(home, info.section, sub);
    // Back leads nowhere while logged off, and home is where it leads to.
    fmeCoolbar->imgBack->setVisible(loggedOn());
    fmeCoolbar->actLogout->setEnabled(loggedOn());
    // The back button is disabled on the home screen itself.
    fmeCoolbar->imgBack->setEnabled(destination != TDestination::Main);
    setHelpPage(info.helpKey);
    return true;
}

void TfrmMain::showMain() {
    showDestination(TDestination::Main);
}

// The skin maps the help key to a page; a missing key leaves the current page empty, so openHelp
// falls back to the main help files.
void TfrmMain::setHelpPage(const QString& helpKey) {
    if (!dtmUtilities) return;
    dtmUtilities->currentHelpPage = dtmUtilities->skinString(helpKey, QString());
}

void TfrmMain::openHelp() {
    if (!dtmUtilities) return;
    // The current screen's quick-help page, else the main help file.
    for (const QString& file :
         {dtmUtilities->currentHelpPage, dtmUtilities->helpFile, dtmUtilities->helpFileDef}) {
        // Opens the first of the three files that exists; when none exists, nothing opens.
        if (!file.isEmpty() && QFileInfo::exists(file)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
            return;
        }
    }
}

void TfrmMain::showAbout() {
    const QString product = dtmUtilities ? dtmUtilities->productName : QStringLiteral("Varnolt");
    QMessageBox::about(
        this, QStringLiteral("About ") + product,
        QStringLiteral("<h3>%1</h3><p>%2</p><p>%3</p>")
            .arg(product.toHtmlEscaped(),
                 shellText(QStringLiteral("ABOUT_TEXT"),
                           QStringLiteral("A pronunciation trainer for learners of English."))
                     .toHtmlEscaped(),
                 QStringLiteral("Version ") + TdtmUtilities::kVersionText));
}

void TfrmMain::tabClick(int tag) {
    // Tab clicks do nothing while logged off.
    if (!loggedOn()) return;
    switch (tag) {
        case 1:
            showMain();
            break;
        case 2:
            showAssessment(-1);
            break;
        case 3:
            showThemes(-1);
            break;
        case 4:
            showSoundLessons(-32500);
            break;
        case 5:
            showProgress();
            break;
        case 6:
            showDictionary();
            break;
        default:
            break;
    }
    // A tab does not change its own selection when clicked; this reapplies it from
    // navigation.currentTab, which stays unchanged when the destination could not be shown.
    refreshTabs();
}

void TfrmMain::sectionClick() {
    // Numbers follow the section numbers of the destination table; 3 and any other value do
    // nothing.
    switch (fmeCoolbar->section()) {
        case 1:
            showThemes(-1);
            break;
        case 2:
            showAssessment(-1);
            break;
        case 4:
            showSoundLessons(-32500);
            break;
        case 5:
            showProgress();
            break;
        case 6:
            showDictionary();
            break;
        default:
            break;
    }
}

void TfrmMain::backClick() {
    if (!loggedOn()) return;
    // When the coolbar's lbl5 has text, Back goes to the current section, otherwise home.
    if (!fmeCoolbar->lbl5->text().isEmpty())
        sectionClick();
    else
        showMain();
}

void TfrmMain::showMousePercent(const QPoint& position) {
    if (width() <= 0 || height() <= 0) return;
    // For example, a 1000 pixel wide window with the cursor at x 250 gives 25.
    const int x = int(100.0 * position.x() / width());
    const int y = int(100.0 * position.y() / height());
    setWindowTitle(QString::number(x) + QStringLiteral(" : ") + QString::number(y));
}

// Starts the user log, opens home, checks the model state at once and then on every timer tick,
// and announces the logon.
void TfrmMain::userLoggedOn() {
    if (userLog) userLog->start();
    showMain();
    refreshTabs();
    updateModelStatus();
    tmrModels.start();
    emit loggedOnChanged(true);
}

void TfrmMain::userLoggedOff() {
    if (userLog) userLog->stop();
}

void TfrmMain::logout() {
    // The account is logged off under a wait cursor; currentUserId is set to -1 afterwards, so
    // loggedOn is false for showLogon and for every step after it.
    if (!loggedOn()) return;
    userLoggedOff();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_accounts.logoff();
    if (dtmUtilities) dtmUtilities->currentUserId = -1;
    QApplication::restoreOverrideCursor();
    tmrModels.stop();
    fmeCoolbar->setStatus(QString());
    showLogon();
    emit loggedOnChanged(false);
}

void TfrmMain::openUserManagement() {
    if (runUserManagement) runUserManagement();
    if (!loggedOn())
        if (auto* logon = qobject_cast<TfmeLogon*>(m_frames.findFrame(QStringLiteral("fmeLogon"))))
            logon->fillLogonList();
}

void TfrmMain::updateModelStatus() {
    // Without lumeriser or a logged-on user, the status is cleared and polling stops. Polling goes
    // on only while models are loading; a failure shows the error as the status tooltip and also
    // stops it.
    if (!lumeriser || !loggedOn()) {
        fmeCoolbar->setStatus(QString());
        tmrModels.stop();
        return;
    }
    switch (lumeriser->modelState()) {
        case TModelState::Loading:
            fmeCoolbar->setStatus(shellText(QStringLiteral("LOADING_MODELS"),
                                            QStringLiteral("Preparing your teacher's voice…")));
            break;
        case TModelState::Failed:
            fmeCoolbar->setStatus(shellText(QStringLiteral("MODELS_FAILED"),
                                            QStringLiteral("Speech analysis is not available")));
            fmeCoolbar->lblStatus->setToolTip(lumeriser->modelError());
            tmrModels.stop();
            break;
        default:
            fmeCoolbar->setStatus(QString());
            tmrModels.stop();
            break;
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The rest runs only on the first show.
    if (m_shownOnce) return;
    m_shownOnce = true;
    // The splash is shown only when splashMs is positive.
    if (splashMs > 0) TfrmSplash::showFor(splashMs, this);
    showLogon();
    // The phoneme table, and the speakers of the current accent until someone logs on.
    if (dtmOperations && !phonemeInformation)
        m_phonemeTable = std::make_unique<TPhonemeInformation>(dtmOperations);
    if (phonemeInformation) phonemeInformation->load();
    if (dtmOperations && dtmUtilities) {
        const int male = dtmUtilities->currentMale ? 1 : 0;
        // The primary speaker has the current sex and the secondary the other one, since 1 - male
        // turns 0 into 1 and 1 into 0.
        dtmOperations->primarySpeaker =
            dtmOperations->loadSpeaker(dtmUtilities->currentAccentId, male);
        dtmOperations->secondarySpeaker =
            dtmOperations->loadSpeaker(dtmUtilities->currentAccentId, 1 - male);
    }
    // The catalogue rebuild and the first-use check wait for the single-shot timer, so they run
    // after this first show event has returned.
    tmrReg.start();
}

void TfrmMain::deferredStartup() {
    if (themeCatalogue && dtmOperations) themeCatalogue->rebuildCatalogue(*dtmOperations);
    if (auto* logon = qobject_cast<TfmeLogon*>(m_frames.findFrame(QStringLiteral("fmeLogon"))))
        logon->firstUseCheck();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A close already in progress is accepted at once, so the log-off below runs only for the
    // first close.
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    if (loggedOn()) {
        userLoggedOff();
        // Out of the learner's way while the log-off is recorded; the server call is time-limited.
        showMinimized();
        m_accounts.logoff();
    }
    // Both timers are stopped so neither fires while the window shuts down.
    tmrReg.stop();
    tmrModels.stop();
    event->accept();
}
