// AppUtilities: the first service the program creates. It finds the program's and the user's
// folders, reads and rewrites the configuration, loads the skin and the language texts, keeps
// their values program-wide, and offers the small routines the screens and services share (path
// placeholders, cutting and joining result texts, the two message boxes).
//
// One instance exists at a time; it registers itself as appUtilities while it lives.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <functional>

#include "config/KeyValueFile.h"

namespace varnolt {

enum class ProgressLocation { Home = 0, Server = 1, Web = 2 };
enum class Edition { Standard, PellucanIndia, PellucanChina };
enum class MessageKind { Error, Warning };

// Shows one message and returns when the user has acknowledged it. The program installs one that
// shows a message box; tests install their own; without one the message goes to standard error.
using MessagePresenter =
    std::function<void(MessageKind kind, const QString& caption, const QString& text)>;

// One of the program-wide fonts: size and name from the language file, colour from the skin.
struct SkinFont {
    QString name = QStringLiteral("Arial");
    int pointSize = 12;
    int color = 12;  // a stored colour value: red in the low byte, blue in the high byte
    bool bold = false;
    bool underline = false;
};

class AppUtilities {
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
    explicit AppUtilities(const QString& programFolder = QString());
    ~AppUtilities();
    AppUtilities(const AppUtilities&) = delete;
    AppUtilities& operator=(const AppUtilities&) = delete;

    // Start-up: folders, the configuration (copied from the program folder's default on the
    // first start), the local database copy, the connection secret, and the normalised rewrite.
    // On failure it shows "Application startup error: " + the reason and returns false.
    bool startupCheck();
    QString startupErrorText() const { return m_startupError; }

    void readConfiguration();
    // Rewrites the configuration atomically and keeps the previous file as the backup. Errors
    // are not reported to the user; the result says whether the file now holds the values.
    bool writeConfiguration();
    void loadLanguage();
    void loadSkin();

    QString expandPath(const QString& text) const;
    QString collapsePath(const QString& text) const;

    // Cuts result texts: returns the text before the first separator and leaves the rest in
    // text (empty when there is no separator).
    static QString splitFirst(QString& text, const QString& separator);
    // The same, the text before the separator parsed as an integer; defaultValue when it is not
    // one.
    static int splitFirstInt(QString& text, const QString& separator, int defaultValue = -1);
    // Joins the text forms of integers, real numbers, times and texts ("Unknown" for other
    // kinds). With skipEmpty the separator is added only after a non-empty beginning.
    static QString joinValues(const QVariantList& values, const QString& separator, bool skipEmpty);

    static QString locationText(ProgressLocation location);
    static ProgressLocation parseLocation(const QString& text);

    QString teacherWavePath() const { return userDataFolder + QStringLiteral("Teacher.wav"); }
    QString testWavePath() const { return userDataFolder + QStringLiteral("test.wav"); }
    QString configFile() const { return configFolder + kConfigFileName; }
    QString configBackupFile() const { return configFolder + kConfigBackupName; }
    QString secretFile() const { return configFolder + kSecretFileName; }
    QString skinFile() const { return programFolder + kSkinFileName; }
    QString languageFile() const { return programFolder + languageCh + '/' + kLanguageFileName; }

    // The progress database's connection string with its password, for connecting only: never
    // show, store or log it. ProgressDatabase itself never holds the password once the
    // configuration has been written.
    QString progressConnectionString() const;
    QString progressPassword() const { return m_progressPassword; }

    void showError(const QString& text) const;
    void showWarning(const QString& text) const;
    static void setMessagePresenter(MessagePresenter presenter);  // empty: the default again

    // A language text or skin value by key, with its default.
    QString text(const QString& key, const QString& defaultValue) const {
        return m_language.text(key, defaultValue);
    }
    QString skinString(const QString& key, const QString& defaultValue) const {
        return m_skin.readString(key, defaultValue);
    }
    int skinInteger(const QString& key, int defaultValue) const {
        return m_skin.readInteger(key, defaultValue);
    }
    // A value of another concern in the configuration; SetConfigValue changes or adds one, kept
    // in its place when the file is rewritten.
    QString configString(const QString& key, const QString& defaultValue) const {
        return m_config.readString(key, defaultValue);
    }
    void setConfigValue(const QString& key, const QString& value);

