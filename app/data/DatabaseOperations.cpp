#include "data/DatabaseOperations.h"

#include <QFileInfo>

#include "data/Passwords.h"
#include "data/import/PlainFileName.h"
#include "config/AppUtilities.h"

namespace varnolt {

DatabaseOperations* appOperations = nullptr;

namespace {

using Q = QVariantList;

// Texts are bound as they are; a null QString would bind as NULL, so it becomes an empty text.
QVariant txt(const QString& text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

template <class T, class F>
QueryResult<T> mapRows(const SqlRows& rows, F make) {
    QueryResult<T> out;
    out.ok = rows.ok;
    if (!rows.ok) return out;
    out.rows.reserve(rows.count());
    for (int i = 0; i < rows.count(); ++i) out.rows.append(make(rows, i));
    return out;
}

QueryResult<int> idRows(const SqlRows& rows) {
    return mapRows<int>(rows, [](const SqlRows& r, int i) { return r.integer(i, 0); });
}

QueryResult<QString> textRows(const SqlRows& rows) {
    return mapRows<QString>(rows, [](const SqlRows& r, int i) { return r.text(i, 0); });
}

// id, band, name, overall, definition
ScoredItemRow scoredItem(const SqlRows& r, int i) {
    ScoredItemRow row;
    row.itemId = r.integer(i, 0);
    row.band = r.integer(i, 1, 0);
    row.name = r.text(i, 2);
    row.overall = r.integer(i, 3, -1);
    row.definition = r.text(i, 4);
    return row;
}

ScoredLessonRow scoredLesson(const SqlRows& r, int i) {
    ScoredLessonRow row;
    row.id = r.integer(i, 0);
    row.band = r.integer(i, 1, 0);
    row.name = r.text(i, 2);
    row.overall = r.integer(i, 3, -1);
    row.definition = r.text(i, 4);
    row.lessonType = r.integer(i, 5, 0);
    return row;
}

ScoreAveragesRow scoreAverages(const SqlRows& r, int i) {
    ScoreAveragesRow row;
    row.level = r.integer(i, 0);
    row.count = r.integer(i, 1, 0);
    row.overall = r.integer(i, 2, 0);
    row.pron = r.integer(i, 3, 0);
    row.pitch = r.integer(i, 4, 0);
    row.timing = r.integer(i, 5, 0);
    row.loudness = r.integer(i, 6, 0);
    return row;
}

QVariantList scoreValues(const Scores& s) {
    return {s.overall, s.pron, s.pitch, s.timing, s.loudness};
}

QString homePassword() {
    return appUtilities ? appUtilities->homePassword : QStringLiteral("VARNHOME");
}

QString slashes(QString path) {
    path.replace('\\', '/');
    return path;
}

const char* const kUserColumns =
    "USR_ID, USR_NAME, USR_LOGON, USR_PASSWORD, USR_EMAIL, USR_MALE, USR_ACC_ID, USR_NAT_ID, "
    "USR_GRP_ID";
const char* const kUserLevelColumns =
    ", USR_LEVEL, USR_LASTLOGIN, USR_STARTDATE, USR_LEVEL1_COUNT, USR_LEVEL1_TIME, "
    "USR_LEVEL2_COUNT, USR_LEVEL2_TIME, USR_LEVEL3_COUNT, USR_LEVEL3_TIME, USR_LEVEL4_COUNT, "
    "USR_LEVEL4_TIME, USR_LEVEL5_COUNT, USR_LEVEL5_TIME";

}  // namespace

DatabaseOperations::DatabaseOperations(Database& database) : m_db(database) {
    if (!appOperations) appOperations = this;
}

DatabaseOperations::~DatabaseOperations() {
    if (appOperations == this) appOperations = nullptr;
}

ProgressLocation DatabaseOperations::location() const {
    if (m_locationSet) return m_location;
    if (appUtilities) return appUtilities->progressLocation;
    return m_db.dialect() == SqlDialect::Postgres ? ProgressLocation::Server
                                                 : ProgressLocation::Home;
}

// ---- content reads ------------------------------------------------------------------------------

Theme DatabaseOperations::loadTheme(int themeId) {
    const SqlRows r = m_db.query(
        "SELECT THM_ID, THM_ACC_ID, THM_NAME, THM_LEVEL, THM_DESCRIPTION FROM THEMES WHERE "
        "(THM_ID = ?)",
        {themeId});
    Theme theme;
    if (!r.ok || r.isEmpty()) return theme;
    theme.id = r.integer(0, 0);
    theme.accentId = r.integer(0, 1);
    theme.name = r.text(0, 2);
    theme.level = r.integer(0, 3, 0);
    theme.description = r.text(0, 4);
    return theme;
}

QueryResult<int> DatabaseOperations::listThemeIds() {
    return idRows(m_db.query("SELECT THM_ID FROM THEMES ORDER BY THM_ID"));
}

QueryResult<CatalogueThemeRow> DatabaseOperations::listThemesForCatalogue() {
    const bool withUnit = m_db.features().themeUnitColumn;
    const SqlRows r = m_db.query(withUnit ? "SELECT THM_ID, THM_ACC_ID, THM_LEVEL, THM_NAME, "
                                           "THM_UNIT_ID FROM THEMES ORDER BY THM_ID"
                                         : "SELECT THM_ID, THM_ACC_ID, THM_LEVEL, THM_NAME FROM "
                                           "THEMES ORDER BY THM_ID");
    return mapRows<CatalogueThemeRow>(r, [withUnit](const SqlRows& q, int i) {
        CatalogueThemeRow row;
        row.id = q.integer(i, 0);
        row.accentId = q.integer(i, 1);
        row.level = q.integer(i, 2, 0);
        row.name = q.text(i, 3);
        row.unitId = withUnit ? q.integer(i, 4) : -1;
        return row;
    });
}

int DatabaseOperations::countThemes() {
    return m_db.query("SELECT COUNT(*) FROM THEMES").firstInt(-1);
}

QString DatabaseOperations::recordingPath(const QString& fileName) const {
    if (primarySpeaker.id < 0 || fileName.isEmpty()) return fileName;
    // The name comes from a content pack: a stored name that is not one plain file name gives
    // no path, so that it cannot lead outside the speaker's folder.
    if (!isPlainFileName(fileName)) return QString();
    const auto folder = [](const Speaker& speaker) {
        const QString dir =
            appUtilities ? appUtilities->expandPath(speaker.fileDir) : speaker.fileDir;
        QString out = slashes(dir);
        if (!out.isEmpty() && !out.endsWith('/')) out += '/';
        return out;
    };
    const QString name = slashes(fileName);
    const QString primary = folder(primarySpeaker) + name;
    if (QFileInfo::exists(primary)) return primary;
    return folder(secondarySpeaker) + name;
}

ThemeItem DatabaseOperations::loadThemeItem(int itemId) {
    const SqlRows r = m_db.query(
        "SELECT THI_ID, THI_THM_ID, THI_NAME, THI_TIT_TYPE, THI_MALE, THI_INDEX, THI_FILENAME, "
        "THI_TYPE, THI_DEFINITION, THEMES.THM_ACC_ID FROM THEME_ITEMS LEFT JOIN THEMES ON "
        "THEMES.THM_ID = THEME_ITEMS.THI_THM_ID WHERE THI_ID = ?",
        {itemId});
    ThemeItem item;
    if (!r.ok || r.isEmpty()) return item;
    item.id = r.integer(0, 0);
    item.themeId = r.integer(0, 1);
    item.name = r.text(0, 2);
    item.itemType = r.integer(0, 3, 0);
    item.male = r.integer(0, 4, 0);
    item.index = r.integer(0, 5, 0);
    item.fileName = recordingPath(r.text(0, 6));
    item.kind = r.text(0, 7);
    item.definition = r.text(0, 8);
    item.accentId = r.integer(0, 9, 0);

    const SqlRows words =
        m_db.query("SELECT WRD_ID FROM WORDS WHERE WRD_THI_ID = ? ORDER BY WRD_INDEX", {itemId});
    if (!words.ok) return ThemeItem{};
    for (int i = 0; i < words.count(); ++i) {
        const int id = words.integer(i, 0);
        if (id < 0) continue;
        const Word word = loadWord(id);
        // A tree with a hole would be a partial answer.
        if (word.id < 0) return ThemeItem{};
        item.words.append(word);
    }
    return item;
}

Word DatabaseOperations::loadWord(int wordId) {
    const SqlRows r = m_db.query(
        "SELECT WRD_ID, WRD_THI_ID, WRD_WORD, WRD_INDEX FROM WORDS WHERE WRD_ID = ?", {wordId});
    Word word;
    if (!r.ok || r.isEmpty()) return word;
    const SqlRows ids =
        m_db.query("SELECT SYL_ID FROM SYLLABLES WHERE SYL_WRD_ID = ? ORDER BY SYL_INDEX", {wordId});
    if (!ids.ok) return word;
    Syllables syllables;
    for (int i = 0; i < ids.count(); ++i) {
        const int id = ids.integer(i, 0);
        if (id < 0) continue;
        const Syllable syllable = loadSyllable(id);
        if (syllable.id < 0) return word;
        syllables.append(syllable);
    }
    word.id = r.integer(0, 0);
    word.itemId = r.integer(0, 1);
    word.word = r.text(0, 2);
    word.index = r.integer(0, 3, 0);
    word.syllables = syllables;
    if (!syllables.isEmpty()) {
        word.start = syllables.first().start;
        word.stop = syllables.last().stop;
    }
    return word;
}

Syllable DatabaseOperations::loadSyllable(int syllableId) {
    const SqlRows r = m_db.query(
        "SELECT SYL_ID, SYL_WRD_ID, SYL_NAME, SYL_INDEX, SYL_PITCH, SYL_STRESS FROM SYLLABLES "
        "WHERE SYL_ID = ?",
        {syllableId});
    Syllable syllable;
    if (!r.ok || r.isEmpty()) return syllable;
    const SqlRows ids =
        m_db.query("SELECT SYP_ID FROM SYLLABLE_PHONEMES WHERE SYP_SYL_ID = ? ORDER BY SYP_INDEX",
                 {syllableId});
    if (!ids.ok) return syllable;
    SyllablePhonemes phonemes;
    for (int i = 0; i < ids.count(); ++i) {
        const int id = ids.integer(i, 0);
        if (id < 0) continue;
        const SyllablePhoneme phoneme = loadSyllablePhoneme(id);
        if (phoneme.id < 0) return syllable;
        phonemes.append(phoneme);
    }
    syllable.id = r.integer(0, 0);
    syllable.wordId = r.integer(0, 1);
    syllable.name = r.text(0, 2);
    syllable.index = r.integer(0, 3, 0);
    syllable.pitch = r.integer(0, 4, 0);
    syllable.stress = r.integer(0, 5, 0);
    syllable.phonemes = phonemes;
    if (!phonemes.isEmpty()) {
        syllable.start = phonemes.first().start;
        syllable.stop = phonemes.last().stop;
    }
    return syllable;
}

SyllablePhoneme DatabaseOperations::loadSyllablePhoneme(int id) {
    const SqlRows r = m_db.query(
        "SELECT SYP_ID, SYP_SYL_ID, SYP_PHN_VALUE, SYP_DISPLAY, SYP_START, SYP_STOP, SYP_INDEX "
        "FROM SYLLABLE_PHONEMES WHERE SYP_ID = ?",
        {id});
    SyllablePhoneme phoneme;
    if (!r.ok || r.isEmpty()) return phoneme;
    phoneme.id = r.integer(0, 0);
    phoneme.syllableId = r.integer(0, 1);
    phoneme.phonemeValue = r.integer(0, 2, 0);
    phoneme.display = r.integer(0, 3, 0);
    phoneme.start = r.integer(0, 4, 0);
    phoneme.stop = r.integer(0, 5, 0);
    phoneme.index = r.integer(0, 6, 0);
    return phoneme;
}

QString DatabaseOperations::getItemDefinition(int itemId) {
    return m_db.query("SELECT THI_DEFINITION FROM THEME_ITEMS WHERE THI_ID = ?", {itemId}).text(0, 0);
}

QueryResult<ScoredItemRow> DatabaseOperations::themeItemsWithScores(int themeId, int itemType, int male,
                                                                int userId, const QString& order) {
    // The user's score joins in the ON clause, so an item another user scored still shows.
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + m_db.scoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "LEFT OUTER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID AND "
        "UTP.UTP_USER_ID = ? WHERE THEME_ITEMS.THI_THM_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = ? "
        "AND THEME_ITEMS.THI_MALE = ? ORDER BY " +
        order;
    return mapRows<ScoredItemRow>(m_db.query(sql, {userId, themeId, itemType, male}), scoredItem);
}

QueryResult<ScoredItemRow> DatabaseOperations::listThemeItemsWithScores(int themeId, int itemType,
                                                                    int male, int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId,
                                "THEME_ITEMS.THI_NAME, THEME_ITEMS.THI_ID");
}

QueryResult<ScoredItemRow> DatabaseOperations::listThemeItemsWithScoresById(int themeId, int itemType,
                                                                        int male, int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId, "THEME_ITEMS.THI_ID");
}

