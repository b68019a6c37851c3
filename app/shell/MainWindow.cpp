/*
 * Builds and drives the program's main window: a left column of section tabs, and on the right a
 * top bar, a level-and-exercise bar used only in the units edition, and a holder where the named
 * screens are placed. Every move between screens goes through showDestination, which looks up the
 * destination's frame, tab, section and help key in a fixed table, sends a logged-off user to the
 * log-on screen, places the frame, runs that destination's frame call, and then updates the
 * exercise bar, breadcrumb, back button and help page. The screens share the session and
 * navigation state held by the AppContext, such as the current user, tab, level, unit, theme and
 * exercise type. On the first show the log-on screen appears and the speakers are loaded. A 100 ms
 * single-shot timer then rebuilds the theme catalogue and runs the first-use check. Logging on
 * starts the user log and a 250 ms poll of the analysis models' state.
 */
#include "shell/MainWindow.h"

#include <algorithm>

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
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "analysis/AnalysisClient.h"
#include "analysis/PhonemeTable.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/MessagePresenter.h"
#include "config/Session.h"
#include "config/Skin.h"
#include "data/ContentRepository.h"
#include "data/CourseUnitList.h"
#include "data/Logs.h"
#include "data/ProgressTracker.h"
#include "data/ThemeCatalogue.h"
#include "data/UserLog.h"
#include "shell/AppContext.h"
#include "shell/HomeScreen.h"
#include "shell/LanguageDialog.h"
#include "shell/LogonScreen.h"
#include "shell/NavigationState.h"
#include "shell/SplashWindow.h"
#include "shell/TopBar.h"
#include "shell/UnitExerciseDialog.h"
#include "shell/UserManagementWizard.h"
#include "version.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinPictures.h"
#include "widgets/SkinStyle.h"
#include "widgets/TabStrip.h"

namespace varnolt {

// ---- the section tabs
// ----------------------------------------------------------------------------

// One section tab of the left column, drawn from the skin colours so it is sharp at any scale.
// The selected tab takes the colour of the screens, so it reads as joined to them.
class SectionTab : public QWidget {
  public:
    // The tag is the tab's place in the left column, 1 to 6, and is what onClick receives; the ink
    // is the text colour, drawn dimmer while the tab is disabled.
    SectionTab(const WidgetStyle& style, int tag, const QString& text, const QColor& ink,
               QWidget* parent)
        : QWidget(parent), tag(tag), text(text), m_style(style), m_ink(ink) {
        setObjectName(QStringLiteral("imgTab%1").arg(tag));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(text);
        setAccessibleName(text);
        setFont(m_style.titleFont());
        // A fixed minimum height, so that a two-line caption wrapped by paintEvent still fits.
        setMinimumHeight(52);
        // Without WA_Hover the widget is not repainted when the mouse enters or leaves, and the
        // hover colour chosen in paintEvent would lag behind the pointer.
        setAttribute(Qt::WA_Hover);
    }
    int tag;
    QString text;
    bool selected = false;
    // Called with the tag on a click or on Return, Enter or Space; the main window routes it to
    // tabClick.
    std::function<void(int)> onClick;

  private:
    WidgetStyle m_style;
    QColor m_ink;

  public:

    // Only stores the flag and repaints; the caller clears the other tabs, as refreshTabs does for
    // all six.
    void setSelected(bool on) {
        selected = on;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The tab is inset 8 pixels on the left and 3 at the top and bottom, and reaches the right
        // edge so that it meets the screen area.
        const QRectF r = QRectF(rect()).adjusted(8, 3, 0, -3);
        // Selected tabs use the Control colour that pnlMainFrameHolder is painted with; the hover
        // colour applies only while the tab is enabled, so disabled tabs never light up.
        QColor fill =
            selected ? m_style.colour(SkinColour::Control)
                     : (underMouse() && isEnabled() ? m_style.colour(SkinColour::Highlight)
                                                    : m_style.colour(SkinColour::AltBackground));
        QPainterPath path;
        // The rounded shape runs 12 pixels past the right edge and is clipped back to r below,
        // which cuts off its right-hand corners and leaves that side square.
        path.addRoundedRect(r.adjusted(0, 0, 12, 0), 10, 10);  // square on the screen's side
        p.setClipRect(r);
        p.fillPath(path, fill);
        p.setClipping(false);
        // A dotted ring 3 pixels inside the tab marks keyboard focus, which the StrongFocus policy
        // allows.
        if (hasFocus()) {
            p.setPen(QPen(m_style.colour(SkinColour::ControlContrast), 2, Qt::DotLine));
            p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 7, 7);
        }
        QColor ink = m_ink;
        // Alpha 110 of 255 shows the text at roughly 43 percent strength while the tab is
        // disabled, for example while nobody is logged on.
        if (!isEnabled()) ink.setAlpha(110);
        p.setPen(ink);
        QFont f = font();
        f.setBold(selected);
        p.setFont(f);
        // The text sits 16 pixels in from the tab's left and 8 from its right, and wraps instead
        // of being cut off.
        p.drawText(r.adjusted(16, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                   text);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The click fires only when the release lands inside the tab, so pressing and dragging out
        // cancels it.
        if (rect().contains(event->position().toPoint()) && isEnabled() && onClick) onClick(tag);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Return, Enter and Space act like a click; other keys go to QWidget so that focus
        // movement keeps working.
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

// Tab tags (1..6) and the navigation state's tab numbers they stand for.
constexpr std::array<int, 6> kTabOfTag = {1, 3, 4, 5, 6, 7};

// Built once on the first call and shared after that. Each entry holds the frame name, the
// navigation tab number, the top-bar section, the breadcrumb sub-key with its default text, the
// help key, and whether the breadcrumb starts with Home. For example, ThemeWords places fmeSpeech
// on tab 4 under section 1 with the sub-crumb "Words". The Logon entry alone has no Home crumb.
const QHash<int, DestinationInfo>& destinationTable() {
    static const QHash<int, DestinationInfo> kTable = {
        {int(Destination::Logon), {"fmeLogon", 0, 0, {}, {}, "HLP_LOGIN", false}},
        {int(Destination::Main), {"fmeMain", 1, 0, {}, {}, "HLP_MAIN", true}},
        {int(Destination::SoundWizard), {"fmeSoundWizard", 2, 3, {}, {}, "HLP_SOUND_WIZARD", true}},
        {int(Destination::Assessment), {"fmeAssessment", 3, 2, {}, {}, "HLP_ASSESSMENT", true}},
        {int(Destination::Themes), {"fmeThemes", 4, 1, {}, {}, "HLP_THEMES", true}},
        {int(Destination::ThemeSentences),
         {"fmeSpeech", 4, 1, "SENTENCES", "Sentences", "HLP_THEMES_SENTENCES", true}},
        {int(Destination::ThemeWords),
         {"fmeSpeech", 4, 1, "WORDS", "Words", "HLP_THEMES_WORDS", true}},
        {int(Destination::ThemeRolePlay),
         {"fmeThemeRolePlay", 4, 1, "ROLE_PLAY", "Role play", "HLP_THEMES_ROLEPLAY", true}},
        {int(Destination::ThemeVocabulary),
         {"fmeThemeVocab", 4, 1, "VOCABULARY", "Vocabulary", "HLP_THEMES_VOCABULARY", true}},
        {int(Destination::ThemeListening),
         {"fmeThemeVocab", 4, 1, "LISTENING", "Listening", "HLP_THEMES_LISTENING", true}},
        {int(Destination::WeakWords), {"fmeSpeech", 1, 7, {}, {}, "HLP_THEMES_WORDS", true}},
        {int(Destination::SoundLessons),
         {"fmeSoundLessons", 5, 4, {}, {}, "HLP_SOUNDLESSON", true}},
        {int(Destination::SoundLessonWords),
         {"fmeSpeech", 5, 4, "WORDS", "Words", "HLP_SOUNDLESSON_WORDS", true}},
        {int(Destination::MinimalPairs),
         {"fmeSoundLessonsMinimalPairs", 5, 4, "MIN_PAIRS", "Minimal Pairs", "HLP_SOUNDLESSON_MP",
          true}},
        {int(Destination::Progress), {"fmeProgress", 6, 5, {}, {}, "HLP_PROGRESS", true}},
        {int(Destination::Dictionary), {"fmeDictionary", 7, 6, {}, {}, "HLP_DICTIONARY", true}},
        {int(Destination::DictionaryWord),
         {"fmeSpeech", 7, 6, "WORDS", "Words", "HLP_DICTIONARY_WORDS", true}},
    };
    // Several destinations share one frame, such as fmeSpeech for theme words, sound-lesson words
    // and dictionary words; the frame call registered for each destination tells the shared frame
    // what to show.
    return kTable;
}

// The destination a tab's tag opens.
Destination destinationOfTag(int tag) {
    // Tag 1, and any tag outside 2 to 6, opens the home screen.
    switch (tag) {
        case 2:
            return Destination::Assessment;
        case 3:
            return Destination::Themes;
        case 4:
            return Destination::SoundLessons;
        case 5:
            return Destination::Progress;
        case 6:
            return Destination::Dictionary;
        default:
            return Destination::Main;
    }
}

}  // namespace

// The table is looked up by the destination's integer value.
const DestinationInfo& MainWindow::destinationInfo(Destination destination) {
    return *destinationTable().constFind(int(destination));
}

// ---- the window
// ----------------------------------------------------------------------------------

MainWindow::MainWindow(AppContext& context, QWidget* parent)
    : QMainWindow(parent),
      m_context(context),
      m_style(context.style()),
      m_accounts(context.accounts()),
      m_frames(this) {
    // Object names such as frmMain and pnlLeft identify the widgets by name, for example for
    // findChild and style sheets.
    setObjectName(QStringLiteral("frmMain"));
    const Skin& skin = context.skin();
    setWindowTitle(skin.mainCaption());
    setWindowIcon(QIcon::fromTheme(QStringLiteral("varnolt")));
    setFont(m_style.itemFont());
    const bool debugMode = context.config().debugMode;
    // debugMode is copied into the lambda, so the trace setting stays as it was when the window
    // was built.
    m_frames.trace = [debugMode](const QString& line) { writeTrace(line, debugMode); };

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlAll"));
    paintBackground(central, m_style.colour(SkinColour::Background));
    setCentralWidget(central);

    pnlLeft = new QWidget(central);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    // The column has a fixed width and the right side takes all the stretch in the final layout.
    pnlLeft->setFixedWidth(184);
    auto* left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 12, 0, 12);
    left->setSpacing(4);
    auto* product = new QLabel(skin.productName, pnlLeft);
    product->setObjectName(QStringLiteral("lblProduct"));
    QFont productFont = m_style.titleFont();
    // The product name is drawn at one and a half times the title font's size, in bold.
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
        // Tab i gets tag i+1, so imgTabs[tag-1] is the tab with that tag; kTabOfTag and
        // refreshTabs rely on this order.
        imgTabs[i] = new SectionTab(
            m_style, i + 1,
            m_style.text(QLatin1String(tabTexts[i].first), QLatin1String(tabTexts[i].second)),
            toColor(skin.titleFont), pnlLeft);
        // Every tab routes through tabClick, which ignores clicks while nobody is logged on.
        imgTabs[i]->onClick = [this](int tag) { tabClick(tag); };
        left->addWidget(imgTabs[i]);
    }
    left->addStretch(1);

