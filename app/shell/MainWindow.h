// MainWindow: the one main window. A column of section tabs on the left, the top bar (menus,
// breadcrumb, help and back) and the frame holder that shows one screen at a time.
//
// Screens are reached only through the destinations below. Each destination names its frame,
// section tab, breadcrumb and quick-help page; a screen plugs in by registering its frame with
// the frame manager and, where the destination must tell it what to show, a frame call. A
// destination whose frame nobody registered does nothing, and a section tab whose screen is
// not part of the build is left out of the window.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

#include "shell/ScreenManager.h"
#include "widgets/WidgetStyle.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace varnolt {

class AppContext;
class TopBar;
class LogonScreen;
class UserAccounts;
class SectionTab;
class TabStrip;

enum class Destination {
    Logon,
    Main,
    SoundWizard,
    Assessment,
    Themes,
    ThemeSentences,
    ThemeWords,
    ThemeRolePlay,
    ThemeVocabulary,
    ThemeListening,
    WeakWords,
    SoundLessons,
    SoundLessonWords,
    MinimalPairs,
    Progress,
    Dictionary,
    DictionaryWord,
};

// What a destination hands its frame: an id (theme, assessment, user, phoneme or item) and,
// for a dictionary word, the word.
struct DestinationArgs {
    int id = -1;
    QString word;
};