QueryResult<ScoredItemRow> DatabaseOperations::listVocabularyItems(int themeId, int itemType, int male,
                                                               int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId,
                                "THEME_ITEMS.THI_NAME, THEME_ITEMS.THI_ID");
}

QueryResult<int> DatabaseOperations::listRolePlayItemIds(int themeId, int male) {
    return idRows(
        m_db.query("SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_MALE = ?) AND "
                 "(THI_TIT_TYPE = 3) ORDER BY THI_ID",
                 {themeId, male}));
}

QueryResult<ScoredItemRow> DatabaseOperations::searchDictionary(const QString& text,
                                                            Database::LikeMode mode, int male,
                                                            int accentId, int userId) {
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + m_db.scoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEMES INNER "
        "JOIN THEME_ITEMS ON THEMES.THM_ID = THEME_ITEMS.THI_THM_ID LEFT JOIN "
        "USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID AND UTP.UTP_USER_ID = ? "
        "WHERE " +
        m_db.likeSql("THEME_ITEMS.THI_NAME") +
        " AND THEME_ITEMS.THI_MALE = ? AND THEME_ITEMS.THI_TIT_TYPE = 2 AND THEMES.THM_ACC_ID = ? "
        "ORDER BY THEME_ITEMS.THI_NAME, THEME_ITEMS.THI_ID";
    return mapRows<ScoredItemRow>(
        m_db.query(sql, {userId, Database::likePattern(text, mode), male, accentId}), scoredItem);
}

QueryResult<ScoredItemRow> DatabaseOperations::listWeakestWords(int userId) {
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + m_db.scoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "INNER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID WHERE "
        "UTP.UTP_USER_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = 2 ORDER BY UTP.UTP_OVERALL, "
        "THEME_ITEMS.THI_ID" +
        m_db.limitSql(5);
    return mapRows<ScoredItemRow>(m_db.query(sql, {userId}), scoredItem);
}

QueryResult<ScoredItemRow> DatabaseOperations::listScoredWords(int userId) {
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + m_db.scoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "INNER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID WHERE "
        "UTP.UTP_USER_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = 2 ORDER BY UTP.UTP_OVERALL, "
        "THEME_ITEMS.THI_ID";
    return mapRows<ScoredItemRow>(m_db.query(sql, {userId}), scoredItem);
}

QueryResult<PhonemeRow> DatabaseOperations::listPhonemes() {
    const SqlRows r = m_db.query(
        "SELECT PHN_ID, PHN_ACC_ID, PHN_VALUE, PHN_NAME, PHN_FILENAME, PHN_MOUTH_IMAGE, PHN_VOWEL "
        "FROM PHONEMES ORDER BY PHN_WEIGHT DESC, PHN_ID");
    return mapRows<PhonemeRow>(r, [](const SqlRows& q, int i) {
        PhonemeRow row;
        row.id = q.integer(i, 0);
        row.accentId = q.integer(i, 1);
        row.value = q.integer(i, 2, 0);
        row.name = q.text(i, 3);
        row.fileName = q.text(i, 4);
        row.mouthImage = q.text(i, 5);
        row.vowel = q.integer(i, 6, 0);
        return row;
    });
}