    auto* right = new QWidget(central);
    right->setObjectName(QStringLiteral("pnlRight"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    topBar = new TopBar(m_style, right);
    rightLayout->addWidget(topBar);

    pnlExercise = new QWidget(right);
    pnlExercise->setObjectName(QStringLiteral("Panel1"));
    paintBackground(pnlExercise, m_style.colour(SkinColour::Control));
    levelTabs = new TabStrip(m_style, pnlExercise);
    levelTabs->setObjectName(QStringLiteral("fmeFourTabs1"));
    levelTabs->setAccessibleName(m_style.text(QStringLiteral("LEVEL_TABS"), QStringLiteral("Level")));
    // Each button shows the language text for its key, with the English given as the default;
    // autoDefault is off so that Return does not press it.
    auto exerciseButton = [&](const char* name, const char* key, const char* english) {
        auto* button = new QPushButton(m_style.text(key, english), pnlExercise);
        button->setObjectName(QLatin1String(name));
        button->setFont(m_style.itemFont());
        button->setAutoDefault(false);
        return button;
    };
    btnPrevExercise = exerciseButton("BtnPrevExercise", "LI_PREV_EXERCISE", "Previous Exercise");
    btnNextExercise = exerciseButton("BtnNextExercise", "LI_NEXT_EXERCISE", "Next Exercise");
    btnNextLesson = exerciseButton("BtnNextLesson", "LI_NEXT_LESSON", "Next Lesson");
    connect(btnPrevExercise, &QPushButton::clicked, this, [this] { previousExercise(); });
    connect(btnNextExercise, &QPushButton::clicked, this, [this] { nextExercise(); });
    connect(btnNextLesson, &QPushButton::clicked, this, [this] { nextLesson(); });
    auto* exercise = new QHBoxLayout(pnlExercise);
    exercise->setContentsMargins(12, 4, 12, 4);
    exercise->setSpacing(8);
    exercise->addWidget(levelTabs, 1);
    exercise->addWidget(btnPrevExercise);
    exercise->addWidget(btnNextExercise);
    exercise->addWidget(btnNextLesson);
    // A copy runs, so a handler may change screens (which unbinds it) while it runs.
    levelTabs->onTabClick = [this](int level) {
        const std::function<void(int)> handler = m_levelTabHandler;
        if (handler) handler(level);
    };
    // Hidden until updateExerciseBar shows it, which happens only in the units edition on tabs 3
    // and 4.
    pnlExercise->hide();
    rightLayout->addWidget(pnlExercise);

    pnlMainFrameHolder = new QWidget(right);
    pnlMainFrameHolder->setObjectName(QStringLiteral("pnlMainFrameHolder"));
    paintBackground(pnlMainFrameHolder, m_style.colour(SkinColour::Control));
    // The frame holder gets all the spare height under the top bar and the exercise bar.
    rightLayout->addWidget(pnlMainFrameHolder, 1);

    auto* all = new QHBoxLayout(central);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(pnlLeft);
    all->addWidget(right, 1);

    // Menus and the band.
    connect(topBar->actLogout, &QAction::triggered, this, [this] { logout(); });
    // Exit goes through close(), so closeEvent logs the learner off in the same way as closing the
    // window.
    connect(topBar->actExit, &QAction::triggered, this, [this] { close(); });
    connect(topBar->actUserManagement, &QAction::triggered, this,
            [this] { openUserManagement(); });
    connect(topBar->actSoundWizard, &QAction::triggered, this, [this] { showSoundWizard(); });
    connect(topBar->actAbout, &QAction::triggered, this, [this] { showAbout(); });
    connect(topBar->actHelp, &QAction::triggered, this, [this] { openHelp(); });
    // The settings dialog and the pack download come with their own work.
    topBar->actAppSettings->setVisible(false);
    topBar->actDownloadPacks->setVisible(false);
    // Home always opens the main screen; showDestination sends a logged-off user to the log-on
    // screen instead.
    connect(topBar, &TopBar::homeClicked, this, [this] { showMain(); });
    connect(topBar, &TopBar::sectionClicked, this, [this] { sectionClick(); });
    topBar->imgBack->onClick = [this] { backClick(); };
    topBar->imgHelp->onClick = [this] { openHelp(); };
    topBar->imgLanguage->onClick = [this] { languageClick(); };
    // In this edition the language button is relabelled, and languageClick sends it to the
    // products callback.
    if (context.config().edition == Edition::PellucanIndia)
        topBar->imgLanguage->setCaption(
            m_style.text(QStringLiteral("PRODUCTS_BUTTON"), QStringLiteral("Our products")));

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { openHelp(); });
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    // F2 writes the mouse position into the window title, as percentages of the window's size; see
    // showMousePercent.
    connect(f2, &QShortcut::activated, this,
            [this] { showMousePercent(mapFromGlobal(QCursor::pos())); });

    // Single-shot, so deferredStartup runs once, 100 ms after showEvent starts the timer.
    tmrReg.setSingleShot(true);
    tmrReg.setInterval(100);
    connect(&tmrReg, &QTimer::timeout, this, [this] { deferredStartup(); });
    // Repeats every 250 ms until updateModelStatus stops it, which it does in every state except
    // Loading.
    tmrModels.setInterval(250);
    connect(&tmrModels, &QTimer::timeout, this, [this] { updateModelStatus(); });

    // The default runs the wizard as a modal dialog; replacing the member changes what the menu
    // and the log-on screen open.
    runUserManagement = [this] {
        UserManagementWizard wizard(m_style, m_accounts, this);
        wizard.exec();
    };
    restartProgram = [this] {
        // Closing logs the learner off as it always does; the new run starts after that, and
        // this one ends even when the new one could not be started.
        close();
        // Arguments after the first, which is the program path, are passed on unchanged to the new
        // run.
        if (!QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                     QCoreApplication::arguments().mid(1)))
            writeErrorLog(QStringLiteral("The program could not be started again in the new "
                                         "display language: ") +
                          QCoreApplication::applicationFilePath());
        QCoreApplication::quit();
    };
    // Small enough for a 1024x600 screen with a panel: the practice screen scrolls its feedback.
    setMinimumSize(900, 540);
    // The shell frames must be registered before updateSections, which shows only the tabs whose
    // destination frame is registered.
    registerShellFrames();
    updateSections();
    refreshTabs();
    // Starts this run with an empty trace log.
    clearTraceLog();
}