struct DestinationInfo {
    QString frame;
    int tab = 0;
    int section = 0;  // breadcrumb section (0 none)
    QString subKey;   // breadcrumb sub-page language key
    QString subDefault;
    QString helpKey;  // skin key of the quick-help page
    bool homeCrumb = true;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Made by the context once every other service exists.
    explicit MainWindow(AppContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    static const DestinationInfo& destinationInfo(Destination destination);

    // ---- plugging screens in -----------------------------------------------------------------
    ScreenManager& frames() { return m_frames; }
    // The call a destination makes on its frame after placing it.
    using ScreenCall = std::function<void(QWidget* frame, const DestinationArgs& args)>;
    void setFrameCall(Destination destination, ScreenCall call);
    // Re-reads which sections have screens (after registering frames).
    void updateSections();
    // Whether the destination's frame is registered.
    bool canShow(Destination destination) const;

    // ---- destinations ------------------------------------------------------------------------
    bool showDestination(Destination destination, const DestinationArgs& args = {});
    void showLogon() { showDestination(Destination::Logon); }
    void showMain();
    void showSoundWizard() { showDestination(Destination::SoundWizard); }
    void showAssessment(int assessmentId) { showDestination(Destination::Assessment, {assessmentId, {}}); }
    void showThemes(int themeId) { showDestination(Destination::Themes, {themeId, {}}); }
    void showThemeSentences(int themeId) { showDestination(Destination::ThemeSentences, {themeId, {}}); }
    void showThemeWords(int themeId) { showDestination(Destination::ThemeWords, {themeId, {}}); }
    void showThemeRolePlay(int themeId) { showDestination(Destination::ThemeRolePlay, {themeId, {}}); }
    void showThemeVocabulary(int themeId) { showDestination(Destination::ThemeVocabulary, {themeId, {}}); }
    void showThemeListening(int themeId) { showDestination(Destination::ThemeListening, {themeId, {}}); }
    void showWeakWords(int userId) { showDestination(Destination::WeakWords, {userId, {}}); }
    void showSoundLessons(int phoneme) { showDestination(Destination::SoundLessons, {phoneme, {}}); }
    void showSoundLessonWords(int phoneme) { showDestination(Destination::SoundLessonWords, {phoneme, {}}); }
    void showMinimalPairs(int phoneme) { showDestination(Destination::MinimalPairs, {phoneme, {}}); }
    void showProgress() { showDestination(Destination::Progress); }
    void showDictionary() { showDestination(Destination::Dictionary); }
    void showDictionaryWord(const QString& word, int itemId) {
        showDestination(Destination::DictionaryWord, {itemId, word});
    }

    // ---- session -----------------------------------------------------------------------------
    void userLoggedOn();
    void userLoggedOff();
    // File > Logout.
    void logout();
    // Settings > User Management.
    void openUserManagement();
    // Tab click by the tab's tag (1 home, 2 assessments, 3 themes, 4 sound lessons, 5 progress,
    // 6 dictionary).
    void tabClick(int tag);
    void backClick();
    void sectionClick();
    // The top bar's language button: the products box in the units edition, else the language
    // chooser; a new language is written to the configuration and the program starts again in
    // it (every text on screen was read from the old language when it was made).
    void languageClick();
    // ---- the units edition's exercise bar ------------------------------------------------
    // Above the screens in the units edition, on the assessments and themes sections only: the
    // level tabs and the buttons that move through a unit's exercises. Each screen change
    // unbinds the level tabs; a screen that answers them binds its own handler (the level, 1-4)
    // in its destination's frame call. On the exercises they lead to the level's themes.
    void bindLevelTabs(std::function<void(int level)> handler);
    bool exerciseBarShown() const;
    // The exercise buttons: the theme before or after in the unit, and sentences <-> role play.
    void previousExercise();
    void nextExercise();
    void nextLesson();
    // A unit chosen (home list or theme chooser): records the unit and its level and offers its
    // exercises in the "Select Exercise" dialog; the one picked opens at its first exercise type.
    // Nothing opens when the learner cancels.
    void selectUnitTheme(int unitId, int level);
    // A level tab chosen on the units list: records the level, shows its tab and says it in the
    // breadcrumb (home > level).
    void chooseUnitsLevel(int level);
    // The level tab's text of a level (1-4); empty for another.
    QString unitsLevelName(int level) const;

    // F2: the mouse position as percentages of the window, written into the caption.
    void showMousePercent(const QPoint& position);
    bool loggedOn() const;
    // The tags of the tabs shown now.
    QList<int> visibleTabs() const;
    int selectedTabTag() const;

    TopBar* topBar;
    QWidget* pnlLeft;
    QWidget* pnlMainFrameHolder;
    QWidget* pnlExercise;
    TabStrip* levelTabs;
    QPushButton* btnPrevExercise;
    QPushButton* btnNextExercise;
    QPushButton* btnNextLesson;
    std::array<SectionTab*, 6> imgTabs{};
    QTimer tmrReg;
    QTimer tmrModels;

    // Replaced by tests: the wizard run (default: modal UserManagementWizard).
    std::function<void()> runUserManagement;
    // Quick help (F1, the Help menu's Help, the help button) and the about box; when set they
    // replace the built-in ones (the help screens set them).
    std::function<void()> quickHelp;
    std::function<void()> about;
    // The products box (the help screens set it); nothing without it.
    std::function<void()> products;
    // Starts the program again after a language change and ends this run (replaced by tests).
    std::function<void()> restartProgram;
    // The splash's time on screen; 0 shows none.
    int splashMs = 1000;
    // Runs the deferred start-up (tmrReg).
    void deferredStartup();

  signals:
    void loggedOnChanged(bool loggedOn);
    // A destination's screen is in place (after its frame call and breadcrumb).
    void destinationShown(Destination destination);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void showFrame(const QString& name, int tab);
    void updateExerciseBar(const QString& frame, int tab);
    void openExercise(int exerciseType);
    // The first exercise of a neighbouring theme of the current unit (none, or the same: stays).
    void openThemeExercise(int theme);
    void refreshTabs();
    // The breadcrumb of a destination in the units edition: the level, and on an exercise the
    // unit and theme too, as one text. Empty where the edition's own breadcrumb is kept.
    QString unitsBreadcrumb(Destination destination) const;
    void setHelpPage(const QString& helpKey);
    void openHelp();
    void showAbout();
    void updateModelStatus();
    void registerShellFrames();

    AppContext& m_context;
    WidgetStyle m_style;
    UserAccounts& m_accounts;
    ScreenManager m_frames;
    QHash<int, ScreenCall> m_frameCalls;
    std::function<void(int level)> m_levelTabHandler;
    bool m_shownOnce = false;
    bool m_closing = false;
};

}  // namespace varnolt