VowelRange DatabaseOperations::getAccentVowelRange(int accentId, int male) {
    const SqlRows r = m_db.query(
        "SELECT ACV_ACC_ID, MIN(XVAL), MAX(XVAL), MIN(YVAL), MAX(YVAL) FROM ACCENT_VOWELS WHERE "
        "(ACV_MALE = ?) AND (ACV_ACC_ID = ?) GROUP BY ACV_ACC_ID",
        {male, accentId});
    VowelRange range;
    if (!r.ok || r.isEmpty()) return range;
    range.minX = r.integer(0, 1, 0);
    range.maxX = r.integer(0, 2, 0);
    range.minY = r.integer(0, 3, 0);
    range.maxY = r.integer(0, 4, 0);
    return range;
}

QueryResult<AccentVowelRow> DatabaseOperations::listAccentVowels(int accentId, int male) {
    const SqlRows r = m_db.query(
        "SELECT ACV_PHN_VALUE, YVAL, XVAL FROM ACCENT_VOWELS WHERE (ACV_ACC_ID = ?) AND "
        "(ACV_MALE = ?) ORDER BY ACV_PHN_VALUE",
        {accentId, male});
    return mapRows<AccentVowelRow>(r, [](const SqlRows& q, int i) {
        return AccentVowelRow{q.integer(i, 0, 0), q.integer(i, 1, 0), q.integer(i, 2, 0)};
    });
}

Speaker DatabaseOperations::loadSpeaker(int accentId, int male) {
    const SqlRows r = m_db.query(
        "SELECT SPK_ID, SPK_NAME, SPK_ACC_ID, SPK_MALE, SPK_FILE_DIR FROM SPEAKERS WHERE "
        "(SPK_ACC_ID = ?) AND (SPK_MALE = ?) ORDER BY SPK_ID",
        {accentId, male});
    Speaker speaker;
    if (!r.ok || r.isEmpty()) return speaker;
    speaker.id = r.integer(0, 0);
    speaker.name = r.text(0, 1);
    speaker.accentId = r.integer(0, 2);
    speaker.male = r.integer(0, 3, 0);
    speaker.fileDir = r.text(0, 4);
    return speaker;
}

QueryResult<QString> DatabaseOperations::listAccentNamesWithThemes() {
    return textRows(m_db.query(
        "SELECT DISTINCT ACCENTS.ACC_NAME FROM ACCENTS INNER JOIN THEMES ON ACCENTS.ACC_ID = "
        "THEMES.THM_ACC_ID ORDER BY ACCENTS.ACC_NAME"));
}

QString DatabaseOperations::getAccentName(int accentId) {
    return m_db.query("SELECT ACC_NAME FROM ACCENTS WHERE (ACC_ID = ?)", {accentId}).text(0, 0);
}

int DatabaseOperations::findAccentId(const QString& name) {
    return m_db.query("SELECT ACC_ID FROM ACCENTS WHERE ACC_NAME = ?", {txt(name)}).firstInt(-1);
}

QString DatabaseOperations::getNationalityName(int nationalityId) {
    return m_db.query("SELECT NAT_LANGUAGE FROM NATIONALITY WHERE NAT_ID = ?", {nationalityId})
        .text(0, 0);
}

int DatabaseOperations::findNationalityId(const QString& name) {
    return m_db.query("SELECT NAT_ID FROM NATIONALITY WHERE NAT_LANGUAGE = ?", {txt(name)})
        .firstInt(-1);
}

QueryResult<QString> DatabaseOperations::listNationalities() {
    return textRows(m_db.query("SELECT NAT_LANGUAGE FROM NATIONALITY ORDER BY NAT_LANGUAGE"));
}

QString DatabaseOperations::levelName(int level) const {
    switch (level) {
        case 1:
            return appUtilities ? appUtilities->txtBeginner : QStringLiteral("Beginner");
        case 2:
            return appUtilities ? appUtilities->txtIntermediate : QStringLiteral("Intermediate");
        case 3:
            return appUtilities ? appUtilities->txtAdvanced : QStringLiteral("Advanced");
        default:
            return {};
    }
}

QueryResult<UnitRow> DatabaseOperations::listUnits() {
    const SqlRows r = m_db.query(
        "SELECT UNIT_ID, UNIT_LEVEL, UNIT_ACC_ID, UNIT_NAME FROM UNITS ORDER BY UNIT_LEVEL, "
        "UNIT_ID");
    return mapRows<UnitRow>(r, [](const SqlRows& q, int i) {
        return UnitRow{q.integer(i, 0), q.integer(i, 1, 0), q.integer(i, 2), q.text(i, 3)};
    });
}

// ---- sound lessons
// --------------------------------------------------------------------------------

SoundLesson DatabaseOperations::loadSoundLesson(int lessonId) {
    const SqlRows r = m_db.query(
        "SELECT SOL_ID, SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1, SOL_THI_ID2, "
        "SOL_PHNM_1, SOL_PHNM_2 FROM SOUND_LESSONS WHERE (SOL_ID = ?)",
        {lessonId});
    SoundLesson lesson;
    if (!r.ok || r.isEmpty()) return lesson;
    lesson.id = r.integer(0, 0);
    lesson.name = r.text(0, 1);
    lesson.lessonType = r.integer(0, 2, 0);
    lesson.accentId = r.integer(0, 3);
    lesson.male = r.integer(0, 4, 0);
    lesson.itemId1 = r.integer(0, 5);
    lesson.itemId2 = r.integer(0, 6);
    lesson.phoneme1 = r.integer(0, 7, 0);
    lesson.phoneme2 = r.integer(0, 8, 0);
    return lesson;
}

QueryResult<ScoredLessonRow> DatabaseOperations::listMinimalPairLessons(int accentId, int male,
                                                                    int userId, int phoneme) {
    // The user's score (saved under the phoneme the list was opened for) joins in the ON
    // clause, so a lesson another user has scored still shows.
    const QString sql =
        "SELECT DISTINCT SOUND_LESSONS.SOL_ID, " + m_db.scoreBandSql("USP.USP_OVERALL") +
        ", SOUND_LESSONS.SOL_NAME, USP.USP_OVERALL, '', SOUND_LESSONS.SOL_SLT_ID FROM "
        "SOUND_LESSONS LEFT JOIN USER_SL_PROGRESS USP ON SOUND_LESSONS.SOL_ID = USP.USP_SOL_ID "
        "AND USP.USP_USR_ID = ? AND USP.USP_PHNM_VAL = ? WHERE SOUND_LESSONS.SOL_SLT_ID = 1 AND "
        "SOUND_LESSONS.SOL_ACC_ID = ? AND SOUND_LESSONS.SOL_MALE = ? AND "
        "(SOUND_LESSONS.SOL_PHNM_1 = ? OR SOUND_LESSONS.SOL_PHNM_2 = ?) ORDER BY "
        "SOUND_LESSONS.SOL_NAME, SOUND_LESSONS.SOL_ID";
    return mapRows<ScoredLessonRow>(
        m_db.query(sql, {userId, phoneme, accentId, male, phoneme, phoneme}), scoredLesson);
}

QueryResult<ScoredLessonRow> DatabaseOperations::listWordLessons(int accentId, int male, int userId,
                                                             int phoneme) {
    // One row per lesson, however often the phoneme occurs in its word.
    const QString sql =
        "SELECT SOUND_LESSONS.SOL_THI_ID1, " + m_db.scoreBandSql("USP.USP_OVERALL") +
        ", SOUND_LESSONS.SOL_NAME, USP.USP_OVERALL, THEME_ITEMS.THI_DEFINITION, "
        "SOUND_LESSONS.SOL_SLT_ID FROM SOUND_LESSONS INNER JOIN THEME_ITEMS ON "
        "SOUND_LESSONS.SOL_THI_ID1 = THEME_ITEMS.THI_ID LEFT JOIN USER_SL_PROGRESS USP ON "
        "SOUND_LESSONS.SOL_ID = USP.USP_SOL_ID AND USP.USP_USR_ID = ? AND USP.USP_PHNM_VAL = ? "
        "WHERE SOUND_LESSONS.SOL_SLT_ID = 2 AND SOUND_LESSONS.SOL_ACC_ID = ? AND "
        "SOUND_LESSONS.SOL_MALE = ? AND EXISTS (SELECT 1 FROM WORDS INNER JOIN SYLLABLES ON "
        "WORDS.WRD_ID = SYLLABLES.SYL_WRD_ID INNER JOIN SYLLABLE_PHONEMES ON SYLLABLES.SYL_ID = "
        "SYLLABLE_PHONEMES.SYP_SYL_ID WHERE WORDS.WRD_THI_ID = THEME_ITEMS.THI_ID AND "
        "SYLLABLE_PHONEMES.SYP_PHN_VALUE = ?) ORDER BY SOUND_LESSONS.SOL_NAME, "
        "SOUND_LESSONS.SOL_ID";
    return mapRows<ScoredLessonRow>(m_db.query(sql, {userId, phoneme, accentId, male, phoneme}),
                                     scoredLesson);
}