MainWindow::~MainWindow() = default;

void MainWindow::registerShellFrames() {
    // The log-on screen calls runUserManagement through a lambda that reads the window's member
    // when it runs, so a callback set later still applies.
    m_frames.registerFrame({QStringLiteral("fmeLogon"),
                            [this](QWidget* parent) {
                                auto* logon = new LogonScreen(m_style, m_accounts, parent);
                                logon->setProductName(m_context.skin().productName);
                                logon->runUserManagement = [this] {
                                    if (runUserManagement) runUserManagement();
                                };
                                return logon;
                            },
                            {},
                            {}});
    m_frames.registerFrame({QStringLiteral("fmeMain"),
                          [this](QWidget* parent) {
                              // A home-screen request for a destination is passed on with its id
                              // as the first argument; a request for a unit opens the unit's
                              // exercise dialog.
                              auto* home = new HomeScreen(m_context, parent);
                              connect(home, &HomeScreen::destinationRequested, this,
                                      [this](Destination destination, int id) {
                                          showDestination(destination, {id, {}});
                                      });
                              connect(home, &HomeScreen::unitRequested, this,
                                      [this](int unitId, int level) {
                                          selectUnitTheme(unitId, level);
                                      });
                              return home;
                          },
                          [](QWidget* frame) { static_cast<HomeScreen*>(frame)->refreshLists(); },
                          {}});
    // The call runs each time the log-on destination is shown, so the panel is recentred and the
    // callback set again on every log-off.
    setFrameCall(Destination::Logon, [this](QWidget* frame, const DestinationArgs&) {
        auto* logon = static_cast<LogonScreen*>(frame);
        logon->prepareLogon();
        logon->setLogonCallback([this] { userLoggedOn(); });
    });
}

void MainWindow::setFrameCall(Destination destination, ScreenCall call) {
    // A second call for the same destination replaces the first, because QHash::insert overwrites
    // the entry for an existing key.
    m_frameCalls.insert(int(destination), std::move(call));
}

bool MainWindow::canShow(Destination destination) const {
    // A destination can be shown only if its frame name has a registered factory.
    return m_frames.isRegistered(destinationInfo(destination).frame);
}

void MainWindow::updateSections() {
    // A tab stays hidden when its section's frame is not registered, for example if no Dictionary
    // screen exists.
    for (SectionTab* tab : imgTabs) tab->setVisible(canShow(destinationOfTag(tab->tag)));
    topBar->actSoundWizard->setVisible(canShow(Destination::SoundWizard));
}

