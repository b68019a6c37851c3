// TdtmUtilities: the first service the program creates. It finds the program's and the user's
// folders, reads and rewrites the configuration, loads the skin and the language texts, keeps
// their values program-wide, and offers the small routines the screens and services share (path
// placeholders, cutting and joining result texts, the two message boxes).
//
// One instance exists at a time; it registers itself as dtmUtilities while it lives.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <functional>

#include "shell/AppSettings.h"

enum class TProgressLocation { Home = 0, Server = 1, Web = 2 };
enum class TEdition { Standard, PellucanIndia, PellucanChina };
enum class TMessageKind { Error, Warning };

// Shows one message and returns when the user has acknowledged it. Tests and tools replace the
// default, which uses a message box when a QApplication runs and standard error otherwise.
using TMessagePresenter =
    std::function<void(TMessageKind kind, const QString& caption, const QString& text)>;

// One of the program-wide fonts: size and name from the language file, colour from the skin.
struct TSkinFont {
    QString name = QStringLiteral("Arial");
    int pointSize = 12;
    int color = 12;  // a stored colour value: red in the low byte, blue in the high byte
    bool bold = false;
    bool underline = false;

    QFont ToFont() const;
    QColor ToColor() const;
};

// A stored colour value (red in the low byte, green, blue in the third byte) as a QColor.
QColor ColorFromStored(int value);

class TdtmUtilities {
  public:
    // The file names inside the folders.
    static constexpr const char* kConfigFileName = "varnolt.cfg";
    static constexpr const char* kConfigBackupName = "varnolt.cfg.bak";
    static constexpr const char* kSecretFileName = "progress-database.secret";
    static constexpr const char* kSkinFileName = "varnolt.ski";
    static constexpr const char* kLanguageFileName = "varnolt.lng";
    static constexpr const char* kVersionText = "3.1.2.6";

    // Folders default to the standard places (AppFolders.h); the program folder can be given,
    // which tests and tools do.
    explicit TdtmUtilities(const QString& programFolder = QString());
    ~TdtmUtilities();
    TdtmUtilities(const TdtmUtilities&) = delete;
    TdtmUtilities& operator=(const TdtmUtilities&) = delete;

    // Start-up: folders, the configuration (copied from the program folder's default on the
    // first start), the local database copy, the connection secret, and the normalised rewrite.
    // On failure it shows "Application startup error: " + the reason and returns false.
    bool StartupCheck();
    QString StartupErrorText() const { return startupError; }

    void ReadConfiguration();
    // Rewrites the configuration atomically and keeps the previous file as the backup. Errors
    // are not reported to the user; the result says whether the file now holds the values.
    bool WriteConfiguration();
    void LoadLanguage();
    void LoadSkin();

    QString ExpandPath(const QString& text) const;
    QString CollapsePath(const QString& text) const;

    // Cuts result texts: returns the text before the first separator and leaves the rest in
    // text (empty when there is no separator).
    static QString SplitFirst(QString& text, const QString& separator);
    // The same, the text before the separator parsed as an integer; defaultValue when it is not
    // one.
    static int SplitFirstInt(QString& text, const QString& separator, int defaultValue = -1);
    // Joins the text forms of integers, real numbers, times and texts ("Unknown" for other
    // kinds). With skipEmpty the separator is added only after a non-empty beginning.
    static QString JoinValues(const QVariantList& values, const QString& separator, bool skipEmpty);

    static QString LocationText(TProgressLocation location);
    static TProgressLocation ParseLocation(const QString& text);

    QString TeacherWavePath() const { return UserDataFolder + QStringLiteral("Teacher.wav"); }
    QString TestWavePath() const { return UserDataFolder + QStringLiteral("test.wav"); }
    QString ConfigFile() const { return ConfigFolder + kConfigFileName; }
    QString ConfigBackupFile() const { return ConfigFolder + kConfigBackupName; }
    QString SecretFile() const { return ConfigFolder + kSecretFileName; }
    QString SkinFile() const { return ProgramFolder + kSkinFileName; }
    QString LanguageFile() const { return ProgramFolder + LanguageCh + '/' + kLanguageFileName; }

    // The progress database's connection string with its password, for connecting only: never
    // show, store or log it. ProgressDatabase itself never holds the password once the
    // configuration has been written.
    QString ProgressConnectionString() const;
    QString ProgressPassword() const { return progressPassword; }

    bool IsInternetConnected() const;

    void ShowError(const QString& text) const;
    void ShowWarning(const QString& text) const;
    static void SetMessagePresenter(TMessagePresenter presenter);  // empty: the default again