int DatabaseOperations::findWordLessonForItem(int accentId, int male, int itemId) {
    return m_db
        .query(
            "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_SLT_ID = 2) AND (SOL_ACC_ID = ?) AND "
            "(SOL_MALE = ?) AND (SOL_THI_ID1 = ?) ORDER BY SOL_ID",
            {accentId, male, itemId})
        .firstInt(-1);
}

int DatabaseOperations::findMinimalPairLesson(int accentId, int male, int itemId1, int itemId2) {
    return m_db
        .query(
            "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_SLT_ID = 1) AND (SOL_ACC_ID = ?) AND "
            "(SOL_MALE = ?) AND (SOL_THI_ID1 = ?) AND (SOL_THI_ID2 = ?) ORDER BY SOL_ID",
            {accentId, male, itemId1, itemId2})
        .firstInt(-1);
}

SoundLesson DatabaseOperations::loadSoundLessonByName(const QString& name, int lessonType,
                                                        int accentId, int male) {
    const int id = m_db.query(
                         "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_NAME = ?) AND "
                         "(SOL_SLT_ID = ?) AND (SOL_ACC_ID = ?) AND (SOL_MALE = ?) ORDER BY "
                         "SOL_ID",
                         {txt(name), lessonType, accentId, male})
                       .firstInt(-1);
    return id < 0 ? SoundLesson{} : loadSoundLesson(id);
}

int DatabaseOperations::addMinimalPairLesson(const QString& name, int accentId, int male,
                                              int itemId1, int itemId2, int phoneme1,
                                              int phoneme2) {
    return int(m_db.insertReturningId(
        "INSERT INTO SOUND_LESSONS (SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1, "
        "SOL_THI_ID2, SOL_PHNM_1, SOL_PHNM_2) VALUES (?, 1, ?, ?, ?, ?, ?, ?)",
        {txt(name), accentId, male, itemId1, itemId2, phoneme1, phoneme2}, "SOL_ID"));
}

int DatabaseOperations::addWordLesson(const QString& name, int accentId, int male, int itemId) {
    return int(m_db.insertReturningId(
        "INSERT INTO SOUND_LESSONS (SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1) "
        "VALUES (?, 2, ?, ?, ?)",
        {txt(name), accentId, male, itemId}, "SOL_ID"));
}

// ---- users, classes and log-ins ---------------------------------------------------------------

User DatabaseOperations::loadUser(int userId) {
    const bool levels = m_db.features().userLevelColumn;
    QString sql = QStringLiteral("SELECT ") + kUserColumns;
    if (levels) sql += kUserLevelColumns;
    sql += QStringLiteral(" FROM USERS WHERE (USR_ID = ?)");
    const SqlRows r = m_db.query(sql, {userId});
    User user;
    if (!r.ok || r.isEmpty()) return user;
    user.id = r.integer(0, 0);
    user.name = r.text(0, 1);
    user.logon = r.text(0, 2);
    user.password = r.text(0, 3);
    user.email = r.text(0, 4);
    user.male = r.integer(0, 5, 0);
    user.accentId = r.integer(0, 6);
    user.nationalityId = r.integer(0, 7);
    user.groupId = r.integer(0, 8, 0);
    if (levels) {
        user.level = r.integer(0, 9, 0);
        user.lastLogin = r.dateTime(0, 10);
        user.startDate = r.dateTime(0, 11);
        for (int level = 0; level < 5; ++level) {
            user.levels[level].count = r.integer(0, 12 + 2 * level, 0);
            user.levels[level].time = r.integer(0, 13 + 2 * level, 0);
        }
    }
    return user;
}

User DatabaseOperations::loadUserByLogon(const QString& logon) {
    if (location() == ProgressLocation::Web) {
        if (!server.getServerUser) return User{};
        return server.getServerUser(appUtilities ? appUtilities->group : 0, logon);
    }
    const int id =
        m_db.query("SELECT USR_ID FROM USERS WHERE USR_LOGON = ?", {txt(logon)}).firstInt(-1);
    return id < 0 ? User{} : loadUser(id);
}

QueryResult<QString> DatabaseOperations::listLogons() {
    return textRows(m_db.query("SELECT USR_LOGON FROM USERS ORDER BY USR_LOGON"));
}

int DatabaseOperations::countUsers() {
    return m_db.query("SELECT COUNT(USR_ID) FROM USERS").firstInt(-1);
}

QueryResult<UserListRow> DatabaseOperations::listUsersWithAccentAndLanguage() {
    const SqlRows r = m_db.query(
        "SELECT USERS.USR_ID, USERS.USR_NAME, USERS.USR_LOGON, ACCENTS.ACC_NAME, "
        "NATIONALITY.NAT_LANGUAGE FROM ACCENTS INNER JOIN USERS ON ACCENTS.ACC_ID = "
        "USERS.USR_ACC_ID INNER JOIN NATIONALITY ON USERS.USR_NAT_ID = NATIONALITY.NAT_ID ORDER "
        "BY USERS.USR_NAME, USERS.USR_ID");
    return mapRows<UserListRow>(r, [](const SqlRows& q, int i) {
        return UserListRow{q.integer(i, 0), q.text(i, 1), q.text(i, 2), q.text(i, 3), q.text(i, 4)};
    });
}

// The value to store for the user's password: the stored one when the user's Password still
// equals it (or, for a home user, when it already holds the placeholder), else a new hash.
bool DatabaseOperations::storedPassword(const User& user, QString* stored) {
    const bool home = location() == ProgressLocation::Home;
    const QString plain = home ? homePassword() : user.password;
    if (user.id >= 0) {
        const SqlRows r = m_db.query("SELECT USR_PASSWORD FROM USERS WHERE USR_ID = ?", {user.id});
        if (!r.ok) return false;
        if (!r.isEmpty()) {
            const QString current = r.text(0, 0);
            if (!home && !current.isEmpty() && user.password == current) {
                *stored = current;
                return true;
            }
            if (home && Passwords::verify(current, plain) == Passwords::Verdict::Accepted) {
                *stored = current;
                return true;
            }
        }
    }
    *stored = Passwords::hash(plain);
    return !stored->isEmpty();
}

namespace {

const QStringList kSavedUserColumns = {"USR_NAME", "USR_LOGON",  "USR_PASSWORD", "USR_EMAIL",
                                       "USR_MALE", "USR_ACC_ID", "USR_NAT_ID"};

QVariantList savedUserValues(const User& user, const QString& storedPassword) {
    return {txt(user.name), txt(user.logon), storedPassword, txt(user.email),
            user.male,      user.accentId,   user.nationalityId};
}

}  // namespace

