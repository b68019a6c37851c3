#include "config/AppUtilities.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTime>

#include <cstdio>
#include <exception>

#include "config/AppFolders.h"
#include "config/ConnectionSecret.h"

namespace varnolt {

AppUtilities* appUtilities = nullptr;

namespace {

MessagePresenter& messagePresenter() {
    static MessagePresenter presenter;
    return presenter;
}

const QString kUnexpectedError = QStringLiteral("Error: an unexpected error has occurred.");
const QString kAppDirPlaceholder = QStringLiteral("[APPDIR]\\");
const QString kFirstBlockHeader = QStringLiteral("{General}");
const QString kWebBlockHeader = QStringLiteral("{Web stuff}");
const QString kSoundBlockHeader = QStringLiteral("{Sound Settings}");
const QString kDatabaseBlockHeader = QStringLiteral("{Database stuff}");

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The keys this module writes itself; every other line of the file is carried through.
const QSet<QString>& knownConfigKeys() {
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
    return stored.contains(QStringLiteral("ENCR_")) ||
           ConnectionSecret::takePassword(stored, nullptr, nullptr);
}

// Whether a configuration file's PROGRESS_DATABASE lines carry a password.
bool bytesHoldSecret(const QByteArray& bytes) {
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
    return file.open(QIODevice::ReadOnly) && bytesHoldSecret(file.readAll());
}

bool isFlagYes(const QString& value) {
    return value.toUpper() == QLatin1String("Y");
}
QString flagText(bool yes) {
    return yes ? QStringLiteral("Y") : QStringLiteral("N");
}

// Copies a file so that the target either does not exist or is complete: a half-copied database
// must never be found at the target's name.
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
    target.setPermissions(kOwnerOnly);
    while (!source.atEnd()) {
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
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonicalFile.startsWith(canonicalFolder + '/');
}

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

AppUtilities::AppUtilities(const QString& folder) {
    programFolder =
        AppFolders::withTrailingSlash(folder.isEmpty() ? AppFolders::defaultProgramFolder()
                                                       : QDir(folder).absolutePath());
    userDataFolder = AppFolders::userDataFolder();
    configFolder = AppFolders::configFolder();
    stateFolder = AppFolders::stateFolder();
    languageOptions.fill(QStringLiteral("NONE"));
    if (!appUtilities) appUtilities = this;
}

AppUtilities::~AppUtilities() {
    if (appUtilities == this) appUtilities = nullptr;
}

PathPlaceholders AppUtilities::placeholders() const {
    return PathPlaceholders{programFolder, languageCh};
}

// ---- start-up ---------------------------------------------------------------------------------

bool AppUtilities::startupCheck() {
    QString reason;
    bool ok = false;
    try {
        ok = runStartupCheck(&reason);
    } catch (const std::exception&) {
        ok = false;
        reason.clear();
    }
    if (ok) return true;
    if (reason.isEmpty()) reason = kUnexpectedError;
    m_startupError = QStringLiteral("Application startup error: ") + reason;
    showError(m_startupError);
    return false;
}

bool AppUtilities::runStartupCheck(QString* reason) {
    utf8Text = true;
    AppFolders::ensurePrivateFolder(userDataFolder);
    AppFolders::ensurePrivateFolder(configFolder);
    AppFolders::ensurePrivateFolder(stateFolder);

    directShowAvailable = audioOutputProbe ? audioOutputProbe() : false;
    decoderAvailable = true;

    if (!ensureConfigFile(reason)) return false;

    readConfiguration();
    const QString configPath = configFile();
    if (m_configLoad == KeyValueFile::LoadResult::Damaged) {
        *reason = QStringLiteral("The configuration file is damaged and was left unchanged: ") +
                  m_config.errorText() + " [" + configPath + "]";
        return false;
    }
    if (m_configLoad != KeyValueFile::LoadResult::Loaded) {
        *reason = m_config.errorText() + " [" + configPath + "]";
        return false;
    }
    {
        QFile probe(configPath);
        configReadOnly = false;
        if (!probe.open(QIODevice::ReadWrite)) {
            // The user's own configuration folder is the only place it can live; a file the user
            // made read-only is used as it is and not rewritten.
            if (probe.error() != QFileDevice::OpenError || QFileInfo(configPath).isWritable()) {
                *reason = probe.errorString() + " [" + configPath + "]";
                return false;
            }
            configReadOnly = true;
        }
    }

    if (progressLocation != ProgressLocation::Server && !checkLocalDatabase(reason)) return false;

    // A password in PROGRESS_DATABASE, plain or in the older protected form, moves to the
    // secret file as the file is rewritten.
    writeConfiguration();
    return true;
}

// The configuration lives in the user's configuration folder. On the first start it does not
// exist there yet and is made from the default in the program folder.
bool AppUtilities::ensureConfigFile(QString* reason) {
    const QString configPath = configFile();
    if (QFileInfo::exists(configPath)) return true;
    const QString defaults = programFolder + kConfigFileName;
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
bool AppUtilities::checkLocalDatabase(QString* reason) {
    QStringList pairs = localDatabase.split(';');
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
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        *reason = QStringLiteral("Database ") + file + QStringLiteral(" not found");
        return false;
    }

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

    const QString target = userDataFolder + QFileInfo(file).fileName();
    if (!QFileInfo::exists(target)) {
        QString error;
        if (!copyFileAtomically(file, target, &error)) {
            *reason = QStringLiteral("Error copying database to ") + target;
            return false;
        }
    }
    QString connection;
    for (int i = 0; i < pairs.size(); ++i) {
        if (pairs[i].trimmed().isEmpty()) continue;
        connection += (i == sourceIndex ? QStringLiteral("DATA SOURCE=") + target : pairs[i]) + ';';
    }
    localDatabase = connection;
    return true;
}

// ---- configuration ----------------------------------------------------------------------------

void AppUtilities::readConfiguration() {
    m_configLoad = m_config.load(configFile(), placeholders());

    languageCh = m_config.readString("LANGUAGECH", "ENGLISH").toUpper();
    maxProfiles = m_config.readInteger("MAX_PROFILES", 3);
    group = m_config.readInteger("GROUP", 0);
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
    if (progressLocation == ProgressLocation::Web) recordData = true;
    scaling = m_config.readInteger("SCALING", 0);
    homePassword = m_config.readString("HOME_PASSWORD", homePassword);
    protectKey = m_config.readInteger("PROTECT_KEY", ConnectionSecret::kDefaultProtectKey);

    progressDatabase = m_storedProgressDatabase;
    QString plain;
    if (ConnectionSecret::restore(m_storedProgressDatabase, protectKey, &plain) ==
        ConnectionSecret::RestoreResult::Restored)
        progressDatabase = plain;
    m_progressPassword.clear();
    QString fromFile;
    if (ConnectionSecret::readSecretFile(secretFile(), &fromFile)) m_progressPassword = fromFile;
}

void AppUtilities::setConfigValue(const QString& key, const QString& value) {
    for (auto& pair : m_changedOtherValues) {
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    }
    m_changedOtherValues.append({key, value});
}

bool AppUtilities::writeConfiguration() {
    if (configReadOnly || m_configLoad == KeyValueFile::LoadResult::Damaged ||
        m_configLoad == KeyValueFile::LoadResult::Unreadable)
        return false;

    // The password never goes into the file. If it cannot be kept in the secret file, the value
    // is written back in the form it was read, so nothing is lost.
    QString withoutPassword;
    QString password;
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
    if (m_failNextWrite) {
        m_failNextWrite = false;
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

QByteArray AppUtilities::composeConfiguration() const {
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
            if (KeyValueFile::keyOfLine(line, &key) && known.contains(key)) continue;
            lines.append(line);
        }
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
        otherLines.append(carried(lines));
    }
    for (const auto& pair : m_changedOtherValues)
        if (!changedWritten.contains(pair.first) && !known.contains(pair.first))
            first.append(pair.first + '=' + pair.second);

    QStringList out;
    out << kFirstBlockHeader << first;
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
    if (edition == Edition::PellucanIndia) out << QStringLiteral("APPLICATIONTYPE=PELLUCANINDIA");
    if (edition == Edition::PellucanChina) out << QStringLiteral("APPLICATIONTYPE=PELLUCANCHINA");
    out << QStringLiteral("SCALING=%1").arg(scaling) << "HOME_PASSWORD=" + homePassword
        << QStringLiteral("PROTECT_KEY=%1").arg(protectKey) << database;

    for (int i = 0; i < otherBlocks.size(); ++i)
        out << QString() << otherBlocks[i].header << otherLines[i];

    return (out.join('\n') + '\n').toUtf8();
}

// ---- language and skin ------------------------------------------------------------------------

void AppUtilities::loadLanguage() {
    m_language.load(languageFile());

    txtBeginner = text("BEGINNER", "Beginner");
    txtIntermediate = text("INTERMEDIATE", "Intermediate");
    txtAdvanced = text("ADVANCED", "Advanced");
    txtCompleted = text("COMPLETED", "Completed");
    txtScore = text("SCORE", "Score");
    txtDefinition = text("DEFINITION", "Definition");
    txtItem = text("ITEM", "Item");
    txtOverall = text("OVERALL", "Overall");
    txtOverallResult = text("OVERALL_RESULT", "Overall Results");
    txtPron = text("PRON", "Pronunciation");
    txtPitch = text("PITCH", "Pitch");
    txtTiming = text("TIMING", "Timing");
    txtLoudness = text("LOUDNESS", "Loudness");
    txtNumber = text("NUMBER", "Number");
    txtMinPairs = text("MIN_PAIRS", "Minimal Pairs");
    txtTeacher = text("TEACHER", "Teacher");
    txtLearner = text("STUDENT", "Student");
    for (int i = 0; i < 4; ++i)
        txtLevels[i] =
            text(QStringLiteral("LI_LEVEL%1").arg(i + 1), QStringLiteral("Level %1").arg(i + 1));
    localWebPage = expandPath(text("LOCAL_WEBPAGE", ""));
    localWebPageNp = expandPath(text("LOCAL_WEBPAGE_NP", ""));
    onlineWebPage = expandPath(text("ONLINE_WEBPAGE", ""));
    onlineWebPage2 = expandPath(text("ONLINE_WEBPAGE2", ""));
    onlineAudio = text("ONLINE_AUDIO", "");

    const QString scoreColumn = ";" + txtOverall + " " + txtScore + " (%)";
    itemColumnHeaders = "[IMAGE];" + txtItem + scoreColumn;
    minPairColumnHeaders = "[IMAGE];" + txtMinPairs + scoreColumn;
}

void AppUtilities::loadSkin() {
    m_skin.load(skinFile(), placeholders());

    defBackgroundColor = m_skin.readInteger("DEF_BACKGROUND_COLOR", 15505937);
    defAltBackgroundColor = m_skin.readInteger("DEF_ALTBACKGROUND_COLOR", 14215660);
    defHighlightColor = m_skin.readInteger("DEF_HIGHLIGHT_COLOR", 14145495);
    defControlColor = m_skin.readInteger("DEF_CONTROL_COLOR", 15922417);
    defControlContrast = m_skin.readInteger("DEF_CONTROL_CONTRAST", 7525080);
    defBorderColor = m_skin.readInteger("DEF_BORDER_COLOR", 16053492);
    defDividerColor = m_skin.readInteger("DEF_DIVIDER_COLOR", 12632256);
    defHoverColor = m_skin.readInteger("DEF_HOVER_COLOR", 12632256);
    productName = m_skin.readString("PRODUCT_NAME", "Varnolt");

    QString mainHelp;
    const bool hasMain = m_skin.findValue("HELP_FILE", &mainHelp);
    helpFileDef = m_skin.readString("HELP_FILE_DEF", "");
    if (hasMain && QFileInfo::exists(mainHelp))
        helpFile = mainHelp;
    else if (!helpFileDef.isEmpty())
        helpFile = helpFileDef;
    else if (hasMain)
        helpFile = mainHelp;
    useWiz =
        m_skin.readString("USE_WIZ", "").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;

    const QString fontName = text("DEF_FONT_NAME", "Arial");
    auto font = [&](const char* sizeKey, const char* defaultSize, const char* colorKey, bool bold,
                    bool underline) {
        SkinFont f;
        f.name = fontName;
        const QString sizeText = text(sizeKey, defaultSize);
        bool ok = false;
        const int size = sizeText.trimmed().toInt(&ok);
        f.pointSize = ok && size > 0 ? size : QString(defaultSize).toInt();
        f.color = m_skin.readInteger(colorKey, 12);
        f.bold = bold;
        f.underline = underline;
        return f;
    };
    titleFont = font("DEF_TITLE_FONT_SIZE", "14", "DEF_TITLE_FONT_COLOR", true, false);
    assTitleFont = font("DEF_ASS_TITLE_FONT_SIZE", "18", "DEF_ASS_TITLE_FONT_COLOR", true, false);
    breadcrumbFont =
        font("DEF_BREADCRUMB_FONT_SIZE", "12", "DEF_BREADCRUMB_FONT_COLOR", true, true);
    breadcrumbNoUlFont =
        font("DEF_BREADCRUMB_NOUL_FONT_SIZE", "12", "DEF_BREADCRUMB_NOUL_FONT_COLOR", true, false);
    itemFont = font("DEF_ITEM_FONT_SIZE", "12", "DEF_ITEM_FONT_COLOR", false, false);
    wordListFont = font("DEF_WORDLIST_FONT_SIZE", "12", "DEF_WORDLIST_FONT_COLOR", true, false);
    urlFont = font("DEF_URL_FONT_SIZE", "12", "DEF_URL_FONT_COLOR", false, true);
}

// ---- paths ------------------------------------------------------------------------------------

QString AppUtilities::expandPath(const QString& text) const {
    QString out = resolveLeadingPlaceholder(text, placeholders());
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
        out = out.left(at) + programFolder + path + out.mid(end);
        at += programFolder.size() + path.size();
    }
    return out;
}

QString AppUtilities::collapsePath(const QString& text) const {
    if (programFolder.isEmpty()) return text;
    QString out = text;
    qsizetype at = 0;
    while ((at = out.indexOf(programFolder, at, Qt::CaseInsensitive)) >= 0) {
        out.replace(at, programFolder.size(), kAppDirPlaceholder);
        at += kAppDirPlaceholder.size();
    }
    return out;
}

QString AppUtilities::progressConnectionString() const {
    return ConnectionSecret::addPassword(progressDatabase, m_progressPassword);
}

// ---- text routines ----------------------------------------------------------------------------

QString AppUtilities::splitFirst(QString& text, const QString& separator) {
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

int AppUtilities::splitFirstInt(QString& text, const QString& separator, int defaultValue) {
    bool ok = false;
    const int value = splitFirst(text, separator).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

QString AppUtilities::joinValues(const QVariantList& values, const QString& separator,
                                  bool skipEmpty) {
    QString out;
    for (int i = 0; i < values.size(); ++i) {
        if (skipEmpty ? !out.isEmpty() : i > 0) out += separator;
        out += valueText(values[i]);
    }
    return out;
}

QString AppUtilities::locationText(ProgressLocation location) {
    switch (location) {
        case ProgressLocation::Server:
            return QStringLiteral("SERVER");
        case ProgressLocation::Web:
            return QStringLiteral("WEB");
        case ProgressLocation::Home:
            break;
    }
    return QStringLiteral("HOME");
}

ProgressLocation AppUtilities::parseLocation(const QString& text) {
    const QString upper = text.trimmed().toUpper();
    if (upper == QLatin1String("SERVER")) return ProgressLocation::Server;
    if (upper == QLatin1String("WEB")) return ProgressLocation::Web;
    return ProgressLocation::Home;
}

// ---- services ---------------------------------------------------------------------------------

void AppUtilities::setMessagePresenter(MessagePresenter presenter) {
    messagePresenter() = std::move(presenter);
}

void AppUtilities::showError(const QString& text) const {
    const QString caption = QStringLiteral("Error");
    if (messagePresenter()) return messagePresenter()(MessageKind::Error, caption, text);
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
}

void AppUtilities::showWarning(const QString& text) const {
    if (messagePresenter()) return messagePresenter()(MessageKind::Warning, productName, text);
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(productName), qUtf8Printable(text));
}

}  // namespace varnolt
