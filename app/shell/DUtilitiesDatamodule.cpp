/*
 * Holds the program's configuration and its file handling. TdtmUtilities reads the configuration
 * file into public fields and runs the start-up check, which makes the user folders and copies a
 * first configuration and a read-only local database into place; it then writes the file back with
 * a backup. Writing lays out the known keys in fixed blocks, carries every other line and block
 * through, and keeps a progress database password out of the file by moving it to a separate
 * secret file. The same class loads the language texts and the skin's colours and fonts, expands
 * and collapses the [APPDIR] placeholder in paths, and shows errors and warnings through a
 * replaceable presenter or a message box. ReadConfiguration must run before WriteConfiguration,
 * which refuses to write according to the load result that the read records.
 */
#include "shell/DUtilitiesDatamodule.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QNetworkInformation>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QTime>

#include <cstdio>
#include <exception>

#include "shell/AppFolders.h"
#include "shell/ConnectionSecret.h"

TdtmUtilities* dtmUtilities = nullptr;

namespace {

// A function-local static, so the presenter exists on first use; while it is empty, errors and
// warnings use the default message boxes.
TMessagePresenter& messagePresenter() {
    static TMessagePresenter presenter;
    return presenter;
}

const QString kUnexpectedError = QStringLiteral("Error: an unexpected error has occurred.");
// The placeholder as written into the file, with a backslash after it; ExpandPath accepts either
// slash after it.
const QString kAppDirPlaceholder = QStringLiteral("[APPDIR]\\");
const QString kFirstBlockHeader = QStringLiteral("{General}");
const QString kWebBlockHeader = QStringLiteral("{Web stuff}");
const QString kSoundBlockHeader = QStringLiteral("{Sound Settings}");
const QString kDatabaseBlockHeader = QStringLiteral("{Database stuff}");

// The configuration, its backup and a copied database are readable and writable only by their
// owner.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The keys this module writes itself; every other line of the file is carried through.
const QSet<QString>& knownConfigKeys() {
    // Built once on first call: LANGUAGE_OP1 to LANGUAGE_OP10 are added to the eighteen fixed
    // keys.
    static const QSet<QString> keys = [] {
        QSet<QString> k{"LANGUAGECH",        "MAX_PROFILES",    "GROUP",
                        "RECORD_DATA",       "AUTO_HELP",       "WSDL",
                        "THEME_FILE",        "HELP_FILE",       "SPEAK_POINT",
                        "SILENCE_VAL",       "LOCAL_DATABASE",  "PROGRESS_LOCATION",
                        "PROGRESS_DATABASE", "APPLICATIONTYPE", "WIZ_SHOW",
                        "SCALING",           "HOME_PASSWORD",   "PROTECT_KEY"};
        for (int i = 1; i <= 10; ++i) k.insert(QStringLiteral("LANGUAGE_OP%1").arg(i));
        return k;
    }();
    return keys;
}

// Whether a stored PROGRESS_DATABASE carries a password, readable or in the protected form.
bool holdsSecret(const QString& stored) {
    // Either the protected form's ENCR_ marker or a password that TakePassword finds counts;
    // TakePassword is called here only for its yes-or-no answer.
    return stored.contains(QStringLiteral("ENCR_")) ||
           ConnectionSecret::TakePassword(stored, nullptr, nullptr);
}

// Whether a configuration file's PROGRESS_DATABASE lines carry a password.
bool bytesHoldSecret(const QByteArray& bytes) {
    // Latin-1 decoding maps every byte to a character, so the prefix test works whatever the
    // file's encoding. Only lines that start exactly with the key count, and mid(18) skips the
    // 18-character "PROGRESS_DATABASE=" prefix.
    const QString text = QString::fromLatin1(bytes);
    for (const QString& line : text.split('\n')) {
        if (line.startsWith(QLatin1String("PROGRESS_DATABASE=")) &&
            holdsSecret(line.mid(18).trimmed()))
            return true;
    }
    return false;
}

bool fileHoldsSecret(const QString& fileName) {
    QFile file(fileName);
    // A missing or unreadable file counts as holding no secret.
    return file.open(QIODevice::ReadOnly) && bytesHoldSecret(file.readAll());
}

bool isFlagYes(const QString& value) {
    // Only Y, in either case, is yes; YES or 1 read as no.
    return value.toUpper() == QLatin1String("Y");
}
QString flagText(bool yes) {
    return yes ? QStringLiteral("Y") : QStringLiteral("N");
}

// Copies a file so that the target either does not exist or is complete: a half-copied database
// must never be found at the target's name.
bool copyFileAtomically(const QString& from, const QString& to, QString* error) {
    // error must not be null, because every failure path writes to it.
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
    target.setPermissions(kOwnerOnly);
    while (!source.atEnd()) {
        // Copies 1 MiB (1 << 20 bytes) at a time. A read error or a short write cancels the save,
        // so its temporary file is discarded and the target is never touched.
        const QByteArray chunk = source.read(1 << 20);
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

bool isInsideFolder(const QString& file, const QString& folder) {
    if (folder.isEmpty()) return false;
    // Both paths are made canonical, so symbolic links and ".." parts count where they really
    // lead, and a file that does not exist gives an empty path and counts as outside. The added
    // slash keeps /opt/app2/x from matching the folder /opt/app.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonicalFile.startsWith(canonicalFolder + '/');
}

// Dates use day-first formats and doubles keep up to 15 significant digits. Any other type,
// including a null variant, gives the text Unknown.
QString valueText(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return value.toString();
        case QMetaType::Double:
        case QMetaType::Float:
            return QString::number(value.toDouble(), 'g', 15);
        case QMetaType::QDateTime:
            return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        case QMetaType::QDate:
            return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        case QMetaType::QTime:
            return value.toTime().toString(QStringLiteral("hh:mm:ss"));
        case QMetaType::QString:
            return value.toString();
        default:
            return QStringLiteral("Unknown");
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

QColor ColorFromStored(int value) {
    // The stored integer keeps red in its lowest byte, then green, then blue; example: 255 gives
    // pure red and 65280 gives pure green.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QFont TSkinFont::ToFont() const {
    QFont font(name);
    // A size of zero or less keeps QFont's default size.
    if (pointSize > 0) font.setPointSize(pointSize);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QColor TSkinFont::ToColor() const {
    return ColorFromStored(color);
}

// ---------------------------------------------------------------------------------------------

TdtmUtilities::TdtmUtilities(const QString& programFolder) {
    // An empty option uses the default program folder, and a given one is made absolute. Either
    // way the folder ends with a slash, because names such as the default configuration file and
    // relative database paths are appended straight to it.
    ProgramFolder =
        AppFolders::WithTrailingSlash(programFolder.isEmpty() ? AppFolders::DefaultProgramFolder()
                                                              : QDir(programFolder).absolutePath());
    UserDataFolder = AppFolders::UserDataFolder();
    ConfigFolder = AppFolders::ConfigFolder();
    StateFolder = AppFolders::StateFolder();
    // Every language option reads NONE until ReadConfiguration fills them.
    LanguageOptions.fill(QStringLiteral("NONE"));
    // Only the first live instance registers itself as the global; a second one leaves it pointing
    // at the first, and the destructor clears it only for the instance it names.
    if (!dtmUtilities) dtmUtilities = this;
}

TdtmUtilities::~TdtmUtilities() {
    if (dtmUtilities == this) dtmUtilities = nullptr;
}

TPathPlaceholders TdtmUtilities::placeholders() const {
    return TPathPlaceholders{ProgramFolder, LanguageCh};
}

// ---- start-up ---------------------------------------------------------------------------------

bool TdtmUtilities::StartupCheck() {
    QString reason;
    bool ok = false;
    try {
        // An exception from the check becomes a failure with no reason. A failure without a
        // reason, such as no default configuration to copy, gets the generic error text; the
        // message is kept in startupError and shown before false is returned.
        ok = runStartupCheck(&reason);
    } catch (const std::exception&) {
        ok = false;
        reason.clear();
    }
    if (ok) return true;
    if (reason.isEmpty()) reason = kUnexpectedError;
    startupError = QStringLiteral("Application startup error: ") + reason;
    ShowError(startupError);
    return false;
}

bool TdtmUtilities::runStartupCheck(QString* reason) {
    Utf8Text = true;
    AppFolders::EnsurePrivateFolder(UserDataFolder);
    AppFolders::EnsurePrivateFolder(ConfigFolder);
    AppFolders::EnsurePrivateFolder(StateFolder);

    // With no probe set, audio output counts as unavailable.
    DirectShowAvailable = AudioOutputProbe ? AudioOutputProbe() : false;
    DecoderAvailable = true;

    if (!ensureConfigFile(reason)) return false;

    ReadConfiguration();
    const QString configFile = ConfigFile();
    // A damaged file is reported and left as it is, and any other load result except Loaded also
    // ends the start-up with the loader's error text.
    if (configLoad == TApplicationSettings::LoadResult::Damaged) {
        *reason = QStringLiteral("The configuration file is damaged and was left unchanged: ") +
                  config.ErrorText() + " [" + configFile + "]";
        return false;
    }
    if (configLoad != TApplicationSettings::LoadResult::Loaded) {
        *reason = config.ErrorText() + " [" + configFile + "]";
        return false;
    }
    {
        // Opening for read and write tests whether the file can be changed. A plain open error on
        // a file that is not writable is accepted as read-only, and WriteConfiguration then writes
        // nothing; any other error, or a failure on a writable file, ends the start-up.
        QFile probe(configFile);
        ConfigReadOnly = false;
        if (!probe.open(QIODevice::ReadWrite)) {
            // The user's own configuration folder is the only place it can live; a file the user
            // made read-only is used as it is and not rewritten.
            if (probe.error() != QFileDevice::OpenError || QFileInfo(configFile).isWritable()) {
                *reason = probe.errorString() + " [" + configFile + "]";
                return false;
            }
            ConfigReadOnly = true;
        }
    }

    // HOME and WEB check the local database; SERVER skips that check.
    if (ProgressLocation != TProgressLocation::Server && !checkLocalDatabase(reason)) return false;

    // A password in PROGRESS_DATABASE, plain or in the older protected form, moves to the
    // secret file as the file is rewritten.
    WriteConfiguration();
    return true;
}

// The configuration lives in the user's configuration folder. On the first start it does not
// exist there yet and is made from the default in the program folder.
bool TdtmUtilities::ensureConfigFile(QString* reason) {
    const QString configFile = ConfigFile();
    // An existing file is kept as it is, even a damaged one; only a missing file is copied from
    // the program folder.
    if (QFileInfo::exists(configFile)) return true;
    const QString defaults = ProgramFolder + kConfigFileName;
    if (ProgramFolder.isEmpty() || !QFileInfo(defaults).isFile()) return false;
    QString error;
    if (!copyFileAtomically(defaults, configFile, &error)) {
        *reason = error + " [" + configFile + "]";
        return false;
    }
    return true;
}

// The local database must exist. A database in the program folder (read-only once installed) or
// one the user may not write is copied to the user data folder once, and the configuration
// points to the copy from then on.
bool TdtmUtilities::checkLocalDatabase(QString* reason) {
    // Only the first DATA SOURCE pair counts, matched in any case and with spaces around the key
    // ignored. Example: with the program folder /opt/v/, "A=1;DATA SOURCE=data\v.db;" finds
    // /opt/v/data/v.db at index 1.
    QStringList pairs = LocalDatabase.split(';');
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
        if (!file.isEmpty() && QDir::isRelativePath(file) && !ProgramFolder.isEmpty())
            file = ProgramFolder + file;
        sourceIndex = i;
        break;
    }
    // A string with no DATA SOURCE pair leaves the path empty and fails here.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        *reason = QStringLiteral("Database ") + file + QStringLiteral(" not found");
        return false;
    }

    // A database inside the program folder counts as read-only without being tested; anywhere
    // else, writability is tested as it is for the configuration file.
    bool readOnly = isInsideFolder(file, ProgramFolder);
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

    // The copy keeps the file's name in the user data folder. A copy already there is used as it
    // is and never refreshed, so its data survives later starts.
    const QString target = UserDataFolder + QFileInfo(file).fileName();
    if (!QFileInfo::exists(target)) {
        QString error;
        if (!copyFileAtomically(file, target, &error)) {
            *reason = QStringLiteral("Error copying database to ") + target;
            return false;
        }
    }
    QString connection;
    // Rebuilds the string with only the DATA SOURCE pair replaced. Empty pairs, such as the one
    // after a trailing ";", are dropped and every kept pair ends with ";"; example: "A=1;DATA
    // SOURCE=/opt/v/v.db;" becomes "A=1;DATA SOURCE=" plus the user data folder and "v.db;".
    for (int i = 0; i < pairs.size(); ++i) {
        if (pairs[i].trimmed().isEmpty()) continue;
        connection += (i == sourceIndex ? QStringLiteral("DATA SOURCE=") + target : pairs[i]) + ';';
    }
    // Only the field changes here; the WriteConfiguration at the end of runStartupCheck then
    // stores it in the file.
    LocalDatabase = connection;
    return true;
}

// ---- configuration ----------------------------------------------------------------------------

void TdtmUtilities::ReadConfiguration() {
    // Records the load result, which the start-up check and WriteConfiguration consult before
    // trusting or overwriting the file; the fields below are read whatever that result is.
    configLoad = config.Load(ConfigFile(), placeholders());

    // Fields that are compared by name elsewhere, such as the language, the location, the
    // application type and the language options, are upper-cased as they are read.
    LanguageCh = config.ReadString("LANGUAGECH", "ENGLISH").toUpper();
    MaxProfiles = config.ReadInteger("MAX_PROFILES", 3);
    Group = config.ReadInteger("GROUP", 0);
    RecordData = isFlagYes(config.ReadString("RECORD_DATA", "N"));
    // An address is case-sensitive after its host name: kept as written.
    Wsdl = config.ReadString("WSDL", "");
    LocalWsdlFile = ExpandPath(QStringLiteral("[APPDIR]\\varnolt.wsdl"));
    ThemeFile = config.ReadString("THEME_FILE", "");
    // HelpFile and HomePassword fall back to their current values, so a missing key keeps what
    // they already hold; LoadSkin also sets HelpFile.
    HelpFile = config.ReadString("HELP_FILE", HelpFile);
    SpeakPoint = config.ReadInteger("SPEAK_POINT", 25);
    SilenceVal = config.ReadInteger("SILENCE_VAL", 800);
    // Connection strings hold paths, database names and passwords: never upper-cased.
    QString rawLocal;
    config.FindRawValue("LOCAL_DATABASE", &rawLocal);
    // The raw value is read and then passed through ExpandPath, which also replaces an [APPDIR]
    // that follows DATA SOURCE=.
    LocalDatabase = ExpandPath(rawLocal);
    ProgressLocation = ParseLocation(config.ReadString("PROGRESS_LOCATION", "HOME").toUpper());
    storedProgressDatabase = config.ReadString("PROGRESS_DATABASE", "");
    ApplicationType = config.ReadString("APPLICATIONTYPE", "").toUpper();
    // Any application type other than the two named, including an empty one, gives the standard
    // edition.
    if (ApplicationType == QLatin1String("PELLUCANINDIA"))
        Edition = TEdition::PellucanIndia;
    else if (ApplicationType == QLatin1String("PELLUCANCHINA"))
        Edition = TEdition::PellucanChina;
    else
        Edition = TEdition::Standard;
    AutoHelp = isFlagYes(config.ReadString("AUTO_HELP", "N"));
    for (int i = 0; i < 10; ++i)
        LanguageOptions[i] =
            config.ReadString(QStringLiteral("LANGUAGE_OP%1").arg(i + 1), "NONE").toUpper();
    WizShow = config.ReadString("WIZ_SHOW", "NONE");
    // WEB always sends progress: RecordData is forced on whatever RECORD_DATA says, and the next
    // write stores it as Y.
    if (ProgressLocation == TProgressLocation::Web) RecordData = true;
    Scaling = config.ReadInteger("SCALING", 0);
    HomePassword = config.ReadString("HOME_PASSWORD", HomePassword);
    ProtectKey = config.ReadInteger("PROTECT_KEY", ConnectionSecret::kDefaultProtectKey);

    // ProgressDatabase holds the readable form, either the stored value or the plain text restored
    // from its protected form, while storedProgressDatabase keeps the file's form for writing
    // back.
    ProgressDatabase = storedProgressDatabase;
    QString plain;
    if (ConnectionSecret::Restore(storedProgressDatabase, ProtectKey, &plain) ==
        ConnectionSecret::RestoreResult::Restored)
        ProgressDatabase = plain;
    progressPassword.clear();
    QString fromFile;
    // The password comes only from the secret file and stays empty when that file cannot be read.
    if (ConnectionSecret::ReadSecretFile(SecretFile(), &fromFile)) progressPassword = fromFile;
}

// Keeps one pending value per key, so a second call for the same key replaces the first. The value
// goes into the file at the next WriteConfiguration in place of that key's line, or at the end of
// the first block when the file has none; keys this module writes itself are ignored there.
void TdtmUtilities::SetConfigValue(const QString& key, const QString& value) {
    for (auto& pair : changedOtherValues) {
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    }
    changedOtherValues.append({key, value});
}

bool TdtmUtilities::WriteConfiguration() {
    // A read-only, damaged or unreadable file is never overwritten; the call returns false.
    if (ConfigReadOnly || configLoad == TApplicationSettings::LoadResult::Damaged ||
        configLoad == TApplicationSettings::LoadResult::Unreadable)
        return false;

    // The password never goes into the file. If it cannot be kept in the secret file, the value
    // is written back in the form it was read, so nothing is lost.
    QString withoutPassword;
    QString password;
    // When the secret file takes the password, the in-memory fields switch to the string without
    // it, so the next write finds no password to take.
    if (ConnectionSecret::TakePassword(ProgressDatabase, &withoutPassword, &password)) {
        if (ConnectionSecret::WriteSecretFile(SecretFile(), password)) {
            ProgressDatabase = withoutPassword;
            progressPassword = password;
            storedProgressDatabase = withoutPassword;
        } else {
            // storedProgressDatabase keeps the form that was read
        }
    } else {
        // With no password to take, the readable value replaces whatever form was read.
        storedProgressDatabase = ProgressDatabase;
    }

    // No copy of the file may keep a password the new file no longer holds: such a backup is
    // removed, and such a file does not become the backup.
    const bool keepsSecret = holdsSecret(storedProgressDatabase);
    const QString backupName = ConfigBackupFile();
    // Example: once the password has moved to the secret file, keepsSecret is false, so a backup
    // that still holds the password is deleted, and the previous file, which held it, is not
    // copied to the backup below.
    if (!keepsSecret && fileHoldsSecret(backupName)) QFile::remove(backupName);

    const QString fileName = ConfigFile();
    const QByteArray bytes = composeConfiguration();

    QFile current(fileName);
    const bool exists = current.exists();
    QByteArray previous;
    if (exists) {
        // A file that exists but cannot be read stops the write, so the backup is never replaced
        // with an empty copy.
        if (!current.open(QIODevice::ReadOnly)) return false;
        previous = current.readAll();
        current.close();
        // Unchanged values leave the file, and so the backup of the last change, alone.
        if (previous == bytes) return true;
    }

    // A backup is made only when the file existed and its content changed. The backup is itself
    // saved atomically and owner-only, and if it fails the new file is not written.
    if (exists && (keepsSecret || !bytesHoldSecret(previous))) {
        QSaveFile backup(backupName);
        if (!backup.open(QIODevice::WriteOnly)) return false;
        backup.setPermissions(kOwnerOnly);
        backup.write(previous);
        if (!backup.commit()) return false;
    }

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!exists) file.setPermissions(kOwnerOnly);
    file.write(bytes);
    // When failNextWrite is set, this one write is abandoned: after cancelWriting, commit discards
    // the temporary file and leaves the old one in place. The flag is cleared, so the following
    // write goes ahead.
    if (failNextWrite) {
        failNextWrite = false;
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

// Lays the file out as the four fixed blocks, each holding this module's keys in a fixed order
// with the carried lines of the same block at a fixed place, and then every other block in the
// order it was loaded.
QByteArray TdtmUtilities::composeConfiguration() const {
    const QSet<QString>& known = knownConfigKeys();
    QSet<QString> changedWritten;

    // The lines of other concerns, as they were written, with values other parts changed.
    auto carried = [&](const QStringList& lines) {
        // Drops blank lines and known keys and keeps lines without a key as written. A changed
        // value takes the place of its key's first line, and since changedWritten is shared, later
        // lines with that key, in any block, are dropped.
        QStringList out;
        for (const QString& line : lines) {
            if (line.trimmed().isEmpty()) continue;
            QString key;
            if (TApplicationSettings::KeyOfLine(line, &key)) {
                if (known.contains(key)) continue;
                bool replaced = false;
                for (const auto& pair : changedOtherValues) {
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
    QList<TApplicationSettings::Block> otherBlocks;
    for (const auto& block : config.Blocks()) {
        // Lines before the first header come as a block with an empty header and join {General}. A
        // block under any other header keeps its header and lines and goes to the end of the file.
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
            // Known keys are removed from the other blocks too, so each is written only at its
            // fixed place.
            if (TApplicationSettings::KeyOfLine(line, &key) && known.contains(key)) continue;
            lines.append(line);
        }
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
        otherLines.append(carried(lines));
    }
    // Changed values whose key appears nowhere in the file are added to the first block, in the
    // order they were set.
    for (const auto& pair : changedOtherValues)
        if (!changedWritten.contains(pair.first) && !known.contains(pair.first))
            first.append(pair.first + '=' + pair.second);

    QStringList out;
    out << kFirstBlockHeader << first;
    out << QStringLiteral("MAX_PROFILES=%1").arg(MaxProfiles)
        << QStringLiteral("GROUP=%1").arg(Group) << "RECORD_DATA=" + flagText(RecordData)
        << "AUTO_HELP=" + flagText(AutoHelp) << QString();

    out << kWebBlockHeader << "WSDL=" + Wsdl << web << "LANGUAGECH=" + LanguageCh;
    for (int i = 0; i < 10; ++i)
        out << QStringLiteral("LANGUAGE_OP%1=").arg(i + 1) + LanguageOptions[i];
    out << "WIZ_SHOW=" + WizShow << "THEME_FILE=" + CollapsePath(ThemeFile) << QString()
        << "HELP_FILE=" + CollapsePath(HelpFile) << QString();

    out << kSoundBlockHeader << QStringLiteral("SPEAK_POINT=%1").arg(SpeakPoint)
        << QStringLiteral("SILENCE_VAL=%1").arg(SilenceVal) << sound << QString();

    out << kDatabaseBlockHeader << "LOCAL_DATABASE=" + CollapsePath(LocalDatabase)
        << "PROGRESS_LOCATION=" + LocationText(ProgressLocation)
        << "PROGRESS_DATABASE=" + storedProgressDatabase;
    // The standard edition writes no APPLICATIONTYPE line, and reading that back gives the
    // standard edition again.
    if (Edition == TEdition::PellucanIndia) out << QStringLiteral("APPLICATIONTYPE=PELLUCANINDIA");
    if (Edition == TEdition::PellucanChina) out << QStringLiteral("APPLICATIONTYPE=PELLUCANCHINA");
    out << QStringLiteral("SCALING=%1").arg(Scaling) << "HOME_PASSWORD=" + HomePassword
        << QStringLiteral("PROTECT_KEY=%1").arg(ProtectKey) << database;

    for (int i = 0; i < otherBlocks.size(); ++i)
        out << QString() << otherBlocks[i].header << otherLines[i];

    // Lines are joined with "\n", end with one, and are encoded as UTF-8, so the same fields
    // always give the same bytes and WriteConfiguration can leave an unchanged file alone.
    return (out.join('\n') + '\n').toUtf8();
}

// ---- language and skin ------------------------------------------------------------------------

void TdtmUtilities::LoadLanguage() {
    language.Load(LanguageFile());

    TxtBeginner = Text("BEGINNER", "Beginner");
    TxtIntermediate = Text("INTERMEDIATE", "Intermediate");
    TxtAdvanced = Text("ADVANCED", "Advanced");
    TxtCompleted = Text("COMPLETED", "Completed");
    TxtScore = Text("SCORE", "Score");
    TxtDefinition = Text("DEFINITION", "Definition");
    TxtItem = Text("ITEM", "Item");
    TxtOverall = Text("OVERALL", "Overall");
    TxtOverallResult = Text("OVERALL_RESULT", "Overall Results");
    TxtPron = Text("PRON", "Pronunciation");
    TxtPitch = Text("PITCH", "Pitch");
    TxtTiming = Text("TIMING", "Timing");
    TxtLoudness = Text("LOUDNESS", "Loudness");
    TxtNumber = Text("NUMBER", "Number");
    TxtMinPairs = Text("MIN_PAIRS", "Minimal Pairs");
    TxtTeacher = Text("TEACHER", "Teacher");
    TxtStudent = Text("STUDENT", "Student");
    // The keys LI_LEVEL1 to LI_LEVEL4 default to "Level 1" to "Level 4".
    for (int i = 0; i < 4; ++i)
        TxtLevels[i] =
            Text(QStringLiteral("LI_LEVEL%1").arg(i + 1), QStringLiteral("Level %1").arg(i + 1));
    LocalWebPage = ExpandPath(Text("LOCAL_WEBPAGE", ""));
    LocalWebPageNp = ExpandPath(Text("LOCAL_WEBPAGE_NP", ""));
    OnlineWebPage = ExpandPath(Text("ONLINE_WEBPAGE", ""));
    OnlineWebPage2 = ExpandPath(Text("ONLINE_WEBPAGE2", ""));
    OnlineAudio = Text("ONLINE_AUDIO", "");

    // Column header lists are separated by ";"; example: with the default texts ItemColumnHeaders
    // is "[IMAGE];Item;Overall Score (%)".
    const QString scoreColumn = ";" + TxtOverall + " " + TxtScore + " (%)";
    ItemColumnHeaders = "[IMAGE];" + TxtItem + scoreColumn;
    MinPairColumnHeaders = "[IMAGE];" + TxtMinPairs + scoreColumn;
}

void TdtmUtilities::LoadSkin() {
    skin.Load(SkinFile(), placeholders());

    // Colours are stored integers in the byte order ColorFromStored reads; the defaults apply
    // where the skin has no key.
    DefBackgroundColor = skin.ReadInteger("DEF_BACKGROUND_COLOR", 15505937);
    DefAltBackgroundColor = skin.ReadInteger("DEF_ALTBACKGROUND_COLOR", 14215660);
    DefHighlightColor = skin.ReadInteger("DEF_HIGHLIGHT_COLOR", 14145495);
    DefControlColor = skin.ReadInteger("DEF_CONTROL_COLOR", 15922417);
    DefControlContrast = skin.ReadInteger("DEF_CONTROL_CONTRAST", 7525080);
    DefBorderColor = skin.ReadInteger("DEF_BORDER_COLOR", 16053492);
    DefDividerColor = skin.ReadInteger("DEF_DIVIDER_COLOR", 12632256);
    DefHoverColor = skin.ReadInteger("DEF_HOVER_COLOR", 12632256);
    ProductName = skin.ReadString("PRODUCT_NAME", "Varnolt");

    QString mainHelp;
    const bool hasMain = skin.FindValue("HELP_FILE", &mainHelp);
    HelpFileDef = skin.ReadString("HELP_FILE_DEF", "");
    // Order of choice: the skin's HELP_FILE when that file exists, else HELP_FILE_DEF when it is
    // set, else HELP_FILE even though it is missing; with neither key, HelpFile keeps its value.
    if (hasMain && QFileInfo::exists(mainHelp))
        HelpFile = mainHelp;
    else if (!HelpFileDef.isEmpty())
        HelpFile = HelpFileDef;
    else if (hasMain)
        HelpFile = mainHelp;
    // Only the text "true", in any case, turns the wizard on.
    UseWiz =
        skin.ReadString("USE_WIZ", "").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;

    const QString fontName = Text("DEF_FONT_NAME", "Arial");
    auto font = [&](const char* sizeKey, const char* defaultSize, const char* colorKey, bool bold,
                    bool underline) {
        TSkinFont f;
        f.name = fontName;
        const QString sizeText = Text(sizeKey, defaultSize);
        bool ok = false;
        const int size = sizeText.trimmed().toInt(&ok);
        // A size text that is not a positive whole number falls back to the default; example: "0"
        // or "big" for the item font gives 12.
        f.pointSize = ok && size > 0 ? size : QString(defaultSize).toInt();
        f.color = skin.ReadInteger(colorKey, 12);
        f.bold = bold;
        f.underline = underline;
        return f;
    };
    TitleFont = font("DEF_TITLE_FONT_SIZE", "14", "DEF_TITLE_FONT_COLOR", true, false);
    AssTitleFont = font("DEF_ASS_TITLE_FONT_SIZE", "18", "DEF_ASS_TITLE_FONT_COLOR", true, false);
    BreadcrumbFont =
        font("DEF_BREADCRUMB_FONT_SIZE", "12", "DEF_BREADCRUMB_FONT_COLOR", true, true);
    BreadcrumbNoUlFont =
        font("DEF_BREADCRUMB_NOUL_FONT_SIZE", "12", "DEF_BREADCRUMB_NOUL_FONT_COLOR", true, false);
    ItemFont = font("DEF_ITEM_FONT_SIZE", "12", "DEF_ITEM_FONT_COLOR", false, false);
    WordListFont = font("DEF_WORDLIST_FONT_SIZE", "12", "DEF_WORDLIST_FONT_COLOR", true, false);
    UrlFont = font("DEF_URL_FONT_SIZE", "12", "DEF_URL_FONT_COLOR", false, true);
}

// ---- paths ------------------------------------------------------------------------------------

QString TdtmUtilities::ExpandPath(const QString& text) const {
    // After the leading placeholder is resolved, every further [APPDIR] followed by a slash or
    // backslash becomes the program folder, and the path after it, up to the next ";", gets
    // forward slashes. Example with /opt/v/: "DATA SOURCE=[APPDIR]\data\v.db;X=1" becomes "DATA
    // SOURCE=/opt/v/data/v.db;X=1". An [APPDIR] with no slash after it is left as it is.
    QString out = ResolveLeadingPlaceholder(text, placeholders());
    // Connection strings carry the placeholder further in ("DATA SOURCE=[APPDIR]\..."): the
    // path after it runs to the next ";".
    qsizetype at = 0;
    while ((at = out.indexOf(QStringLiteral("[APPDIR]"), at)) >= 0) {
        const qsizetype after = at + 8;
        if (after >= out.size() || (out[after] != '\\' && out[after] != '/')) {
            at = after;
            continue;
        }
        qsizetype end = out.indexOf(';', after);
        if (end < 0) end = out.size();
        QString path = out.mid(after + 1, end - after - 1);
        path.replace('\\', '/');
        out = out.left(at) + ProgramFolder + path + out.mid(end);
        at += ProgramFolder.size() + path.size();
    }
    return out;
}

QString TdtmUtilities::CollapsePath(const QString& text) const {
    // Every occurrence of the program folder, matched in any case, becomes "[APPDIR]\"; example
    // with /opt/v/: "/opt/v/data/v.db" becomes "[APPDIR]\data/v.db", which ExpandPath turns back
    // into the full path.
    if (ProgramFolder.isEmpty()) return text;
    QString out = text;
    qsizetype at = 0;
    while ((at = out.indexOf(ProgramFolder, at, Qt::CaseInsensitive)) >= 0) {
        out.replace(at, ProgramFolder.size(), kAppDirPlaceholder);
        at += kAppDirPlaceholder.size();
    }
    return out;
}

QString TdtmUtilities::ProgressConnectionString() const {
    // The password from the secret file is joined to the connection string only here, in memory,
    // never in the file.
    return ConnectionSecret::AddPassword(ProgressDatabase, progressPassword);
}

// ---- text routines ----------------------------------------------------------------------------

QString TdtmUtilities::SplitFirst(QString& text, const QString& separator) {
    // Cuts the first piece and its separator off text and returns the piece. If the separator is
    // not found or is empty, the whole text is returned and text is left empty; example: "a;b;c"
    // with ";" returns "a" and leaves "b;c".
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (at < 0) {
        QString left = text;
        text.clear();
        return left;
    }
    QString left = text.left(at);
    text.remove(0, at + separator.size());
    return left;
}

int TdtmUtilities::SplitFirstInt(QString& text, const QString& separator, int defaultValue) {
    bool ok = false;
    // A piece that is not a whole number after trimming gives defaultValue, and the piece is
    // removed either way.
    const int value = SplitFirst(text, separator).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

QString TdtmUtilities::JoinValues(const QVariantList& values, const QString& separator,
                                  bool skipEmpty) {
    QString out;
    for (int i = 0; i < values.size(); ++i) {
        // With skipEmpty, the separator is added only once something has been written, so only
        // leading empty values are skipped; example: "", "a", "b" with "," gives "a,b" rather than
        // ",a,b", while "a", "", "b" still gives "a,,b".
        if (skipEmpty ? !out.isEmpty() : i > 0) out += separator;
        out += valueText(values[i]);
    }
    return out;
}

QString TdtmUtilities::LocationText(TProgressLocation location) {
    switch (location) {
        case TProgressLocation::Server:
            return QStringLiteral("SERVER");
        case TProgressLocation::Web:
            return QStringLiteral("WEB");
        case TProgressLocation::Home:
            break;
    }
    return QStringLiteral("HOME");
}

// Anything other than SERVER or WEB, including an empty text, reads as HOME.
TProgressLocation TdtmUtilities::ParseLocation(const QString& text) {
    const QString upper = text.trimmed().toUpper();
    if (upper == QLatin1String("SERVER")) return TProgressLocation::Server;
    if (upper == QLatin1String("WEB")) return TProgressLocation::Web;
    return TProgressLocation::Home;
}

// ---- services ---------------------------------------------------------------------------------

bool TdtmUtilities::IsInternetConnected() const {
    // With no application object, or no backend that reports reachability, the answer is no; any
    // state other than Online also gives no.
    if (!QCoreApplication::instance()) return false;
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    return QNetworkInformation::instance()->reachability() ==
           QNetworkInformation::Reachability::Online;
}

void TdtmUtilities::SetMessagePresenter(TMessagePresenter presenter) {
    messagePresenter() = std::move(presenter);
}

namespace {

void showDefault(TMessageKind kind, const QString& caption, const QString& text,
                 const TSkinFont& font, const QString& okPicture) {
    // Without a QApplication, such as under a bare QCoreApplication, the message goes to standard
    // error as "caption: text".
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
        return;
    }
    QMessageBox box(kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::Warning,
                    caption, text, QMessageBox::Ok);
    box.setFont(font.ToFont());
    // The skin's OK picture is used only when it names an existing file.
    if (!okPicture.isEmpty() && QFileInfo::exists(okPicture)) {
        if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon(okPicture));
    }
    if (kind == TMessageKind::Warning) QApplication::beep();
    box.exec();
}

}  // namespace

void TdtmUtilities::ShowError(const QString& text) const {
    // A presenter that has been set takes precedence. Errors have the caption Error and use the
    // title font; warnings have the product name as caption, use the item font and beep.
    if (messagePresenter())
        return messagePresenter()(TMessageKind::Error, QStringLiteral("Error"), text);
    showDefault(TMessageKind::Error, QStringLiteral("Error"), text, TitleFont,
                skin.ReadString("BTN_OK", ""));
}

void TdtmUtilities::ShowWarning(const QString& text) const {
    if (messagePresenter()) return messagePresenter()(TMessageKind::Warning, ProductName, text);
    showDefault(TMessageKind::Warning, ProductName, text, ItemFont, skin.ReadString("BTN_OK", ""));
}