bool DatabaseOperations::saveUser(int mode, User& user, bool withKey) {
    if (mode == 2) {
        return m_db.runInTransaction([&] {
            int rows = 0;
            return m_db.command("DELETE FROM USER_CLASSES WHERE UCL_USR_ID = ?", {user.id}) &&
                   m_db.command("DELETE FROM USERS WHERE (USR_ID = ?)", {user.id}, &rows) && rows > 0;
        });
    }
    QString password;
    if (mode == 0) {
        User fresh;
        fresh.password = user.password;
        if (!storedPassword(fresh, &password)) return false;
        if (withKey) {
            if (!m_db.command(
                    "INSERT INTO USERS (USR_ID, USR_NAME, USR_LOGON, USR_PASSWORD, "
                    "USR_EMAIL, USR_MALE, USR_ACC_ID, USR_NAT_ID) VALUES (?, ?, ?, ?, ?, ?, "
                    "?, ?)",
                    {user.id, txt(user.name), txt(user.logon), password, txt(user.email), user.male,
                     user.accentId, user.nationalityId}))
                return false;
        } else {
            // A new learner always gets a fresh key, whatever id the record carried.
            int id = -1;
            if (!m_db.insertOrUpdate("USERS", "USR_ID", kSavedUserColumns,
                                     savedUserValues(user, password), id))
                return false;
            user.id = id;
        }
    } else if (mode == 1) {
        if (user.id < 0 || !storedPassword(user, &password)) return false;
        int id = user.id;
        if (!m_db.insertOrUpdate("USERS", "USR_ID", kSavedUserColumns,
                                 savedUserValues(user, password), id))
            return false;
    } else {
        return false;
    }
    user.password = password;
    return true;
}

bool DatabaseOperations::saveUserKeyed(int mode, User& user) {
    const User asGiven = user;
    if (!saveUser(mode, user, true)) return false;
    if (mode == 1 && server.updateServerUser)
        server.updateServerUser(asGiven, getNationalityName(user.nationalityId),
                                getAccentName(user.accentId));
    return true;
}

bool DatabaseOperations::saveUserLocal(int mode, User& user) {
    const User asGiven = user;
    if (!saveUser(mode, user, false)) return false;
    if (mode == 1 && server.updateServerUser)
        server.updateServerUser(asGiven, getNationalityName(user.nationalityId),
                                getAccentName(user.accentId));
    if (mode == 2 && server.deleteServerUser) server.deleteServerUser(user.id);
    return true;
}

bool DatabaseOperations::saveUserServer(int mode, User& user, int classId) {
    User asGiven = user;
    const User before = user;
    const bool isNew = user.id < 0;
    const bool ok = m_db.runInTransaction([&] {
        if (!saveUser(mode, user, false)) return false;
        if (mode == 2) return true;
        return classId >= 0 ? setUserClass(user.id, classId) : removeUserFromClasses(user.id);
    });
    if (!ok) {
        user = before;
        return false;
    }
    asGiven.id = user.id;
    if (mode == 1 && server.updateServerUser)
        server.updateServerUser(asGiven, getNationalityName(user.nationalityId),
                                getAccentName(user.accentId));
    if (mode == 0 && isNew && server.createServerUser)
        server.createServerUser(asGiven, getNationalityName(user.nationalityId),
                                getAccentName(user.accentId));
    return true;
}

bool DatabaseOperations::checkUserPassword(User& user, const QString& typed) {
    if (user.id < 0) return false;
    const Passwords::Verdict verdict = Passwords::verify(user.password, typed);
    if (verdict == Passwords::Verdict::Refused) return false;
    if (verdict == Passwords::Verdict::AcceptedNeedsRehash) {
        // Replace the plain or weaker value, unless someone changed it meanwhile.
        const QString hash = Passwords::hash(typed);
        int rows = 0;
        if (!hash.isEmpty() &&
            m_db.command("UPDATE USERS SET USR_PASSWORD = ? WHERE USR_ID = ? AND USR_PASSWORD = ?",
                       {hash, user.id, user.password}, &rows) &&
            rows == 1)
            user.password = hash;
    }
    return true;
}

bool DatabaseOperations::removeUserFromClasses(int userId) {
    return m_db.command("DELETE FROM USER_CLASSES WHERE UCL_USR_ID = ?", {userId});
}

QueryResult<QString> DatabaseOperations::listClassNames(int groupId) {
    if (groupId == -1) return textRows(m_db.query("SELECT CLS_NAME FROM CLASSES ORDER BY CLS_NAME"));
    return textRows(m_db.query(
        "SELECT CLS_NAME FROM CLASSES WHERE (CLS_GRP_ID = ?) ORDER BY CLS_NAME", {groupId}));
}

QString DatabaseOperations::getUserClassName(int userId, int groupId) {
    return m_db
        .query(
            "SELECT CLASSES.CLS_NAME FROM USER_CLASSES INNER JOIN CLASSES ON "
            "USER_CLASSES.UCL_CLS_ID = CLASSES.CLS_ID WHERE USER_CLASSES.UCL_USR_ID = ? AND "
            "CLASSES.CLS_GRP_ID = ?",
            {userId, groupId})
        .text(0, 0);
}

LearnerClass DatabaseOperations::findClassByName(int groupId, const QString& name) {
    const SqlRows r =
        groupId == -1
            ? m_db.query(
                  "SELECT CLS_ID, CLS_GRP_ID, CLS_NAME FROM CLASSES WHERE (CLS_NAME = ?) "
                  "ORDER BY CLS_ID",
                  {txt(name)})
            : m_db.query(
                  "SELECT CLS_ID, CLS_GRP_ID, CLS_NAME FROM CLASSES WHERE (CLS_GRP_ID = ?) "
                  "AND (CLS_NAME = ?) ORDER BY CLS_ID",
                  {groupId, txt(name)});
    LearnerClass rec;
    if (!r.ok || r.isEmpty()) return rec;
    rec.id = r.integer(0, 0);
    rec.groupId = r.integer(0, 1, 0);
    rec.name = r.text(0, 2);
    return rec;
}

bool DatabaseOperations::setUserClass(int userId, int classId) {
    return m_db.upsert("USER_CLASSES", {"UCL_USR_ID"}, {userId}, {"UCL_CLS_ID"}, {classId});
}

bool DatabaseOperations::recordLogin(int userId) {
    return m_db.command(
        "INSERT INTO USER_LOGINS (USL_USR_ID, USL_LOGIN_DTTM) VALUES (?, " + m_db.nowSql() + ")",
        {userId});
}

bool DatabaseOperations::recordLogout(int userId) {
    return m_db.command("UPDATE USER_LOGINS SET USL_LOGOUT_DTTM = " + m_db.nowSql() +
                          " WHERE (USL_USR_ID = ?) AND (USL_ID = (SELECT MAX(USL_ID) FROM "
                          "USER_LOGINS WHERE USL_USR_ID = ?))",
                      {userId, userId});
}

// ---- score writes
// -----------------------------------------------------------------------------------

bool DatabaseOperations::saveThemeItemScore(int userId, int themeId, int itemId, int itemType,
                                             const QString& themeName, const QString& itemName,
                                             const Scores& scores) {
    return m_db.upsert("USER_THEME_PROGRESS", {"UTP_USER_ID", "UTP_THI_ID"}, {userId, itemId},
                     {"UTP_THM_ID", "UTP_THI_THM_NAME", "UTP_THI_NAME", "UTP_THI_TIT_TYPE",
                      "UTP_OVERALL", "UTP_PRON", "UTP_PITCH", "UTP_TIMING", "UTP_LOUDNESS"},
                     Q{themeId, txt(themeName), txt(itemName), itemType} + scoreValues(scores));
}

bool DatabaseOperations::saveSoundLessonScore(int userId, int lessonId, int lessonType,
                                               const QString& lessonName, const Scores& scores,
                                               int phoneme) {
    // The phoneme is a number in the row and in the key.
    return m_db.upsert(
        "USER_SL_PROGRESS", {"USP_USR_ID", "USP_SOL_ID", "USP_SOL_SLT_ID", "USP_PHNM_VAL"},
        {userId, lessonId, lessonType, phoneme},
        {"USP_SOL_NAME", "USP_OVERALL", "USP_PRON", "USP_PITCH", "USP_TIMING", "USP_LOUDNESS"},
        Q{txt(lessonName)} + scoreValues(scores));
}

bool DatabaseOperations::saveAssessmentItemScore(int userId, int assessmentId, int itemIndex,
                                                  const QString& assessmentName,
                                                  const Scores& scores) {
    // A shared server may hold one assessment under several ids; all scores go to the first.
    int id = assessmentId;
    if (m_db.dialect() == SqlDialect::Postgres) {
        const int canonical = canonicalAssessmentId(assessmentId);
        if (canonical >= 0) id = canonical;
    }
    return m_db.upsert(
        "USER_ASSESSMENT_PROGRESS", {"UAP_USR_ID", "UAP_ASS_ID", "UAP_ASI_INDEX"},
        {userId, id, itemIndex},
        {"UAP_ASS_NAME", "UAP_OVERALL", "UAP_PRON", "UAP_PITCH", "UAP_TIMING", "UAP_LOUDNESS"},
        Q{txt(assessmentName)} + scoreValues(scores));
}