QList<int> MainWindow::visibleTabs() const {
    // Uses isHidden rather than isVisible, so the answer is already right before the window is on
    // screen.
    QList<int> tags;
    for (const SectionTab* tab : imgTabs)
        if (!tab->isHidden()) tags << tab->tag;
    return tags;
}

int MainWindow::selectedTabTag() const {
    for (const SectionTab* tab : imgTabs)
        if (tab->selected) return tab->tag;
    // 0 means no tab is selected, as on the log-on screen.
    return 0;
}

bool MainWindow::loggedOn() const {
    // Logged on means a user id of zero or more; logout sets it to -1.
    return m_context.session().currentUserId >= 0;
}

// The frame named is placed in the holder, and the navigation state records its tab number for
// refreshTabs.
void MainWindow::showFrame(const QString& name, int tab) {
    // The level tabs answer only the screen that binds them after it is shown.
    m_levelTabHandler = nullptr;
    // If the frame cannot be placed, the current tab and the tab selection stay as they were.
    if (!m_frames.placeFrame(pnlMainFrameHolder, name, true)) return;
    m_context.navigation().currentTab = tab;
    refreshTabs();
}

void MainWindow::bindLevelTabs(std::function<void(int level)> handler) {
    // Meant to be called from a destination's frame call, which runs after showFrame has cleared
    // the previous handler.
    m_levelTabHandler = std::move(handler);
}

bool MainWindow::exerciseBarShown() const {
    return !pnlExercise->isHidden();
}

// The bar is shown only in units mode on tab 3 (assessment) or tab 4 (themes); in any other case
// it is hidden and nothing else is changed.
void MainWindow::updateExerciseBar(const QString& frame, int tab) {
    const bool units = m_context.session().unitsMode;
    pnlExercise->setVisible(units && (tab == 3 || tab == 4));
    if (!units) return;
    // The level is clamped for display, so a stored level of 0 shows tab 1 and a level of 9 shows
    // tab 4.
    levelTabs->showTab(std::clamp(m_context.navigation().currentLevel, 1, 4));
    const bool exercise = frame == QLatin1String("fmeSpeech") ||
                          frame == QLatin1String("fmeThemeVocab") ||
                          frame == QLatin1String("fmeThemeRolePlay");
    for (QPushButton* b : {btnPrevExercise, btnNextExercise, btnNextLesson})
        b->setVisible(exercise);
    // On an exercise (practice list, word games, role play) a level tab records the level and
    // goes back to that level's choice of themes.
    if (exercise && !m_levelTabHandler)
        m_levelTabHandler = [this](int level) {
            m_context.navigation().currentLevel = level;
            showThemes(-1);
        };
    const NavigationState& at = m_context.navigation();
    const ThemeCatalogue& catalogue = m_context.catalogue();
    // The catalogue returns a theme id above zero when a neighbouring theme exists; otherwise the
    // button is disabled.
    btnPrevExercise->setEnabled(catalogue.previousTheme(at.currentUnitId, at.currentThemeId) > 0);
    btnNextExercise->setEnabled(catalogue.nextTheme(at.currentUnitId, at.currentThemeId) > 0);
    // Type 1 opens sentences in openExercise, so from sentences the third button offers the role
    // play, enabled only if the theme has one; from any other type it offers sentences.
    if (at.currentExerciseType == 1) {
        btnNextLesson->setText(
            m_style.text(QStringLiteral("LI_SHOW_ROLEPLAY"), QStringLiteral("Show RolePlay")));
        btnNextLesson->setEnabled(at.themeHasRolePlay);
    } else {
        btnNextLesson->setText(
            m_style.text(QStringLiteral("LI_SHOW_SENTENCES"), QStringLiteral("Show Sentences")));
        btnNextLesson->setEnabled(true);
    }
}

// Types 1 to 5 open sentences, words, role play, vocabulary and listening for the current theme;
// any other type does nothing.
void MainWindow::openExercise(int exerciseType) {
    const int theme = m_context.navigation().currentThemeId;
    switch (exerciseType) {
        case 1:
            showThemeSentences(theme);
            break;
        case 2:
            showThemeWords(theme);
            break;
        case 3:
            showThemeRolePlay(theme);
            break;
        case 4:
            showThemeVocabulary(theme);
            break;
        case 5:
            showThemeListening(theme);
            break;
        default:
            break;
    }
}

void MainWindow::previousExercise() {
    const NavigationState& at = m_context.navigation();
    openThemeExercise(m_context.catalogue().previousTheme(at.currentUnitId, at.currentThemeId));
}

void MainWindow::nextExercise() {
    const NavigationState& at = m_context.navigation();
    openThemeExercise(m_context.catalogue().nextTheme(at.currentUnitId, at.currentThemeId));
}

