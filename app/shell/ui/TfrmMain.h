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
    int Id = -1;
    QString Word;
};

struct TDestinationInfo {
    QString Frame;
    int Tab = 0;
    int Section = 0;  // breadcrumb section (0 none)
    QString SubKey;   // breadcrumb sub-page language key
    QString SubDefault;
    QString HelpKey;  // skin key of the quick-help page
    bool HomeCrumb = true;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
  public:
    TfrmMain(TUserAccounts& accounts, QWidget* parent = nullptr);
    ~TfrmMain() override;

    static const TDestinationInfo& Destination(TDestination destination);

    // ---- plugging screens in -----------------------------------------------------------------
    TFrameManager& Frames() { return frames; }
    // The call a destination makes on its frame after placing it.
    using TFrameCall = std::function<void(QWidget* frame, const TDestinationArgs& args)>;
    void SetFrameCall(TDestination destination, TFrameCall call);
    // Re-reads which sections have screens (after registering frames).
    void UpdateSections();
    // Whether the destination's frame is registered.
    bool CanShow(TDestination destination) const;

    // ---- destinations ------------------------------------------------------------------------
    bool Show(TDestination destination, const TDestinationArgs& args = {});
    void ShowLogon() { Show(TDestination::Logon); }
    void ShowMain();
    void ShowSoundWizard() { Show(TDestination::SoundWizard); }
    void ShowAssessment(int assessmentId) { Show(TDestination::Assessment, {assessmentId, {}}); }
    void ShowThemes(int themeId) { Show(TDestination::Themes, {themeId, {}}); }
    void ShowThemeSentences(int themeId) { Show(TDestination::ThemeSentences, {themeId, {}}); }
    void ShowThemeWords(int themeId) { Show(TDestination::ThemeWords, {themeId, {}}); }
    void ShowThemeRolePlay(int themeId) { Show(TDestination::ThemeRolePlay, {themeId, {}}); }
    void ShowThemeVocabulary(int themeId) { Show(TDestination::ThemeVocabulary, {themeId, {}}); }
    void ShowThemeListening(int themeId) { Show(TDestination::ThemeListening, {themeId, {}}); }
    void ShowWeakWords(int userId) { Show(TDestination::WeakWords, {userId, {}}); }
    void ShowSoundLessons(int phoneme) { Show(TDestination::SoundLessons, {phoneme, {}}); }
    void ShowSoundLessonWords(int phoneme) { Show(TDestination::SoundLessonWords, {phoneme, {}}); }
    void ShowMinimalPairs(int phoneme) { Show(TDestination::MinimalPairs, {phoneme, {}}); }
    void ShowProgress() { Show(TDestination::Progress); }
    void ShowDictionary() { Show(TDestination::Dictionary); }
    void ShowDictionaryWord(const QString& word, int itemId) {
        Show(TDestination::DictionaryWord, {itemId, word});
    }

    // ---- session -----------------------------------------------------------------------------
    void UserLoggedOn();
    void UserLoggedOff();
    // File > Logout.
    void Logout();
    // Settings > User Management.
    void OpenUserManagement();
    // Tab click by the tab's tag (1 home, 2 assessments, 3 themes, 4 sound lessons, 5 progress,
    // 6 dictionary).
    void TabClick(int tag);
    void BackClick();
    void SectionClick();
    // F2: the mouse position as percentages of the window, written into the caption.
    void ShowMousePercent(const QPoint& position);
    bool LoggedOn() const;
    // The tags of the tabs shown now.
    QList<int> VisibleTabs() const;
    int SelectedTabTag() const;

    TfmeActionsCoolbar* fmeCoolbar;
    QWidget* pnlLeft;
    QWidget* pnlMainFrameHolder;
    std::array<TSectionTab*, 6> imgTabs{};
    QTimer tmrReg;
    QTimer tmrModels;
    TUserLog* UserLog = nullptr;  // set by the program; null in tests without one

    // Replaced by tests: the wizard run (default: modal TfrmUserManagement).
    std::function<void()> RunUserManagement;
    // The splash's time on screen; 0 shows none.
    int SplashMs = 1000;
    // Runs the deferred start-up (tmrReg).
    void DeferredStartup();

  signals:
    void LoggedOnChanged(bool loggedOn);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void ShowFrame(const QString& name, int tab);
    void refreshTabs();
    void setHelpPage(const QString& helpKey);
    void openHelp();
    void showAbout();
    void updateModelStatus();
    void registerShellFrames();

    TUserAccounts& accounts;
    TFrameManager frames;
    QHash<int, TFrameCall> frameCalls;
    std::unique_ptr<TPhonemeInformation> phonemeTable;
    bool shownOnce = false;
    bool closing = false;
};

// The program's main window while it exists, else null.
extern TfrmMain* frmMain;