bool DatabaseOperations::savePhonemeScore(int userId, int phoneme, int isVowel, int pron) {
    return m_db.command(
        "INSERT INTO USER_PHONEME_SCORE (UPS_USR_ID, UPS_PHONEME, UPS_VOWEL, UPS_PRON) VALUES (?, "
        "?, ?, ?)",
        {userId, phoneme, isVowel, pron});
}

bool DatabaseOperations::deleteAllProgress() {
    return m_db.runInTransaction([&] {
        return m_db.command("DELETE FROM USER_ASSESSMENT_PROGRESS") &&
               m_db.command("DELETE FROM USER_PHONEME_SCORE") &&
               m_db.command("DELETE FROM USER_SL_PROGRESS") &&
               m_db.command("DELETE FROM USER_THEME_PROGRESS");
    });
}

// ---- assessments
// ---------------------------------------------------------------------------------------

Assessment DatabaseOperations::loadAssessment(int assessmentId) {
    const SqlRows r = m_db.query(
        "SELECT ASS_ID, ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE FROM ASSESSMENTS WHERE ASS_ID = "
        "?",
        {assessmentId});
    Assessment a;
    if (!r.ok || r.isEmpty()) return a;
    const SqlRows items =
        m_db.query("SELECT ASI_THI_ID FROM ASSESSMENT_ITEMS WHERE ASI_ASS_ID = ? ORDER BY ASI_INDEX",
                 {assessmentId});
    if (!items.ok) return a;
    a.id = r.integer(0, 0);
    a.name = r.text(0, 1);
    a.level = r.integer(0, 2, 0);
    a.accentId = r.integer(0, 3);
    a.male = r.integer(0, 4, 0);
    for (int i = 0; i < items.count(); ++i) {
        const int id = items.integer(i, 0);
        if (id >= 0) a.items.append(id);
    }
    return a;
}

int DatabaseOperations::findAssessment(const QString& name, int accentId, int male) {
    return m_db
        .query(
            "SELECT ASS_ID FROM ASSESSMENTS WHERE ASS_NAME = ? AND ASS_ACC_ID = ? AND "
            "ASS_MALE = ? ORDER BY ASS_ID",
            {txt(name), accentId, male})
        .firstInt(-1);
}

int DatabaseOperations::canonicalAssessmentId(int assessmentId) {
    const Assessment a = loadAssessment(assessmentId);
    if (a.id < 0) return assessmentId;
    const int first = findAssessment(a.name, a.accentId, a.male);
    return first >= 0 ? first : assessmentId;
}

int DatabaseOperations::addAssessment(const QString& name, int level, int accentId, int male) {
    // An assessment of an accent that does not exist could never be shown; refuse it.
    const SqlRows accent = m_db.query("SELECT COUNT(*) FROM ACCENTS WHERE ACC_ID = ?", {accentId});
    if (!accent.ok || accent.firstInt(0) <= 0) return -1;
    return int(m_db.insertReturningId(
        "INSERT INTO ASSESSMENTS (ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE) VALUES (?, ?, ?, ?)",
        {txt(name), level, accentId, male}, "ASS_ID"));
}

bool DatabaseOperations::addAssessmentItem(int assessmentId, int itemId) {
    return m_db.runInTransaction([&] {
        const SqlRows last = m_db.query(
            "SELECT MAX(ASI_INDEX) FROM ASSESSMENT_ITEMS WHERE (ASI_ASS_ID = ?)", {assessmentId});
        if (!last.ok) return false;
        const int position = last.firstInt(0) + 1;
        return m_db.command(
            "INSERT INTO ASSESSMENT_ITEMS (ASI_ASS_ID, ASI_INDEX, ASI_THI_ID) VALUES (?, ?, ?)",
            {assessmentId, position, itemId});
    });
}

int DatabaseOperations::findAssessmentItem(int assessmentId, int itemId) {
    return m_db
        .query(
            "SELECT ASI_ID FROM ASSESSMENT_ITEMS WHERE (ASI_ASS_ID = ?) AND (ASI_THI_ID = ?) "
            "ORDER BY ASI_ID",
            {assessmentId, itemId})
        .firstInt(-1);
}

QueryResult<AssessmentListRow> DatabaseOperations::listAssessmentsForLevel(int level, int accentId,
                                                                       int male) {
    const SqlRows r = m_db.query(
        "SELECT ASS_LEVEL, ASS_ID, ASS_NAME FROM ASSESSMENTS WHERE ASS_LEVEL = ? AND ASS_ACC_ID = "
        "? AND ASS_MALE = ? ORDER BY ASS_NAME, ASS_ID",
        {level, accentId, male});
    return mapRows<AssessmentListRow>(r, [](const SqlRows& q, int i) {
        return AssessmentListRow{q.integer(i, 0, 0), q.integer(i, 1), q.text(i, 2)};
    });
}

// ---- reports
// -------------------------------------------------------------------------------------------

namespace {

CountRow countRow(const SqlRows& q, int i) {
    return CountRow{q.integer(i, 0), q.integer(i, 1), q.integer(i, 2, 0)};
}

AverageRow averageRow(const SqlRows& q, int i) {
    return AverageRow{q.integer(i, 0), q.integer(i, 1), q.integer(i, 2, 0), q.integer(i, 3, 0)};
}

}  // namespace

QueryResult<CountRow> DatabaseOperations::countThemeItemsByTheme(int accentId, int male) {
    return mapRows<CountRow>(
        m_db.query("SELECT THEME_ITEMS.THI_THM_ID, THEME_ITEMS.THI_TIT_TYPE, "
                 "COUNT(THEME_ITEMS.THI_NAME) FROM THEME_ITEMS INNER JOIN THEMES ON "
                 "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE THEMES.THM_ACC_ID = ? AND "
                 "THEME_ITEMS.THI_MALE = ? GROUP BY THEME_ITEMS.THI_THM_ID, "
                 "THEME_ITEMS.THI_TIT_TYPE ORDER BY THEME_ITEMS.THI_THM_ID, "
                 "THEME_ITEMS.THI_TIT_TYPE",
                 {accentId, male}),
        countRow);
}

QueryResult<AverageRow> DatabaseOperations::userThemeAverages(int userId) {
    return mapRows<AverageRow>(
        m_db.query("SELECT UTP_THM_ID, UTP_THI_TIT_TYPE, COUNT(UTP_OVERALL), " +
                     m_db.roundedAvgSql("AVG(UTP_OVERALL)") +
                     " FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ? GROUP BY UTP_THM_ID, "
                     "UTP_THI_TIT_TYPE ORDER BY UTP_THM_ID, UTP_THI_TIT_TYPE",
                 {userId}),
        averageRow);
}

int DatabaseOperations::countLevelItems(int level, int male) {
    return m_db
        .query(
            "SELECT COUNT(THEME_ITEMS.THI_ID) FROM THEME_ITEMS INNER JOIN THEMES ON "
            "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE (THEME_ITEMS.THI_TIT_TYPE = 1 OR "
            "THEME_ITEMS.THI_TIT_TYPE = 2) AND (THEMES.THM_LEVEL = ?) AND "
            "(THEME_ITEMS.THI_MALE = ?) GROUP BY THEMES.THM_LEVEL",
            {level, male})
        .firstInt(-1);
}

QueryResult<ScoreAveragesRow> DatabaseOperations::userLevelAverages(int userId, int level) {
    const QString sql =
        "SELECT THEMES.THM_LEVEL, COUNT(UTP.UTP_OVERALL), " +
        m_db.roundedAvgSql("AVG(UTP.UTP_OVERALL)") + "," + m_db.roundedAvgSql("AVG(UTP.UTP_PRON)") +
        "," + m_db.roundedAvgSql("AVG(UTP.UTP_PITCH)") + "," +
        m_db.roundedAvgSql("AVG(UTP.UTP_TIMING)") + "," + m_db.roundedAvgSql("AVG(UTP.UTP_LOUDNESS)") +
        " FROM USER_THEME_PROGRESS UTP INNER JOIN THEMES ON UTP.UTP_THM_ID = THEMES.THM_ID "
        "WHERE UTP.UTP_USER_ID = ? AND THEMES.THM_LEVEL = ? AND (UTP.UTP_THI_TIT_TYPE = 1 OR "
        "UTP.UTP_THI_TIT_TYPE = 2) GROUP BY THEMES.THM_LEVEL";
    return mapRows<ScoreAveragesRow>(m_db.query(sql, {userId, level}), scoreAverages);
}