void MainWindow::openThemeExercise(int theme) {
    NavigationState& at = m_context.navigation();
    // A missing theme (zero or below) or the theme already open changes nothing.
    if (theme <= 0 || theme == at.currentThemeId) return;
    const ThemeCatalogue& catalogue = m_context.catalogue();
    at.currentThemeId = theme;
    // Passing 0 asks the catalogue for the theme's first exercise type; the role-play flag is
    // stored so that updateExerciseBar can enable the third button.
    at.currentExerciseType = catalogue.firstExerciseType(at.currentUnitId, theme, 0);
    at.themeHasRolePlay = catalogue.hasRolePlay(at.currentUnitId, theme);
    openExercise(at.currentExerciseType);
}

void MainWindow::nextLesson() {
    NavigationState& at = m_context.navigation();
    // The current exercise type is passed, and the catalogue chooses which type opens next.
    openExercise(m_context.catalogue().firstExerciseType(at.currentUnitId, at.currentThemeId,
                                                          at.currentExerciseType));
}

void MainWindow::selectUnitTheme(int unitId, int level) {
    NavigationState& at = m_context.navigation();
    at.currentUnitId = unitId;
    // The level is stored clamped to 1..4, but the catalogue filter below uses the level exactly
    // as it was passed in.
    at.currentLevel = std::clamp(level, 1, 4);
    const Session& session = m_context.session();
    ProgressTracker& tracker = m_context.progressTracker();
    // Theme scores are rebuilt for the current user, accent and gender (1 for male) before
    // themeScore is read for each entry.
    tracker.buildThemeProgress(session.currentUserId, session.currentAccentId,
                               session.currentMale ? 1 : 0);
    QList<UnitExerciseDialog::Exercise> exercises;
    for (const ThemeCatalogueEntry& entry : m_context.catalogue().entries()) {
        // Only themes of this unit and level, recorded for the current accent, are listed.
        if (entry.unitId != unitId || entry.level != level ||
            entry.accentId != session.currentAccentId)
            continue;
        const auto [average, completion] = tracker.themeScore(entry.id);
        exercises.append({entry.id, entry.name, completion, average});
    }
    UnitExerciseDialog dialog(m_style, m_context.units().unitName(unitId), exercises, this);
    // If the dialog is cancelled, or no positive theme id is chosen, the unit and level stay
    // updated but the theme and exercise stay as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    const int theme = dialog.chosenThemeId();
    if (theme <= 0) return;
    levelTabs->showTab(at.currentLevel);
    const ThemeCatalogue& catalogue = m_context.catalogue();
    at.currentThemeId = theme;
    at.currentExerciseType = catalogue.firstExerciseType(unitId, theme, 0);
    at.themeHasRolePlay = catalogue.hasRolePlay(unitId, theme);
    openExercise(at.currentExerciseType);
}

void MainWindow::chooseUnitsLevel(int level) {
    // Example: a level of 0 becomes 1; the breadcrumb then reads Home, with no section, and the
    // first level's name.
    const int shown = std::clamp(level, 1, 4);
    m_context.navigation().currentLevel = shown;
    levelTabs->showTab(shown);
    topBar->setBreadcrumb(m_style.text(QStringLiteral("HOME"), QStringLiteral("Home")), 0,
                          unitsLevelName(shown));
}

QString MainWindow::unitsLevelName(int level) const {
    const LanguageTexts& texts = m_context.texts();
    // Levels count from 1, so level 2 reads txtLevels[1]; a level outside the list gives an empty
    // name.
    return level >= 1 && level <= int(texts.txtLevels.size()) ? texts.txtLevels[level - 1]
                                                               : QString();
}

QString MainWindow::unitsBreadcrumb(Destination destination) const {
    // An empty result tells showDestination to build the usual breadcrumb from the table.
    if (!m_context.session().unitsMode) return {};
    const NavigationState& at = m_context.navigation();
    const QString level = unitsLevelName(at.currentLevel);
    switch (destination) {
        case Destination::Themes:
            return level;
        case Destination::ThemeSentences:
        case Destination::ThemeWords:
        case Destination::ThemeRolePlay:
        case Destination::ThemeVocabulary:
        case Destination::ThemeListening: {
            QStringList parts;
            // Level, unit name and theme name are joined with " > ", and any empty part is
            // skipped, so there is no doubled separator.
            for (const QString& part :
                 {level, m_context.units().unitName(at.currentUnitId),
                  m_context.catalogue().themeName(at.currentThemeId)})
                if (!part.isEmpty()) parts << part;
            return parts.join(QStringLiteral(" > "));
        }
        default:
            return {};
    }
}

void MainWindow::refreshTabs() {
    const int tab = m_context.navigation().currentTab;
    // Tab 0 is the log-on screen, where every section tab is disabled and none is selected.
    for (SectionTab* t : imgTabs) t->setEnabled(tab != 0);
    // Tab 2 (sound check) has no tab of its own: the previous selection stays.
    if (tab == 2) return;
    // Example: current tab 4 selects tag 3, because kTabOfTag[2] is 4; tabs 1, 3 and 5 to 7 each
    // match exactly one tag.
    for (SectionTab* t : imgTabs) t->setSelected(tab != 0 && kTabOfTag[t->tag - 1] == tab);
}

