/*
 * Checks, in a fixed order, what must hold before the program starts, and turns the first failure
 * into one message. run() calls runChecks(). That makes the three user folders and records the
 * audio probe's answer. It creates the user's configuration from the program folder's default when
 * it is missing, then reads it, refusing a damaged or unloadable file, and decides whether the
 * file may be rewritten. It checks the local database unless progress is kept on a server, and
 * finally rewrites the configuration. Each helper writes its reason through a pointer; an empty
 * reason, or an exception from any step, becomes the fixed unexpected-error text.
 */
#include "config/StartupCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>

#include "config/AppConfig.h"
#include "config/AppFolders.h"

namespace varnolt {

namespace {

const QString kUnexpectedError = QStringLiteral("Error: an unexpected error has occurred.");

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Copies in 1 MiB chunks through QSaveFile, which writes a temporary file and renames it over the
// target only on commit(), so a failed read or write leaves any existing target as it was. On
// failure the Qt error text goes to *error, which must not be null.
bool copyFileAtomically(const QString& from, const QString& to, QString* error) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = source.errorString();
        return false;
    }
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        *error = target.errorString();
        return false;
    }
    // Requests owner-only read and write for the copy before any data is written.
    target.setPermissions(kOwnerOnly);
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        // A read error or a short write both cancel the save; the error text comes from whichever
        // file failed, the source checked first.
        if (source.error() != QFileDevice::NoError || target.write(chunk) != chunk.size()) {
            *error = source.error() != QFileDevice::NoError ? source.errorString()
                                                            : target.errorString();
            target.cancelWriting();
            return false;
        }
    }
    if (!target.commit()) {
        *error = target.errorString();
        return false;
    }
    return true;
}

// Compares canonical paths, which resolve links and are empty for a path that does not exist, so a
// missing folder never matches. The added '/' keeps a sibling with a longer name out: with folder
// /opt/prog/, /opt/prog/Data/x.db matches but /opt/prog2/x.db does not.
bool isInsideFolder(const QString& file, const QString& folder) {
    if (folder.isEmpty()) return false;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonicalFile.startsWith(canonicalFolder + '/');
}

}  // namespace

StartupCheck::StartupCheck(AppConfig& config, std::function<bool()> audioOutputProbe)
    : m_config(config), m_audioOutputProbe(std::move(audioOutputProbe)) {}

// A false result with an empty reason, or any std::exception, becomes the fixed unexpected-error
// text; errorText() is cleared on success so a later passing run() leaves no stale message.
bool StartupCheck::run() {
    QString reason;
    bool ok = false;
    try {
        ok = runChecks(&reason);
    } catch (const std::exception&) {
        ok = false;
        reason.clear();
    }
    if (ok) {
        m_errorText.clear();
        return true;
    }
    if (reason.isEmpty()) reason = kUnexpectedError;
    m_errorText = QStringLiteral("Application startup error: ") + reason;
    return false;
}

bool StartupCheck::runChecks(QString* reason) {
    AppConfig& config = m_config;
    config.utf8Text = true;
    // The folders are made first because the configuration copy and the database copy below write
    // into them; their results are not checked here, so a folder that could not be made shows up
    // as a failed copy.
    AppFolders::ensurePrivateFolder(config.userDataFolder);
    AppFolders::ensurePrivateFolder(config.configFolder);
    AppFolders::ensurePrivateFolder(config.stateFolder);

    // Without a probe the audio output counts as absent.
    config.directShowAvailable = m_audioOutputProbe ? m_audioOutputProbe() : false;
    config.decoderAvailable = true;

    // Fails with an empty reason when neither the user's file nor a default exists, which run()
    // reports as the unexpected error.
    if (!ensureConfigFile(reason)) return false;

    config.readConfiguration();
    const QString configPath = config.configFile();
    // A damaged file stops the start before anything writes to it, so the rewrite below never
    // replaces it; any other result that is not Loaded also stops, with the loader's own text.
    if (config.loadResult() == KeyValueFile::LoadResult::Damaged) {
        *reason = QStringLiteral("The configuration file is damaged and was left unchanged: ") +
                  config.loadErrorText() + " [" + configPath + "]";
        return false;
    }
    if (config.loadResult() != KeyValueFile::LoadResult::Loaded) {
        *reason = config.loadErrorText() + " [" + configPath + "]";
        return false;
    }
    {
        // Opening ReadWrite does not truncate the existing file. Only a plain open failure on a
        // file that is not writable counts as read-only; any other error, or a writable file that
        // still will not open, fails the start with Qt's error text.
        QFile probe(configPath);
        config.configReadOnly = false;
        if (!probe.open(QIODevice::ReadWrite)) {
            // The user's own configuration folder is the only place it can live; a file the user
            // made read-only is used as it is and not rewritten.
            if (probe.error() != QFileDevice::OpenError || QFileInfo(configPath).isWritable()) {
                *reason = probe.errorString() + " [" + configPath + "]";
                return false;
            }
            config.configReadOnly = true;
        }
    }

    // Progress kept on a server needs no local database file.
    if (config.progressLocation != ProgressLocation::Server && !checkLocalDatabase(reason))
        return false;

    // A password in PROGRESS_DATABASE, plain or in the older protected form, moves to the
    // secret file as the file is rewritten.
    config.writeConfiguration();
    // The rewrite's result is not checked, so a failed write lets the start go on and leaves the
    // file as it was.
    return true;
}