QueryResult<NamedCountRow> DatabaseOperations::countAssessmentsByAccent(int accentId, int male) {
    const SqlRows r = m_db.query(
        "SELECT ASSESSMENTS.ASS_ID, ASSESSMENTS.ASS_NAME, COUNT(ASSESSMENT_ITEMS.ASI_ASS_ID) FROM "
        "ASSESSMENTS INNER JOIN ASSESSMENT_ITEMS ON ASSESSMENTS.ASS_ID = "
        "ASSESSMENT_ITEMS.ASI_ASS_ID WHERE ASSESSMENTS.ASS_ACC_ID = ? AND ASSESSMENTS.ASS_MALE = ? "
        "GROUP BY ASSESSMENTS.ASS_ID, ASSESSMENTS.ASS_NAME ORDER BY ASSESSMENTS.ASS_NAME, "
        "ASSESSMENTS.ASS_ID",
        {accentId, male});
    return mapRows<NamedCountRow>(r, [](const SqlRows& q, int i) {
        return NamedCountRow{q.integer(i, 0), q.text(i, 1), q.integer(i, 2, 0)};
    });
}

QueryResult<AverageRow> DatabaseOperations::userAssessmentAverages(int userId) {
    const SqlRows r =
        m_db.query("SELECT UAP_ASS_ID, COUNT(UAP_OVERALL), " + m_db.roundedAvgSql("AVG(UAP_OVERALL)") +
                     " FROM USER_ASSESSMENT_PROGRESS WHERE UAP_USR_ID = ? GROUP BY "
                     "UAP_ASS_ID ORDER BY UAP_ASS_ID",
                 {userId});
    return mapRows<AverageRow>(r, [](const SqlRows& q, int i) {
        return AverageRow{q.integer(i, 0), -1, q.integer(i, 1, 0), q.integer(i, 2, 0)};
    });
}

int DatabaseOperations::countLevelAssessmentItems(int male, int level) {
    return m_db
        .query(
            "SELECT COUNT(ASSESSMENT_ITEMS.ASI_ID) FROM ASSESSMENTS INNER JOIN "
            "ASSESSMENT_ITEMS ON ASSESSMENTS.ASS_ID = ASSESSMENT_ITEMS.ASI_ASS_ID WHERE "
            "(ASSESSMENTS.ASS_MALE = ?) AND (ASSESSMENTS.ASS_LEVEL = ?)",
            {male, level})
        .firstInt(-1);
}

QueryResult<ScoreAveragesRow> DatabaseOperations::userAssessmentLevelAverages(int userId, int level) {
    const QString sql =
        "SELECT ASSESSMENTS.ASS_LEVEL, COUNT(UAP.UAP_OVERALL), " +
        m_db.roundedAvgSql("AVG(UAP.UAP_OVERALL)") + "," + m_db.roundedAvgSql("AVG(UAP.UAP_PRON)") +
        "," + m_db.roundedAvgSql("AVG(UAP.UAP_PITCH)") + "," +
        m_db.roundedAvgSql("AVG(UAP.UAP_TIMING)") + "," + m_db.roundedAvgSql("AVG(UAP.UAP_LOUDNESS)") +
        " FROM USER_ASSESSMENT_PROGRESS UAP INNER JOIN ASSESSMENTS ON UAP.UAP_ASS_ID = "
        "ASSESSMENTS.ASS_ID WHERE UAP.UAP_USR_ID = ? AND ASSESSMENTS.ASS_LEVEL = ? GROUP BY "
        "ASSESSMENTS.ASS_LEVEL ORDER BY ASSESSMENTS.ASS_LEVEL";
    return mapRows<ScoreAveragesRow>(m_db.query(sql, {userId, level}), scoreAverages);
}

QueryResult<AverageRow> DatabaseOperations::userPhonemeAverages(int userId) {
    const SqlRows r =
        m_db.query("SELECT UPS_PHONEME, COUNT(UPS_PRON), " + m_db.roundedAvgSql("AVG(UPS_PRON)") +
                     " FROM USER_PHONEME_SCORE WHERE UPS_USR_ID = ? GROUP BY "
                     "UPS_PHONEME ORDER BY UPS_PHONEME",
                 {userId});
    return mapRows<AverageRow>(r, [](const SqlRows& q, int i) {
        return AverageRow{q.integer(i, 0), -1, q.integer(i, 1, 0), q.integer(i, 2, 0)};
    });
}

QueryResult<WeakPhonemeRow> DatabaseOperations::weakest(int accentId, int userId,
                                                    const QString& vowelCondition) {
    const QString sql =
        "SELECT PHONEMES.PHN_ID, PHONEMES.PHN_VALUE, " +
        m_db.roundedAvgSql("AVG(USER_PHONEME_SCORE.UPS_PRON)") +
        " FROM PHONEMES INNER JOIN USER_PHONEME_SCORE ON PHONEMES.PHN_VALUE = "
        "USER_PHONEME_SCORE.UPS_PHONEME WHERE (PHONEMES.PHN_ACC_ID = ?) " +
        vowelCondition +
        "AND (USER_PHONEME_SCORE.UPS_USR_ID = ?) AND (PHONEMES.PHN_WEIGHT > 20) GROUP BY "
        "PHONEMES.PHN_ID, PHONEMES.PHN_VALUE ORDER BY AVG(USER_PHONEME_SCORE.UPS_PRON), "
        "PHONEMES.PHN_ID";
    return mapRows<WeakPhonemeRow>(
        m_db.query(sql, {accentId, userId}), [](const SqlRows& q, int i) {
            return WeakPhonemeRow{q.integer(i, 0), q.integer(i, 1, 0), q.integer(i, 2, 0)};
        });
}

QueryResult<WeakPhonemeRow> DatabaseOperations::weakestPhonemes(int accentId, int userId) {
    return weakest(accentId, userId, QString());
}

QueryResult<WeakPhonemeRow> DatabaseOperations::weakestVowels(int accentId, int userId) {
    return weakest(accentId, userId, "AND (PHONEMES.PHN_VOWEL = 1) ");
}

QueryResult<WeakPhonemeRow> DatabaseOperations::weakestConsonants(int accentId, int userId) {
    return weakest(accentId, userId, "AND (PHONEMES.PHN_VOWEL = 0) ");
}

QueryResult<CountRow> DatabaseOperations::countLessonsByPhoneme(int accentId, int male) {
    // A minimal pair counts under each phoneme it contrasts; a word lesson under each phoneme
    // of its word. A lesson counts once per phoneme, however often the phoneme occurs.
    const QString sql =
        "SELECT L.PHN, L.SLT, COUNT(DISTINCT L.SOL) FROM ("
        "SELECT SOL_PHNM_1 AS PHN, SOL_SLT_ID AS SLT, SOL_ID AS SOL FROM SOUND_LESSONS WHERE "
        "SOL_SLT_ID = 1 AND SOL_ACC_ID = ? AND SOL_MALE = ? "
        "UNION ALL SELECT SOL_PHNM_2, SOL_SLT_ID, SOL_ID FROM SOUND_LESSONS WHERE SOL_SLT_ID = 1 "
        "AND SOL_ACC_ID = ? AND SOL_MALE = ? "
        "UNION ALL SELECT SYLLABLE_PHONEMES.SYP_PHN_VALUE, SOUND_LESSONS.SOL_SLT_ID, "
        "SOUND_LESSONS.SOL_ID FROM SOUND_LESSONS INNER JOIN WORDS ON WORDS.WRD_THI_ID = "
        "SOUND_LESSONS.SOL_THI_ID1 INNER JOIN SYLLABLES ON WORDS.WRD_ID = SYLLABLES.SYL_WRD_ID "
        "INNER JOIN SYLLABLE_PHONEMES ON SYLLABLES.SYL_ID = SYLLABLE_PHONEMES.SYP_SYL_ID WHERE "
        "SOUND_LESSONS.SOL_SLT_ID <> 1 AND SOUND_LESSONS.SOL_ACC_ID = ? AND "
        "SOUND_LESSONS.SOL_MALE = ?) L WHERE L.PHN IS NOT NULL GROUP BY L.PHN, L.SLT ORDER BY "
        "L.PHN, L.SLT";
    return mapRows<CountRow>(m_db.query(sql, {accentId, male, accentId, male, accentId, male}),
                              countRow);
}

