// TfrmMain: the one main window. A column of section tabs on the left, the top bar (menus,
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

#include "shell/ui/TFrameManager.h"

class QLabel;
class QVBoxLayout;
class TfmeActionsCoolbar;
class TfmeLogon;
class TUserAccounts;
class TUserLog;
class TSectionTab;
class TPhonemeInformation;

enum class TDestination {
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
struct TDestinationArgs {
    int id = -1;
    QString word;
};

struct TDestinationInfo {
    QString frame;
    int tab = 0;
    int section = 0;  // breadcrumb section (0 none)
    QString subKey;   // breadcrumb sub-page language key
    QString subDefault;
    QString helpKey;  // skin key of the quick-help page
    bool homeCrumb = true;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
  public:
    TfrmMain(TUserAccounts& accounts, QWidget* parent = nullptr);
    ~TfrmMain() override;

    static const TDestinationInfo& destinationInfo(TDestination destination);

    // ---- plugging screens in -----------------------------------------------------------------
    TFrameManager& frames() { return m_frames; }
    // The call a destination makes on its frame after placing it.
    using TFrameCall = std::function<void(QWidget* frame, const TDestinationArgs& args)>;
    void setFrameCall(TDestination destination, TFrameCall call);
    // Re-reads which sections have screens (after registering frames).
    void updateSections();
    // Whether the destination's frame is registered.
    bool canShow(TDestination destination) const;

    // ---- destinations ------------------------------------------------------------------------
    bool showDestination(TDestination destination, const TDestinationArgs& args = {});
    void showLogon() { showDestination(TDestination::Logon); }
    void showMain();
    void showSoundWizard() { showDestination(TDestination::SoundWizard); }
    void showAssessment(int assessmentId) { showDestination(TDestination::Assessment, {assessmentId, {}}); }
    void showThemes(int themeId) { showDestination(TDestination::Themes, {themeId, {}}); }
    void showThemeSentences(int themeId) { showDestination(TDestination::ThemeSentences, {themeId, {}}); }
    void showThemeWords(int themeId) { showDestination(TDestination::ThemeWords, {themeId, {}}); }
    void showThemeRolePlay(int themeId) { showDestination(TDestination::ThemeRolePlay, {themeId, {}}); }
    void showThemeVocabulary(int themeId) { showDestination(TDestination::ThemeVocabulary, {themeId, {}}); }
    void showThemeListening(int themeId) { showDestination(TDestination::ThemeListening, {themeId, {}}); }
    void showWeakWords(int userId) { showDestination(TDestination::WeakWords, {userId, {}}); }
    void showSoundLessons(int phoneme) { showDestination(TDestination::SoundLessons, {phoneme, {}}); }
    void showSoundLessonWords(int phoneme) { showDestination(TDestination::SoundLessonWords, {phoneme, {}}); }
    void showMinimalPairs(int phoneme) { showDestination(TDestination::MinimalPairs, {phoneme, {}}); }
    void showProgress() { showDestination(TDestination::Progress); }
    void showDictionary() { showDestination(TDestination::Dictionary); }
    void showDictionaryWord(const QString& word, int itemId) {
        showDestination(TDestination::DictionaryWord, {itemId, word});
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
    // F2: the mouse position as percentages of the window, written into the caption.
    void showMousePercent(const QPoint& position);
    bool loggedOn() const;
    // The tags of the tabs shown now.
    QList<int> visibleTabs() const;
    int selectedTabTag() const;

    TfmeActionsCoolbar* fmeCoolbar;
    QWidget* pnlLeft;
    QWidget* pnlMainFrameHolder;
    std::array<TSectionTab*, 6> imgTabs{};
    QTimer tmrReg;
    QTimer tmrModels;
    TUserLog* userLog = nullptr;  // set by the program; null in tests without one

    // Replaced by tests: the wizard run (default: modal TfrmUserManagement).
    std::function<void()> runUserManagement;
    // The splash's time on screen; 0 shows none.
    int splashMs = 1000;
    // Runs the deferred start-up (tmrReg).
    void deferredStartup();

  signals:
    void loggedOnChanged(bool loggedOn);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void showFrame(const QString& name, int tab);
    void refreshTabs();
    void setHelpPage(const QString& helpKey);
    void openHelp();
    void showAbout();
    void updateModelStatus();
    void registerShellFrames();

    TUserAccounts& m_accounts;
    TFrameManager m_frames;
    QHash<int, TFrameCall> m_frameCalls;
    std::unique_ptr<TPhonemeInformation> m_phonemeTable;
    bool m_shownOnce = false;
    bool m_closing = false;
};

// The program's main window while it exists, else null.
extern TfrmMain* frmMain;