// The configuration lives in the user's configuration folder. On the first start it does not
// exist there yet and is made from the default in the program folder.
bool StartupCheck::ensureConfigFile(QString* reason) {
    const QString configPath = m_config.configFile();
    if (QFileInfo::exists(configPath)) return true;
    const QString& programFolder = m_config.programFolder;
    const QString defaults = programFolder + AppConfig::kConfigFileName;
    // programFolder is joined directly to the file name, so it must end in a separator; an empty
    // folder or a missing default returns false with no reason set.
    if (programFolder.isEmpty() || !QFileInfo(defaults).isFile()) return false;
    QString error;
    if (!copyFileAtomically(defaults, configPath, &error)) {
        *reason = error + " [" + configPath + "]";
        return false;
    }
    return true;
}

// The local database must exist. A database in the program folder (read-only once installed) or
// one the user may not write is copied to the user data folder once, and the configuration
// points to the copy from then on.
bool StartupCheck::checkLocalDatabase(QString* reason) {
    const QString& programFolder = m_config.programFolder;
    // Takes the first ';'-separated part whose key, trimmed and in any case, is DATA SOURCE;
    // backslashes in its value become '/' and a relative value is put under the program folder.
    // Example: "DATA SOURCE=/opt/prog/Data/varnolt.db;" splits into that pair and an empty part,
    // and sourceIndex becomes 0.
    QStringList pairs = m_config.localDatabase.split(';');
    int sourceIndex = -1;
    QString file;
    for (int i = 0; i < pairs.size(); ++i) {
        const qsizetype eq = pairs[i].indexOf('=');
        if (eq < 0) continue;
        if (pairs[i].left(eq).trimmed().compare(QLatin1String("DATA SOURCE"),
                                                Qt::CaseInsensitive) != 0)
            continue;
        file = pairs[i].mid(eq + 1).trimmed();
        file.replace('\\', '/');
        if (!file.isEmpty() && QDir::isRelativePath(file) && !programFolder.isEmpty())
            file = programFolder + file;
        sourceIndex = i;
        break;
    }
    // An absent DATA SOURCE leaves file empty, giving the message "Database  not found" with two
    // spaces.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        *reason = QStringLiteral("Database ") + file + QStringLiteral(" not found");
        return false;
    }

    // A database inside the program folder is treated as read-only without probing; elsewhere the
    // same probe as for the configuration decides.
    bool readOnly = isInsideFolder(file, programFolder);
    if (!readOnly) {
        QFile probe(file);
        if (!probe.open(QIODevice::ReadWrite)) {
            if (probe.error() != QFileDevice::OpenError || QFileInfo(file).isWritable()) {
                *reason = probe.errorString() + " [" + file + "]";
                return false;
            }
            readOnly = true;
        }
    }
    if (!readOnly) return true;

    // The copy keeps the file name and an existing copy is never overwritten, so what the user
    // stored in it survives each start. The failure message names only the target.
    const QString target = m_config.userDataFolder + QFileInfo(file).fileName();
    if (!QFileInfo::exists(target)) {
        QString error;
        if (!copyFileAtomically(file, target, &error)) {
            *reason = QStringLiteral("Error copying database to ") + target;
            return false;
        }
    }
    // Rebuilds the string with DATA SOURCE pointing at the copy, other parts kept as written and
    // empty parts dropped, each followed by ';'. The example above becomes "DATA SOURCE=" plus the
    // user data folder plus "varnolt.db;".
    QString connection;
    for (int i = 0; i < pairs.size(); ++i) {
        if (pairs[i].trimmed().isEmpty()) continue;
        connection += (i == sourceIndex ? QStringLiteral("DATA SOURCE=") + target : pairs[i]) + ';';
    }
    m_config.localDatabase = connection;
    return true;
}

}  // namespace varnolt