bool MainWindow::showDestination(Destination destination, const DestinationArgs& args) {
    // Any destination other than log-on becomes log-on while nobody is logged on, so the table and
    // frame call used are those of the log-on screen.
    if (destination != Destination::Logon && !loggedOn()) destination = Destination::Logon;
    const DestinationInfo& info = destinationInfo(destination);
    // Returns false, leaving the current screen in place, when the frame was never registered or
    // cannot be found after placing.
    if (!m_frames.isRegistered(info.frame)) return false;
    showFrame(info.frame, info.tab);
    QWidget* frame = m_frames.findFrame(info.frame);
    if (!frame) return false;
    const auto call = m_frameCalls.constFind(int(destination));
    // The frame call receives the frame and the caller's arguments, and it may bind the level tabs
    // for this screen.
    if (call != m_frameCalls.constEnd() && *call) (*call)(frame, args);
    // After the frame call, which sets the theme and exercise the buttons move from.
    updateExerciseBar(info.frame, info.tab);
    // The units edition names where the learner is by level, unit and theme instead.
    if (const QString units = unitsBreadcrumb(destination); !units.isEmpty()) {
        topBar->setBreadcrumb(units, 0, QString());
    } else {
        const QString home = info.homeCrumb
                                 ? m_style.text(QStringLiteral("HOME"), QStringLiteral("Home"))
                                 : QString();
        const QString sub =
            info.subKey.isEmpty() ? QString() : m_style.text(info.subKey, info.subDefault);
        topBar->setBreadcrumb(home, info.section, sub);
    }
    // Back leads nowhere while logged off, and home is where it leads to.
    topBar->imgBack->setVisible(loggedOn());
    topBar->actLogout->setEnabled(loggedOn());
    topBar->imgBack->setEnabled(destination != Destination::Main);
    // The help key is resolved into the page that F1 opens on this screen.
    setHelpPage(info.helpKey);
    emit destinationShown(destination);
    return true;
}

void MainWindow::showMain() {
    showDestination(Destination::Main);
}

void MainWindow::setHelpPage(const QString& helpKey) {
    // A help key the skin does not know leaves an empty page, and openHelp then falls back to the
    // main help file.
    m_context.session().currentHelpPage = m_context.skin().skinString(helpKey, QString());
}

void MainWindow::openHelp() {
    // A quickHelp callback, when set, replaces the file lookup entirely.
    if (quickHelp) {
        quickHelp();
        return;
    }
    // The current screen's quick-help page, else the main help file.
    for (const QString& file : {m_context.session().currentHelpPage, m_context.config().helpFile,
                                m_context.skin().helpFileDef}) {
        if (!file.isEmpty() && QFileInfo::exists(file)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
            return;
        }
    }
}

void MainWindow::showAbout() {
    if (about) {
        about();
        return;
    }
    const QString product = m_context.skin().productName;
    // The product name and the about text are HTML-escaped because the box renders them as rich
    // text.
    QMessageBox::about(
        this, QStringLiteral("About ") + product,
        QStringLiteral("<h3>%1</h3><p>%2</p><p>%3</p>")
            .arg(product.toHtmlEscaped(),
                 m_style
                     .text(QStringLiteral("ABOUT_TEXT"),
                           QStringLiteral("A pronunciation trainer for learners of English."))
                     .toHtmlEscaped(),
                 QStringLiteral("Version ") + AppConfig::kVersionText));
}

void MainWindow::tabClick(int tag) {
    // Clicks are ignored while logged off, although the tabs are disabled then anyway.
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
    // Runs after the show, so the selection follows whatever tab the navigation state ended on,
    // including when the show did not happen.
    refreshTabs();
}