QueryResult<AverageRow> DatabaseOperations::userLessonAverages(int userId) {
    return mapRows<AverageRow>(
        m_db.query("SELECT USP.USP_PHNM_VAL, USP.USP_SOL_SLT_ID, COUNT(USP.USP_OVERALL), " +
                     m_db.roundedAvgSql("AVG(USP.USP_OVERALL)") +
                     " FROM USER_SL_PROGRESS USP WHERE USP.USP_USR_ID = ? GROUP BY "
                     "USP.USP_PHNM_VAL, USP.USP_SOL_SLT_ID ORDER BY USP.USP_PHNM_VAL, "
                     "USP.USP_SOL_SLT_ID",
                 {userId}),
        averageRow);
}

// ---- content writes
// ----------------------------------------------------------------------------------

int DatabaseOperations::findTheme(int accentId, const QString& name, int level) {
    return m_db
        .query(
            "SELECT THM_ID FROM THEMES WHERE (THM_ACC_ID = ?) AND (THM_NAME = ?) AND "
            "(THM_LEVEL = ?)",
            {accentId, txt(name), level})
        .firstInt(-1);
}

namespace {

const QStringList kThemeColumns = {"THM_ACC_ID", "THM_NAME", "THM_LEVEL", "THM_DESCRIPTION"};

QVariantList themeValues(const Theme& theme) {
    return {theme.accentId, txt(theme.name), theme.level, txt(theme.description)};
}

}  // namespace

int DatabaseOperations::addTheme(const Theme& theme) {
    int id = -1;
    return m_db.insertOrUpdate("THEMES", "THM_ID", kThemeColumns, themeValues(theme), id) ? id : -1;
}

bool DatabaseOperations::updateTheme(const Theme& theme) {
    // A theme without a key has no row to update.
    if (theme.id < 0) return false;
    int id = theme.id;
    return m_db.insertOrUpdate("THEMES", "THM_ID", kThemeColumns, themeValues(theme), id);
}

int DatabaseOperations::findThemeItem(int themeId, const QString& name, int itemType, int male) {
    return m_db
        .query(
            "SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_NAME = ?) AND "
            "(THI_TIT_TYPE = ?) AND (THI_MALE = ?) ORDER BY THI_ID",
            {themeId, txt(name), itemType, male})
        .firstInt(-1);
}

int DatabaseOperations::findThemeItemByFile(int themeId, const QString& name,
                                             const QString& fileName, int itemType, int male) {
    return m_db
        .query(
            "SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_NAME = ?) AND "
            "(THI_FILENAME = ?) AND (THI_TIT_TYPE = ?) AND (THI_MALE = ?)",
            {themeId, txt(name), txt(fileName), itemType, male})
        .firstInt(-1);
}

int DatabaseOperations::findThemeItemByName(const QString& name, int itemType, int male) {
    return m_db
        .query("SELECT THI_ID FROM THEME_ITEMS WHERE " + m_db.upperEqualsSql("THI_NAME") +
                   " AND (THI_TIT_TYPE = ?) AND (THI_MALE = ?) ORDER BY THI_ID" + m_db.limitSql(1),
               {txt(name), itemType, male})
        .firstInt(-1);
}

int DatabaseOperations::findItemInTheme(int accentId, int themeId, int male, const QString& name,
                                         int itemType) {
    // The kind is part of the match: a word and a sentence may be written alike.
    return m_db
        .query(
            "SELECT THEME_ITEMS.THI_ID FROM THEME_ITEMS INNER JOIN THEMES ON "
            "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE (THEMES.THM_ACC_ID = ?) AND "
            "(THEMES.THM_ID = ?) AND (THEME_ITEMS.THI_MALE = ?) AND "
            "(THEME_ITEMS.THI_TIT_TYPE = ?) AND " +
                m_db.upperEqualsSql("THEME_ITEMS.THI_NAME") + " ORDER BY THEME_ITEMS.THI_ID",
            {accentId, themeId, male, itemType, txt(name)})
        .firstInt(-1);
}

int DatabaseOperations::findItemForAccent(int accentId, int male, const QString& name,
                                           int itemType) {
    return m_db
        .query(
            "SELECT THEME_ITEMS.THI_ID FROM THEME_ITEMS INNER JOIN THEMES ON "
            "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE (THEMES.THM_ACC_ID = ?) AND "
            "(THEME_ITEMS.THI_MALE = ?) AND (THEME_ITEMS.THI_TIT_TYPE = ?) AND " +
                m_db.upperEqualsSql("THEME_ITEMS.THI_NAME") + " ORDER BY THEME_ITEMS.THI_ID",
            {accentId, male, itemType, txt(name)})
        .firstInt(-1);
}

bool DatabaseOperations::saveThemeItem(ThemeItem& item) {
    const ThemeItem before = item;
    const bool ok = m_db.runInTransaction([&] {
        const QVariantList values = {item.themeId,   txt(item.name),      item.itemType,
                                     item.male,      item.index,          txt(item.fileName),
                                     txt(item.kind), txt(item.definition)};
        if (!m_db.insertOrUpdate("THEME_ITEMS", "THI_ID",
                                 {"THI_THM_ID", "THI_NAME", "THI_TIT_TYPE", "THI_MALE", "THI_INDEX",
                                  "THI_FILENAME", "THI_TYPE", "THI_DEFINITION"},
                                 values, item.id))
            return false;
        for (Word& word : item.words) {
            if (word.itemId < 0) word.itemId = item.id;
            if (!saveWord(word)) return false;
        }
        return true;
    });
    // Ids handed out inside a transaction that rolled back are void.
    if (!ok) item = before;
    return ok;
}

bool DatabaseOperations::saveWord(Word& word) {
    const Word before = word;
    const bool ok = m_db.runInTransaction([&] {
        if (!m_db.insertOrUpdate("WORDS", "WRD_ID", {"WRD_THI_ID", "WRD_WORD", "WRD_INDEX"},
                                 {word.itemId, txt(word.word), word.index}, word.id))
            return false;
        for (Syllable& syllable : word.syllables) {
            if (syllable.wordId < 0) syllable.wordId = word.id;
            if (!saveSyllable(syllable)) return false;
        }
        return true;
    });
    if (!ok) word = before;
    return ok;
}

bool DatabaseOperations::saveSyllable(Syllable& syllable) {
    const Syllable before = syllable;
    const bool ok = m_db.runInTransaction([&] {
        const QVariantList values = {syllable.wordId, txt(syllable.name), syllable.index,
                                     syllable.pitch, syllable.stress};
        if (!m_db.insertOrUpdate("SYLLABLES", "SYL_ID",
                                 {"SYL_WRD_ID", "SYL_NAME", "SYL_INDEX", "SYL_PITCH", "SYL_STRESS"},
                                 values, syllable.id))
            return false;
        for (SyllablePhoneme& phoneme : syllable.phonemes) {
            if (phoneme.syllableId < 0) phoneme.syllableId = syllable.id;
            if (!saveSyllablePhoneme(phoneme)) return false;
        }
        return true;
    });
    if (!ok) syllable = before;
    return ok;
}

bool DatabaseOperations::saveSyllablePhoneme(SyllablePhoneme& phoneme) {
    const QVariantList values = {phoneme.syllableId, phoneme.index, phoneme.phonemeValue,
                                 phoneme.display,    phoneme.start, phoneme.stop};
    return m_db.insertOrUpdate("SYLLABLE_PHONEMES", "SYP_ID",
                               {"SYP_SYL_ID", "SYP_INDEX", "SYP_PHN_VALUE", "SYP_DISPLAY",
                                "SYP_START", "SYP_STOP"},
                               values, phoneme.id);
}

}  // namespace varnolt
