/*
 * Reads the configuration file into plain fields and writes it back, along with the path rules
 * both directions use. readConfiguration loads the file through KeyValueFile, parses each known
 * key, and restores the progress database's connection string, taking its password from the
 * separate secret file. writeConfiguration moves any password in that string into the secret file
 * and decides whether the old file may become the backup. It then writes the text
 * composeConfiguration builds: known keys come from the fields, and every other line comes from
 * the loaded blocks plus values changed through setConfigValue.
 */
#include "config/AppConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <utility>

#include "config/AppFolders.h"
#include "config/ConnectionSecret.h"
#include "config/LanguageTexts.h"
#include "config/Skin.h"

namespace varnolt {

namespace {

const QString kAppDirPlaceholder = QStringLiteral("[APPDIR]\\");
const QString kDataDirPlaceholder = QStringLiteral("[DATADIR]\\");
const QString kFirstBlockHeader = QStringLiteral("{General}");
const QString kWebBlockHeader = QStringLiteral("{Web stuff}");
const QString kSoundBlockHeader = QStringLiteral("{Sound Settings}");
const QString kDatabaseBlockHeader = QStringLiteral("{Database stuff}");

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The keys this module writes itself; every other line of the file is carried through.
const QSet<QString>& knownConfigKeys() {
    // Built once on first use: the eighteen listed keys plus LANGUAGE_OP1 to LANGUAGE_OP10.
    // composeConfiguration drops these from carried lines because it writes them from the fields.
    static const QSet<QString> kEys = [] {
        QSet<QString> k{"LANGUAGECH",        "MAX_PROFILES",    "GROUP",
                        "RECORD_DATA",       "AUTO_HELP",       "WSDL",
                        "THEME_FILE",        "HELP_FILE",       "SPEAK_POINT",
                        "SILENCE_VAL",       "LOCAL_DATABASE",  "PROGRESS_LOCATION",
                        "PROGRESS_DATABASE", "APPLICATIONTYPE", "WIZ_SHOW",
                        "SCALING",           "HOME_PASSWORD",   "PROTECT_KEY"};
        for (int i = 1; i <= 10; ++i) k.insert(QStringLiteral("LANGUAGE_OP%1").arg(i));
        return k;
    }();
    return kEys;
}

// Whether a stored PROGRESS_DATABASE carries a password, readable or in the protected form.
bool holdsSecret(const QString& stored) {
    // True for the protected form, marked by "ENCR_", or for a readable string from which
    // takePassword can take a password.
    return stored.contains(QStringLiteral("ENCR_")) ||
           ConnectionSecret::takePassword(stored, nullptr, nullptr);
}

// Whether a configuration file's PROGRESS_DATABASE lines carry a password.
bool bytesHoldSecret(const QByteArray& bytes) {
    const QString text = QString::fromLatin1(bytes);
    for (const QString& line : text.split('\n')) {
        // 18 is the length of "PROGRESS_DATABASE=". Every such line is checked, not only the
        // first.
        if (line.startsWith(QLatin1String("PROGRESS_DATABASE=")) &&
            holdsSecret(line.mid(18).trimmed()))
            return true;
    }
    return false;
}

bool fileHoldsSecret(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && bytesHoldSecret(file.readAll());
}

bool isFlagYes(const QString& value) {
    return value.toUpper() == QLatin1String("Y");
}
QString flagText(bool yes) {
    return yes ? QStringLiteral("Y") : QStringLiteral("N");
}

}  // namespace

// An empty folder selects the default program folder, and a given one is made absolute. All ten
// language options start as "NONE", the same default readConfiguration uses.
AppConfig::AppConfig(const QString& folder) {
    programFolder = AppFolders::withTrailingSlash(
        folder.isEmpty() ? AppFolders::defaultProgramFolder() : QDir(folder).absolutePath());
    userDataFolder = AppFolders::userDataFolder();
    configFolder = AppFolders::configFolder();
    stateFolder = AppFolders::stateFolder();
    languageOptions.fill(QStringLiteral("NONE"));
}

PathPlaceholders AppConfig::placeholders() const {
    return PathPlaceholders{programFolder, languageCh, userDataFolder};
}

QString AppConfig::skinFile() const {
    return programFolder + Skin::kFileName;
}

QString AppConfig::languageFile() const {
    return programFolder + languageCh + '/' + LanguageTexts::kFileName;
}

// ---- configuration ----------------------------------------------------------------------------

void AppConfig::readConfiguration() {
    m_configLoad = m_config.load(configFile(), placeholders());

    // Upper-cased because it names the language's folder in languageFile and is part of the
    // placeholders.
    languageCh = m_config.readString("LANGUAGECH", "ENGLISH").toUpper();
    maxProfiles = m_config.readInteger("MAX_PROFILES", 3);
    group = m_config.readInteger("GROUP", 0);
    // Any value other than y or Y counts as no.
    recordData = isFlagYes(m_config.readString("RECORD_DATA", "N"));
    // An address is case-sensitive after its host name: kept as written.
    wsdl = m_config.readString("WSDL", "");
    localWsdlFile = expandPath(QStringLiteral("[APPDIR]\\varnolt.wsdl"));
    themeFile = m_config.readString("THEME_FILE", "");
    helpFile = m_config.readString("HELP_FILE", helpFile);
    speakPoint = m_config.readInteger("SPEAK_POINT", 25);
    silenceVal = m_config.readInteger("SILENCE_VAL", 800);
    // Connection strings hold paths, database names and passwords: never upper-cased.
    QString rawLocal;
    m_config.findRawValue("LOCAL_DATABASE", &rawLocal);
    localDatabase = expandPath(rawLocal);
    // Unknown or missing text falls back to Home in parseLocation.
    progressLocation = parseLocation(m_config.readString("PROGRESS_LOCATION", "HOME").toUpper());
    m_storedProgressDatabase = m_config.readString("PROGRESS_DATABASE", "");
    applicationType = m_config.readString("APPLICATIONTYPE", "").toUpper();
    if (applicationType == QLatin1String("PELLUCANINDIA"))
        edition = Edition::PellucanIndia;
    else if (applicationType == QLatin1String("PELLUCANCHINA"))
        edition = Edition::PellucanChina;
    else
        edition = Edition::Standard;
    autoHelp = isFlagYes(m_config.readString("AUTO_HELP", "N"));
    for (int i = 0; i < 10; ++i)
        languageOptions[i] =
            m_config.readString(QStringLiteral("LANGUAGE_OP%1").arg(i + 1), "NONE").toUpper();
    wizShow = m_config.readString("WIZ_SHOW", "NONE");
    // The Web location forces recording on, whatever RECORD_DATA says.
    if (progressLocation == ProgressLocation::Web) recordData = true;
    scaling = m_config.readInteger("SCALING", 0);
    homePassword = m_config.readString("HOME_PASSWORD", homePassword);
    // Must be read before restore below, which needs it to undo the older protection.
    protectKey = m_config.readInteger("PROTECT_KEY", ConnectionSecret::kDefaultProtectKey);

    progressDatabase = m_storedProgressDatabase;
    QString plain;
    // Only a successful restore replaces the stored text. Any other result leaves progressDatabase
    // exactly as read.
    if (ConnectionSecret::restore(m_storedProgressDatabase, protectKey, &plain) ==
        ConnectionSecret::RestoreResult::Restored)
        progressDatabase = plain;
    // Cleared first, so a password from an earlier read does not survive when the secret file is
    // now missing or unreadable.
    m_progressPassword.clear();
    QString fromFile;
    if (ConnectionSecret::readSecretFile(secretFile(), &fromFile)) m_progressPassword = fromFile;
}

void AppConfig::setConfigValue(const QString& key, const QString& value) {
    // A key set twice keeps one entry, in the position of its first setting, holding the last
    // value.
    for (auto& pair : m_changedOtherValues) {
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    }
    m_changedOtherValues.append({key, value});
}

bool AppConfig::writeConfiguration() {
    // When the last load failed as damaged or unreadable, the fields hold defaults rather than the
    // file's values, so nothing is written over it.
    if (configReadOnly || m_configLoad == KeyValueFile::LoadResult::Damaged ||
        m_configLoad == KeyValueFile::LoadResult::Unreadable)
        return false;

    // The password never goes into the file. If it cannot be kept in the secret file, the value
    // is written back in the form it was read, so nothing is lost.
    QString withoutPassword;
    QString password;
    // Moving the password must come before the secret checks below, because they test the value
    // that is about to be written.
    if (ConnectionSecret::takePassword(progressDatabase, &withoutPassword, &password)) {
        if (ConnectionSecret::writeSecretFile(secretFile(), password)) {
            progressDatabase = withoutPassword;
            m_progressPassword = password;
            m_storedProgressDatabase = withoutPassword;
        } else {
            // storedProgressDatabase keeps the form that was read
        }
    } else {
        m_storedProgressDatabase = progressDatabase;
    }

    // No copy of the file may keep a password the new file no longer holds: such a backup is
    // removed, and such a file does not become the backup.
    const bool keepsSecret = holdsSecret(m_storedProgressDatabase);
    const QString backupName = configBackupFile();
    // The backup is removed only when the new file will hold no secret but the old backup does.
    if (!keepsSecret && fileHoldsSecret(backupName)) QFile::remove(backupName);

    const QString fileName = configFile();
    const QByteArray bytes = composeConfiguration();

    QFile current(fileName);
    const bool exists = current.exists();
    QByteArray previous;
    if (exists) {
        if (!current.open(QIODevice::ReadOnly)) return false;
        previous = current.readAll();
        current.close();
        // Unchanged values leave the file, and so the backup of the last change, alone.
        if (previous == bytes) return true;
    }

    // The old file becomes the backup only when it holds no secret, or when the new file keeps one
    // anyway. Otherwise the last backup stays as it was.
    if (exists && (keepsSecret || !bytesHoldSecret(previous))) {
        QSaveFile backup(backupName);
        if (!backup.open(QIODevice::WriteOnly)) return false;
        backup.setPermissions(kOwnerOnly);
        backup.write(previous);
        if (!backup.commit()) return false;
    }

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Owner-only permissions are set only when the file is created. An existing file is replaced
    // without this call.
    if (!exists) file.setPermissions(kOwnerOnly);
    file.write(bytes);
    // The test seam cancels the write, so commit leaves the old file in place and the method
    // reports failure.
    if (m_failNextWrite) {
        m_failNextWrite = false;
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

QByteArray AppConfig::composeConfiguration() const {
    const QSet<QString>& known = knownConfigKeys();
    QSet<QString> changedWritten;

    // The lines of other concerns, as they were written, with values other parts changed.
    auto carried = [&](const QStringList& lines) {
        QStringList out;
        for (const QString& line : lines) {
            if (line.trimmed().isEmpty()) continue;
            QString key;
            if (KeyValueFile::keyOfLine(line, &key)) {
                if (known.contains(key)) continue;
                bool replaced = false;
                for (const auto& pair : m_changedOtherValues) {
                    if (pair.first == key) {
                        if (!changedWritten.contains(key)) out.append(key + '=' + pair.second);
                        changedWritten.insert(key);
                        replaced = true;
                    }
                }
                if (replaced) continue;
            }
            out.append(line);
        }
        return out;
    };

    QStringList first, web, sound, database;
    QList<KeyValueFile::Block> otherBlocks;
    for (const auto& block : m_config.blocks()) {
        // Lines outside any block join the {General} block. Blocks with other headers are kept
        // whole, in their order, after the four known blocks.
        if (block.header.isEmpty() || block.header == kFirstBlockHeader)
            first += carried(block.lines);
        else if (block.header == kWebBlockHeader)
            web += carried(block.lines);
        else if (block.header == kSoundBlockHeader)
            sound += carried(block.lines);
        else if (block.header == kDatabaseBlockHeader)
            database += carried(block.lines);
        else
            otherBlocks.append(block);
    }
    QList<QStringList> otherLines;
    for (const auto& block : otherBlocks) {
        QStringList lines;
        for (const QString& line : block.lines) {
            QString key;
            // Known keys found in other blocks are removed, so that each is written only once, in
            // its fixed place.
            if (KeyValueFile::keyOfLine(line, &key) && known.contains(key)) continue;
            lines.append(line);
        }
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
        otherLines.append(carried(lines));
    }
    // Changed values whose key appears nowhere in the file are appended to the first block.
    for (const auto& pair : m_changedOtherValues)
        if (!changedWritten.contains(pair.first) && !known.contains(pair.first))
            first.append(pair.first + '=' + pair.second);

    QStringList out;
    out << kFirstBlockHeader << first;
    // The known keys go out in a fixed order after each block's carried lines. WSDL, SPEAK_POINT
    // and SILENCE_VAL come before them instead.
    out << QStringLiteral("MAX_PROFILES=%1").arg(maxProfiles)
        << QStringLiteral("GROUP=%1").arg(group) << "RECORD_DATA=" + flagText(recordData)
        << "AUTO_HELP=" + flagText(autoHelp) << QString();

    out << kWebBlockHeader << "WSDL=" + wsdl << web << "LANGUAGECH=" + languageCh;
    for (int i = 0; i < 10; ++i)
        out << QStringLiteral("LANGUAGE_OP%1=").arg(i + 1) + languageOptions[i];
    out << "WIZ_SHOW=" + wizShow << "THEME_FILE=" + collapsePath(themeFile) << QString()
        << "HELP_FILE=" + collapsePath(helpFile) << QString();

    out << kSoundBlockHeader << QStringLiteral("SPEAK_POINT=%1").arg(speakPoint)
        << QStringLiteral("SILENCE_VAL=%1").arg(silenceVal) << sound << QString();

    out << kDatabaseBlockHeader << "LOCAL_DATABASE=" + collapsePath(localDatabase)
        << "PROGRESS_LOCATION=" + locationText(progressLocation)
        << "PROGRESS_DATABASE=" + m_storedProgressDatabase;
    // The Standard edition writes no APPLICATIONTYPE line.
    if (edition == Edition::PellucanIndia) out << QStringLiteral("APPLICATIONTYPE=PELLUCANINDIA");
    if (edition == Edition::PellucanChina) out << QStringLiteral("APPLICATIONTYPE=PELLUCANCHINA");
    out << QStringLiteral("SCALING=%1").arg(scaling) << "HOME_PASSWORD=" + homePassword
        << QStringLiteral("PROTECT_KEY=%1").arg(protectKey) << database;

    for (int i = 0; i < otherBlocks.size(); ++i)
        out << QString() << otherBlocks[i].header << otherLines[i];

    // The text ends with a newline and is encoded as UTF-8.
    return (out.join('\n') + '\n').toUtf8();
}

// ---- paths ------------------------------------------------------------------------------------

QString AppConfig::expandPath(const QString& text) const {
    // The leading placeholder is resolved first. This loop then handles placeholders further
    // inside, such as in connection strings.
    QString out = resolveLeadingPlaceholder(text, placeholders());
    // Connection strings carry the placeholder further in ("DATA SOURCE=[APPDIR]\..."): the
    // path after it runs to the next ";".
    const std::pair<QString, QString> folders[] = {{QStringLiteral("[APPDIR]"), programFolder},
                                                   {QStringLiteral("[DATADIR]"), userDataFolder}};
    for (const auto& [placeholder, folder] : folders) {
        if (folder.isEmpty()) continue;
        qsizetype at = 0;
        while ((at = out.indexOf(placeholder, at)) >= 0) {
            const qsizetype after = at + placeholder.size();
            // A placeholder not followed by "\" or "/" is left in place, and the search continues
            // after it.
            if (after >= out.size() || (out[after] != '\\' && out[after] != '/')) {
                at = after;
                continue;
            }
            qsizetype end = out.indexOf(';', after);
            if (end < 0) end = out.size();
            // For example, with programFolder "/opt/v/", "DATA SOURCE=[APPDIR]\db\a.fdb;USER=x"
            // gives the path "db/a.fdb" and becomes "DATA SOURCE=/opt/v/db/a.fdb;USER=x". The part
            // from ";" on is kept.
            QString path = out.mid(after + 1, end - after - 1);
            path.replace('\\', '/');
            out = out.left(at) + folder + path + out.mid(end);
            // The search resumes after the inserted text, so a placeholder inside a folder name is
            // not expanded again.
            at += folder.size() + path.size();
        }
    }
    return out;
}

// Paths in the program folder and in the user's data folder are stored relative to them, so a
// data folder copied elsewhere (a new machine, a portable copy) uses its own database rather
// than writing into the one it was copied from. Other paths stay as they are.
QString AppConfig::collapsePath(const QString& text) const {
    // The program folder compares without case, as it always has; the data folder exactly.
    struct Folder {
        QString path;
        QString placeholder;
        Qt::CaseSensitivity sensitivity;
    };
    Folder folders[] = {{programFolder, kAppDirPlaceholder, Qt::CaseInsensitive},
                        {userDataFolder, kDataDirPlaceholder, Qt::CaseSensitive}};
    // A folder inside the other is the longer one, and the nearer place.
    if (folders[1].path.size() > folders[0].path.size()) std::swap(folders[0], folders[1]);
    QString out = text;
    for (const Folder& folder : folders) {
        if (folder.path.isEmpty()) continue;
        qsizetype at = 0;
        while ((at = out.indexOf(folder.path, at, folder.sensitivity)) >= 0) {
            // The folder's trailing "/" is replaced along with it. For example,
            // "/home/u/.local/share/varnolt/db.fdb" becomes "[DATADIR]\db.fdb", and the rest of
            // the path is not converted.
            out.replace(at, folder.path.size(), folder.placeholder);
            at += folder.placeholder.size();
        }
    }
    return out;
}

QString AppConfig::progressConnectionString() const {
    // The password comes from the secret file read in readConfiguration, so progressDatabase
    // itself needs no password.
    return ConnectionSecret::addPassword(progressDatabase, m_progressPassword);
}

QString AppConfig::locationText(ProgressLocation location) {
    switch (location) {
        case ProgressLocation::Server:
            return QStringLiteral("SERVER");
        case ProgressLocation::Web:
            return QStringLiteral("WEB");
        case ProgressLocation::Home:
            // Home, and any value not listed, is written as "HOME".
            break;
    }
    return QStringLiteral("HOME");
}

ProgressLocation AppConfig::parseLocation(const QString& text) {
    // Trims and upper-cases the text itself. Any text other than SERVER or WEB gives Home.
    const QString upper = text.trimmed().toUpper();
    if (upper == QLatin1String("SERVER")) return ProgressLocation::Server;
    if (upper == QLatin1String("WEB")) return ProgressLocation::Web;
    return ProgressLocation::Home;
}

}  // namespace varnolt