void MainWindow::sectionClick() {
    // The section numbers are the third field of the destination table; sections 0, 3 and 7, and
    // any other number, do nothing.
    switch (topBar->section()) {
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

void MainWindow::backClick() {
    if (!loggedOn()) return;
    // A sub-page under a section goes back to the section; one under no section (a level of
    // the units edition) has nowhere nearer to go than home.
    if (!topBar->lbl5->text().isEmpty() && topBar->section() != 0)
        sectionClick();
    else
        showMain();
}

void MainWindow::languageClick() {
    AppConfig& config = m_context.config();
    // In this edition the language button opens the products callback instead of the language
    // chooser.
    if (config.edition == Edition::PellucanIndia) {
        if (products) products();
        return;
    }
    LanguageDialog chooser(m_style, config, this);
    if (chooser.exec() != QDialog::Accepted) return;
    const QString chosen = chooser.chosenLanguage();
    // Cancelling, choosing nothing or choosing the current language leaves everything as it was,
    // with no restart.
    if (chosen.isEmpty() || chosen == config.languageCh) return;
    const QString previous = config.languageCh;
    config.languageCh = chosen;
    // Starting again with a file that still names the old language would only come back in it.
    if (!config.writeConfiguration()) {
        // The old language is put back in memory so that the running program matches the file on
        // disk.
        config.languageCh = previous;
        m_context.messages().showWarning(m_style.text(
            QStringLiteral("LANGUAGE_NOT_SAVED"),
            QStringLiteral("The display language could not be saved, so it stays as it is.")));
        return;
    }
    // The restart happens only after the new language has been saved.
    if (restartProgram) restartProgram();
}

void MainWindow::showMousePercent(const QPoint& position) {
    // A zero-sized window would divide by zero, so nothing is written.
    if (width() <= 0 || height() <= 0) return;
    // Example: with a width of 1000 and x at 250, the title shows 25.
    const int x = int(100.0 * position.x() / width());
    const int y = int(100.0 * position.y() / height());
    setWindowTitle(QString::number(x) + QStringLiteral(" : ") + QString::number(y));
}

void MainWindow::userLoggedOn() {
    // The user log starts before the main screen is shown, and model polling begins immediately
    // with one direct update and then every 250 ms.
    m_context.userLog().start();
    showMain();
    refreshTabs();
    updateModelStatus();
    tmrModels.start();
    emit loggedOnChanged(true);
}

void MainWindow::userLoggedOff() {
    m_context.userLog().stop();
}

void MainWindow::logout() {
    // Does nothing when nobody is logged on, so the log-off is never recorded twice.
    if (!loggedOn()) return;
    userLoggedOff();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_accounts.logoff();
    // The id is reset before the log-on screen is shown, so that loggedOn() is already false while
    // that screen and the top bar are set up.
    m_context.session().currentUserId = -1;
    QApplication::restoreOverrideCursor();
    // Polling stops and the status text is cleared, so no model message stays on the log-on
    // screen.
    tmrModels.stop();
    topBar->setStatus(QString());
    showLogon();
    emit loggedOnChanged(false);
}

void MainWindow::openUserManagement() {
    if (runUserManagement) runUserManagement();
    // While logged off, the log-on list is filled again after the wizard, so that it includes
    // users just created.
    if (!loggedOn())
        if (auto* logon = qobject_cast<LogonScreen*>(m_frames.findFrame(QStringLiteral("fmeLogon"))))
            logon->fillLogonList();
}

void MainWindow::updateModelStatus() {
    AnalysisClient* analysisClient = m_context.analysisClient();
    // Without an analysis client, or while logged off, the status is cleared and polling stops.
    if (!analysisClient || !loggedOn()) {
        topBar->setStatus(QString());
        tmrModels.stop();
        return;
    }
    switch (analysisClient->modelState()) {
        // Loading is the only state that keeps the timer running; the next tick checks again.
        case ModelState::Loading:
            topBar->setStatus(m_style.text(QStringLiteral("LOADING_MODELS"),
                                           QStringLiteral("Preparing your teacher's voice…")));
            break;
        case ModelState::Failed:
            topBar->setStatus(m_style.text(QStringLiteral("MODELS_FAILED"),
                                           QStringLiteral("Speech analysis is not available")));
            // The full error is put in the status label's tooltip, while the label shows a short
            // message.
            topBar->lblStatus->setToolTip(analysisClient->modelError());
            tmrModels.stop();
            break;
        default:
            topBar->setStatus(QString());
            tmrModels.stop();
            break;
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show sets up the log-on screen; later shows, for example after the window is
    // restored from minimized, skip all of this.
    if (m_shownOnce) return;
    m_shownOnce = true;
    // The splash appears only when splashMs is above zero.
    if (splashMs > 0) SplashWindow::showFor(splashMs, m_context.skin(), this);
    showLogon();
    // The phoneme table, and the speakers of the current accent until someone logs on.
    m_context.phonemeTable().load();
    {
        ContentRepository& content = m_context.content();
        const Session& session = m_context.session();
        const int male = session.currentMale ? 1 : 0;
        // The primary speaker has the session's gender and the secondary the other one: with male
        // set, primary loads 1 and secondary 0.
        content.primarySpeaker = content.loadSpeaker(session.currentAccentId, male);
        content.secondarySpeaker = content.loadSpeaker(session.currentAccentId, 1 - male);
    }
    // The catalogue rebuild waits for the timer, so the window is drawn before that work runs.
    tmrReg.start();
}

void MainWindow::deferredStartup() {
    // The theme catalogue is rebuilt from the content before the first-use check can lead to a
    // log-on.
    m_context.catalogue().rebuildCatalogue(m_context.content());
    if (m_context.session().unitsMode) {
        m_context.units().reload(m_context.content());
        const LanguageTexts& texts = m_context.texts();
        // Needs at least four level texts in the language data, since indexes 0 to 3 are read
        // without a size check.
        levelTabs->setCaptions(texts.txtLevels[0], texts.txtLevels[1], texts.txtLevels[2],
                               texts.txtLevels[3]);
        levelTabs->selectTab(1);
    }
    // A home installation with no users gets the first-profile wizard now, after the window is
    // showing.
    if (auto* logon = qobject_cast<LogonScreen*>(m_frames.findFrame(QStringLiteral("fmeLogon"))))
        logon->firstUseCheck();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The second pass accepts at once, so a close called again while closing, such as
    // restartProgram's, does not log off twice.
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
    // Both timers are stopped so that neither deferredStartup nor the model poll runs after the
    // window has closed.
    tmrReg.stop();
    tmrModels.stop();
    event->accept();
}

}  // namespace varnolt