    // A language text or skin value by key, with its default.
    QString Text(const QString& key, const QString& defaultValue) const {
        return language.Text(key, defaultValue);
    }
    QString SkinString(const QString& key, const QString& defaultValue) const {
        return skin.ReadString(key, defaultValue);
    }
    int SkinInteger(const QString& key, int defaultValue) const {
        return skin.ReadInteger(key, defaultValue);
    }
    // A value of another concern in the configuration; SetConfigValue changes or adds one, kept
    // in its place when the file is rewritten.
    QString ConfigString(const QString& key, const QString& defaultValue) const {
        return config.ReadString(key, defaultValue);
    }
    void SetConfigValue(const QString& key, const QString& value);

    // Test seam: the next rewrite fails after writing, before the file is replaced.
    void FailNextWriteForTesting() { failNextWrite = true; }

    // ---- folders (each with a trailing "/") ----
    QString ProgramFolder;
    QString UserDataFolder;
    QString ConfigFolder;
    QString StateFolder;

    // ---- configuration values ----
    QString LanguageCh = QStringLiteral("ENGLISH");
    int MaxProfiles = 3;
    int Group = 0;
    bool RecordData = false;
    bool AutoHelp = false;
    QString Wsdl;
    QString LocalWsdlFile;
    QString ThemeFile;
    QString HelpFile;  // the current main help file (written back as HELP_FILE)
    int SpeakPoint = 25;
    int SilenceVal = 800;
    QString LocalDatabase;
    TProgressLocation ProgressLocation = TProgressLocation::Home;
    QString ProgressDatabase;  // without its password once migrated
    QString ApplicationType;
    TEdition Edition = TEdition::Standard;
    std::array<QString, 10> LanguageOptions;
    QString WizShow = QStringLiteral("NONE");
    int Scaling = 0;
    // The password stored for every home user, who is never asked for one.
    QString HomePassword = QStringLiteral("VARNHOME");
    // The key of the older connection-string protection, needed only to read such a value.
    int ProtectKey = 0x5A;

    // ---- other program-wide values ----
    bool Utf8Text = true;
    bool DebugMode = false;
    bool UnitsMode = false;
    int ThemeLevelCount = 3;
    int UserLevelCount = 4;
    bool DirectShowAvailable = false;  // "an audio output exists"
    bool DecoderAvailable = true;      // compressed recordings are decoded in-process
    bool ConfigReadOnly = false;       // the configuration can be read but not rewritten
    int CurrentUserId = -1;
    int CurrentAccentId = -1;
    bool CurrentMale = true;
    int CurrentUserLevel = 1;
    QString CurrentHelpPage;
    // Set before StartupCheck to tell whether an audio output exists; none means no.
    std::function<bool()> AudioOutputProbe;

    // ---- skin ----
    int DefBackgroundColor = 15505937;
    int DefAltBackgroundColor = 14215660;
    int DefHighlightColor = 14145495;
    int DefControlColor = 15922417;
    int DefControlContrast = 7525080;
    int DefBorderColor = 16053492;
    int DefDividerColor = 12632256;
    int DefHoverColor = 12632256;
    QString ProductName = QStringLiteral("Varnolt");
    QString HelpFileDef;
    bool UseWiz = false;
    TSkinFont TitleFont, AssTitleFont, BreadcrumbFont, BreadcrumbNoUlFont, ItemFont, WordListFont,
        UrlFont;
    QString MainCaption() const { return ProductName + QStringLiteral(":  v") + kVersionText; }

    // ---- texts loaded once per language ----
    QString TxtBeginner, TxtIntermediate, TxtAdvanced, TxtCompleted, TxtScore, TxtDefinition,
        TxtItem, TxtOverall, TxtOverallResult, TxtPron, TxtPitch, TxtTiming, TxtLoudness, TxtNumber,
        TxtMinPairs, TxtTeacher, TxtStudent;
    std::array<QString, 4> TxtLevels;
    QString LocalWebPage, LocalWebPageNp, OnlineWebPage, OnlineWebPage2, OnlineAudio;
    QString ItemColumnHeaders, MinPairColumnHeaders;

  private:
    bool runStartupCheck(QString* reason);
    bool ensureConfigFile(QString* reason);
    bool checkLocalDatabase(QString* reason);
    QByteArray composeConfiguration() const;
    TPathPlaceholders placeholders() const;

    TApplicationSettings config;
    TApplicationSettings skin;
    TApplicationUniCodeSettings language;
    TApplicationSettings::LoadResult configLoad = TApplicationSettings::LoadResult::Missing;
    QString storedProgressDatabase;  // PROGRESS_DATABASE as read, written back if migration fails
    QString progressPassword;
    bool failNextWrite = false;
    QString startupError;
    QList<QPair<QString, QString>> changedOtherValues;
};

// The one instance while it exists, else null.
extern TdtmUtilities* dtmUtilities;
