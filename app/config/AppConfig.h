// AppConfig: the program's folders and its configuration file (varnolt.cfg), read into plain
// values and rewritten atomically with the previous file kept as a backup. The progress
// database's password never goes into the file: it lives in a secret file of its own.
//
// The run-time flags at the end are set by the start-up, not read from the file.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <array>

#include "config/KeyValueFile.h"

namespace varnolt {

enum class ProgressLocation { Home = 0, Server = 1, Web = 2 };
enum class Edition { Standard, PellucanIndia, PellucanChina };

class AppConfig {
  public:
    static constexpr const char* kConfigFileName = "varnolt.cfg";
    static constexpr const char* kConfigBackupName = "varnolt.cfg.bak";
    static constexpr const char* kSecretFileName = "progress-database.secret";
    static constexpr const char* kVersionText = "3.1.2.6";

    // Folders default to the standard places (AppFolders.h); the program folder can be given,
    // which tests and tools do.
    explicit AppConfig(const QString& programFolder = QString());
    ~AppConfig() = default;
    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;

    void readConfiguration();
    // Rewrites the configuration atomically and keeps the previous file as the backup. Errors
    // are not reported to the user; the result says whether the file now holds the values.
    bool writeConfiguration();
    // How the last read went, and why it failed when it did.
    KeyValueFile::LoadResult loadResult() const { return m_configLoad; }
    QString loadErrorText() const { return m_config.errorText(); }

    QString expandPath(const QString& text) const;
    QString collapsePath(const QString& text) const;
    PathPlaceholders placeholders() const;

    static QString locationText(ProgressLocation location);
    static ProgressLocation parseLocation(const QString& text);

    QString teacherWavePath() const { return userDataFolder + QStringLiteral("Teacher.wav"); }
    QString testWavePath() const { return userDataFolder + QStringLiteral("test.wav"); }
    QString configFile() const { return configFolder + kConfigFileName; }
    QString configBackupFile() const { return configFolder + kConfigBackupName; }
    QString secretFile() const { return configFolder + kSecretFileName; }
    QString skinFile() const;
    QString languageFile() const;

    // The progress database's connection string with its password, for connecting only: never
    // show, store or log it. progressDatabase itself never holds the password once the
    // configuration has been written.
    QString progressConnectionString() const;
    QString progressPassword() const { return m_progressPassword; }

    // A value of another concern in the configuration; setConfigValue changes or adds one, kept
    // in its place when the file is rewritten.
    QString configString(const QString& key, const QString& defaultValue) const {
        for (const auto& pair : m_changedOtherValues)
            if (pair.first == key) return pair.second;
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

    // ---- run-time flags ----
    bool utf8Text = true;
    bool debugMode = false;
    bool directShowAvailable = false;  // "an audio output exists"
    bool decoderAvailable = true;      // compressed recordings are decoded in-process
    bool configReadOnly = false;       // the configuration can be read but not rewritten

  private:
    QByteArray composeConfiguration() const;

    KeyValueFile m_config;
    KeyValueFile::LoadResult m_configLoad = KeyValueFile::LoadResult::Missing;
    QString m_storedProgressDatabase;  // PROGRESS_DATABASE as read, written back if migration fails
    QString m_progressPassword;
    bool m_failNextWrite = false;
    QList<QPair<QString, QString>> m_changedOtherValues;
};

}  // namespace varnolt