    // Test seam: the next rewrite fails after writing, before the file is replaced.
    void failNextWriteForTesting() { m_failNextWrite = true; }

    // ---- folders (each with a trailing "/") ----
    QString programFolder;
    QString userDataFolder;
    QString configFolder;
    QString stateFolder;

    // ---- configuration values ----
    QString languageCh = QStringLiteral("ENGLISH");
    int maxProfiles = 3;
    int group = 0;
    bool recordData = false;
    bool autoHelp = false;
    QString wsdl;
    QString localWsdlFile;
    QString themeFile;
    QString helpFile;  // the current main help file (written back as HELP_FILE)
    int speakPoint = 25;
    int silenceVal = 800;
    QString localDatabase;
    ProgressLocation progressLocation = ProgressLocation::Home;
    QString progressDatabase;  // without its password once migrated
    QString applicationType;
    Edition edition = Edition::Standard;
    std::array<QString, 10> languageOptions;
    QString wizShow = QStringLiteral("NONE");
    int scaling = 0;
    // The password stored for every home user, who is never asked for one.
    QString homePassword = QStringLiteral("VARNHOME");
    // The key of the older connection-string protection, needed only to read such a value.
    int protectKey = 0x5A;

    // ---- other program-wide values ----
    bool utf8Text = true;
    bool debugMode = false;
    bool unitsMode = false;
    int themeLevelCount = 3;
    int userLevelCount = 4;
    bool directShowAvailable = false;  // "an audio output exists"
    bool decoderAvailable = true;      // compressed recordings are decoded in-process
    bool configReadOnly = false;       // the configuration can be read but not rewritten
    int currentUserId = -1;
    int currentAccentId = -1;
    bool currentMale = true;
    int currentUserLevel = 1;
    QString currentHelpPage;
    // Set before StartupCheck to tell whether an audio output exists; none means no.
    std::function<bool()> audioOutputProbe;

    // ---- skin ----
    int defBackgroundColor = 15505937;
    int defAltBackgroundColor = 14215660;
    int defHighlightColor = 14145495;
    int defControlColor = 15922417;
    int defControlContrast = 7525080;
    int defBorderColor = 16053492;
    int defDividerColor = 12632256;
    int defHoverColor = 12632256;
    QString productName = QStringLiteral("Varnolt");
    QString helpFileDef;
    bool useWiz = false;
    SkinFont titleFont, assTitleFont, breadcrumbFont, breadcrumbNoUlFont, itemFont, wordListFont,
        urlFont;
    QString mainCaption() const { return productName + QStringLiteral(":  v") + kVersionText; }

    // ---- texts loaded once per language ----
    QString txtBeginner, txtIntermediate, txtAdvanced, txtCompleted, txtScore, txtDefinition,
        txtItem, txtOverall, txtOverallResult, txtPron, txtPitch, txtTiming, txtLoudness, txtNumber,
        txtMinPairs, txtTeacher, txtLearner;
    std::array<QString, 4> txtLevels;
    QString localWebPage, localWebPageNp, onlineWebPage, onlineWebPage2, onlineAudio;
    QString itemColumnHeaders, minPairColumnHeaders;

  private:
    bool runStartupCheck(QString* reason);
    bool ensureConfigFile(QString* reason);
    bool checkLocalDatabase(QString* reason);
    QByteArray composeConfiguration() const;
    PathPlaceholders placeholders() const;

    KeyValueFile m_config;
    KeyValueFile m_skin;
    Utf16KeyValueFile m_language;
    KeyValueFile::LoadResult m_configLoad = KeyValueFile::LoadResult::Missing;
    QString m_storedProgressDatabase;  // PROGRESS_DATABASE as read, written back if migration fails
    QString m_progressPassword;
    bool m_failNextWrite = false;
    QString m_startupError;
    QList<QPair<QString, QString>> m_changedOtherValues;
};

// The one instance while it exists, else null.
extern AppUtilities* appUtilities;

}  // namespace varnolt
