#include "data/DatabaseOperations.h"

#include <QFileInfo>

#include "data/Passwords.h"
#include "shell/DUtilitiesDatamodule.h"

TDatabaseOperations* dtmOperations = nullptr;

namespace {

using Q = QVariantList;

// Texts are bound as they are; a null QString would bind as NULL, so it becomes an empty text.
QVariant txt(const QString& text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

template <class T, class F>
TRows<T> mapRows(const TSqlRows& rows, F make) {
    TRows<T> out;
    out.ok = rows.ok;
    if (!rows.ok) return out;
    out.rows.reserve(rows.count());
    for (int i = 0; i < rows.count(); ++i) out.rows.append(make(rows, i));
    return out;
}

TRows<int> idRows(const TSqlRows& rows) {
    return mapRows<int>(rows, [](const TSqlRows& r, int i) { return r.integer(i, 0); });
}

TRows<QString> textRows(const TSqlRows& rows) {
    return mapRows<QString>(rows, [](const TSqlRows& r, int i) { return r.text(i, 0); });
}

// id, band, name, overall, definition
TScoredItemRow scoredItem(const TSqlRows& r, int i) {
    TScoredItemRow row;
    row.itemId = r.integer(i, 0);
    row.band = r.integer(i, 1, 0);
    row.name = r.text(i, 2);
    row.overall = r.integer(i, 3, -1);
    row.definition = r.text(i, 4);
    return row;
}

TScoredLessonRow scoredLesson(const TSqlRows& r, int i) {
    TScoredLessonRow row;
    row.id = r.integer(i, 0);
    row.band = r.integer(i, 1, 0);
    row.name = r.text(i, 2);
    row.overall = r.integer(i, 3, -1);
    row.definition = r.text(i, 4);
    row.lessonType = r.integer(i, 5, 0);
    return row;
}

TScoreAveragesRow scoreAverages(const TSqlRows& r, int i) {
    TScoreAveragesRow row;
    row.level = r.integer(i, 0);
    row.count = r.integer(i, 1, 0);
    row.overall = r.integer(i, 2, 0);
    row.pron = r.integer(i, 3, 0);
    row.pitch = r.integer(i, 4, 0);
    row.timing = r.integer(i, 5, 0);
    row.loudness = r.integer(i, 6, 0);
    return row;
}

QVariantList scoreValues(const TScores& s) {
    return {s.overall, s.pron, s.pitch, s.timing, s.loudness};
}

QString homePassword() {
    return dtmUtilities ? dtmUtilities->homePassword : QStringLiteral("VARNHOME");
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

TDatabaseOperations::TDatabaseOperations(TdtmDatabase& database) : m_db(database) {
    if (!dtmOperations) dtmOperations = this;
}

TDatabaseOperations::~TDatabaseOperations() {
    if (dtmOperations == this) dtmOperations = nullptr;
}

TProgressLocation TDatabaseOperations::location() const {
    if (m_locationSet) return m_location;
    if (dtmUtilities) return dtmUtilities->progressLocation;
    return m_db.dialect() == TSqlDialect::Postgres ? TProgressLocation::Server
                                                 : TProgressLocation::Home;
}

// ---- content reads ------------------------------------------------------------------------------

TTheme TDatabaseOperations::loadTheme(int themeId) {
    const TSqlRows r = m_db.query(
        "SELECT THM_ID, THM_ACC_ID, THM_NAME, THM_LEVEL, THM_DESCRIPTION FROM THEMES WHERE "
        "(THM_ID = ?)",
        {themeId});
    TTheme theme;
    if (!r.ok || r.isEmpty()) return theme;
    theme.id = r.integer(0, 0);
    theme.accentId = r.integer(0, 1);
    theme.name = r.text(0, 2);
    theme.level = r.integer(0, 3, 0);
    theme.description = r.text(0, 4);
    return theme;
}

TRows<int> TDatabaseOperations::listThemeIds() {
    return idRows(m_db.query("SELECT THM_ID FROM THEMES ORDER BY THM_ID"));
}

TRows<TCatalogueThemeRow> TDatabaseOperations::listThemesForCatalogue() {
    const bool withUnit = m_db.hasThemeUnitColumn;
    const TSqlRows r = m_db.query(withUnit ? "SELECT THM_ID, THM_ACC_ID, THM_LEVEL, THM_NAME, "
                                           "THM_UNIT_ID FROM THEMES ORDER BY THM_ID"
                                         : "SELECT THM_ID, THM_ACC_ID, THM_LEVEL, THM_NAME FROM "
                                           "THEMES ORDER BY THM_ID");
    return mapRows<TCatalogueThemeRow>(r, [withUnit](const TSqlRows& q, int i) {
        TCatalogueThemeRow row;
        row.id = q.integer(i, 0);
        row.accentId = q.integer(i, 1);
        row.level = q.integer(i, 2, 0);
        row.name = q.text(i, 3);
        row.unitId = withUnit ? q.integer(i, 4) : -1;
        return row;
    });
}

int TDatabaseOperations::countThemes() {
    return m_db.query("SELECT COUNT(*) FROM THEMES").firstInt(-1);
}

QString TDatabaseOperations::recordingPath(const QString& fileName) const {
    if (primarySpeaker.id < 0 || fileName.isEmpty()) return fileName;
    const auto folder = [](const TSpeaker& speaker) {
        const QString dir =
            dtmUtilities ? dtmUtilities->expandPath(speaker.fileDir) : speaker.fileDir;
        QString out = slashes(dir);
        if (!out.isEmpty() && !out.endsWith('/')) out += '/';
        return out;
    };
    const QString name = slashes(fileName);
    const QString primary = folder(primarySpeaker) + name;
    if (QFileInfo::exists(primary)) return primary;
    return folder(secondarySpeaker) + name;
}

TThemeItem TDatabaseOperations::loadThemeItem(int itemId) {
    const TSqlRows r = m_db.query(
        "SELECT THI_ID, THI_THM_ID, THI_NAME, THI_TIT_TYPE, THI_MALE, THI_INDEX, THI_FILENAME, "
        "THI_TYPE, THI_DEFINITION, THEMES.THM_ACC_ID FROM THEME_ITEMS LEFT JOIN THEMES ON "
        "THEMES.THM_ID = THEME_ITEMS.THI_THM_ID WHERE THI_ID = ?",
        {itemId});
    TThemeItem item;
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

    const TSqlRows words =
        m_db.query("SELECT WRD_ID FROM WORDS WHERE WRD_THI_ID = ? ORDER BY WRD_INDEX", {itemId});
    if (!words.ok) return TThemeItem{};
    for (int i = 0; i < words.count(); ++i) {
        const int id = words.integer(i, 0);
        if (id < 0) continue;
        const TWrd word = loadWord(id);
        // A tree with a hole would be a partial answer.
        if (word.id < 0) return TThemeItem{};
        item.words.append(word);
    }
    return item;
}

TWrd TDatabaseOperations::loadWord(int wordId) {
    const TSqlRows r = m_db.query(
        "SELECT WRD_ID, WRD_THI_ID, WRD_WORD, WRD_INDEX FROM WORDS WHERE WRD_ID = ?", {wordId});
    TWrd word;
    if (!r.ok || r.isEmpty()) return word;
    const TSqlRows ids =
        m_db.query("SELECT SYL_ID FROM SYLLABLES WHERE SYL_WRD_ID = ? ORDER BY SYL_INDEX", {wordId});
    if (!ids.ok) return word;
    TSyllables syllables;
    for (int i = 0; i < ids.count(); ++i) {
        const int id = ids.integer(i, 0);
        if (id < 0) continue;
        const TSyllable syllable = loadSyllable(id);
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

TSyllable TDatabaseOperations::loadSyllable(int syllableId) {
    const TSqlRows r = m_db.query(
        "SELECT SYL_ID, SYL_WRD_ID, SYL_NAME, SYL_INDEX, SYL_PITCH, SYL_STRESS FROM SYLLABLES "
        "WHERE SYL_ID = ?",
        {syllableId});
    TSyllable syllable;
    if (!r.ok || r.isEmpty()) return syllable;
    const TSqlRows ids =
        m_db.query("SELECT SYP_ID FROM SYLLABLE_PHONEMES WHERE SYP_SYL_ID = ? ORDER BY SYP_INDEX",
                 {syllableId});
    if (!ids.ok) return syllable;
    TSyllablePhonemes phonemes;
    for (int i = 0; i < ids.count(); ++i) {
        const int id = ids.integer(i, 0);
        if (id < 0) continue;
        const TSyllablePhoneme phoneme = loadSyllablePhoneme(id);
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

TSyllablePhoneme TDatabaseOperations::loadSyllablePhoneme(int id) {
    const TSqlRows r = m_db.query(
        "SELECT SYP_ID, SYP_SYL_ID, SYP_PHN_VALUE, SYP_DISPLAY, SYP_START, SYP_STOP, SYP_INDEX "
        "FROM SYLLABLE_PHONEMES WHERE SYP_ID = ?",
        {id});
    TSyllablePhoneme phoneme;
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

QString TDatabaseOperations::getItemDefinition(int itemId) {
    return m_db.query("SELECT THI_DEFINITION FROM THEME_ITEMS WHERE THI_ID = ?", {itemId}).text(0, 0);
}

TRows<TScoredItemRow> TDatabaseOperations::themeItemsWithScores(int themeId, int itemType, int male,
                                                                int userId, const QString& order) {
    // The user's score joins in the ON clause, so an item another user scored still shows.
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + m_db.scoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "LEFT OUTER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID AND "
        "UTP.UTP_USER_ID = ? WHERE THEME_ITEMS.THI_THM_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = ? "
        "AND THEME_ITEMS.THI_MALE = ? ORDER BY " +
        order;
    return mapRows<TScoredItemRow>(m_db.query(sql, {userId, themeId, itemType, male}), scoredItem);
}

TRows<TScoredItemRow> TDatabaseOperations::listThemeItemsWithScores(int themeId, int itemType,
                                                                    int male, int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId,
                                "THEME_ITEMS.THI_NAME, THEME_ITEMS.THI_ID");
}

TRows<TScoredItemRow> TDatabaseOperations::listThemeItemsWithScoresById(int themeId, int itemType,
                                                                        int male, int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId, "THEME_ITEMS.THI_ID");
}

TRows<TScoredItemRow> TDatabaseOperations::listVocabularyItems(int themeId, int itemType, int male,
                                                               int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId,
                                "THEME_ITEMS.THI_NAME, THEME_ITEMS.THI_ID");
}

TRows<int> TDatabaseOperations::listRolePlayItemIds(int themeId, int male) {
    return idRows(
        m_db.query("SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_MALE = ?) AND "
                 "(THI_TIT_TYPE = 3) ORDER BY THI_ID",
                 {themeId, male}));
}

TRows<TScoredItemRow> TDatabaseOperations::searchDictionary(const QString& text,
                                                            TdtmDatabase::TLikeMode mode, int male,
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
    return mapRows<TScoredItemRow>(
        m_db.query(sql, {userId, TdtmDatabase::likePattern(text, mode), male, accentId}), scoredItem);
}

TRows<TScoredItemRow> TDatabaseOperations::listWeakestWords(int userId) {
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + m_db.scoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "INNER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID WHERE "
        "UTP.UTP_USER_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = 2 ORDER BY UTP.UTP_OVERALL, "
        "THEME_ITEMS.THI_ID" +
        m_db.limitSql(5);
    return mapRows<TScoredItemRow>(m_db.query(sql, {userId}), scoredItem);
}

TRows<TScoredItemRow> TDatabaseOperations::listScoredWords(int userId) {
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + m_db.scoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "INNER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID WHERE "
        "UTP.UTP_USER_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = 2 ORDER BY UTP.UTP_OVERALL, "
        "THEME_ITEMS.THI_ID";
    return mapRows<TScoredItemRow>(m_db.query(sql, {userId}), scoredItem);
}

TRows<TPhonemeRow> TDatabaseOperations::listPhonemes() {
    const TSqlRows r = m_db.query(
        "SELECT PHN_ID, PHN_ACC_ID, PHN_VALUE, PHN_NAME, PHN_FILENAME, PHN_MOUTH_IMAGE, PHN_VOWEL "
        "FROM PHONEMES ORDER BY PHN_WEIGHT DESC, PHN_ID");
    return mapRows<TPhonemeRow>(r, [](const TSqlRows& q, int i) {
        TPhonemeRow row;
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

TVowelRange TDatabaseOperations::getAccentVowelRange(int accentId, int male) {
    const TSqlRows r = m_db.query(
        "SELECT ACV_ACC_ID, MIN(XVAL), MAX(XVAL), MIN(YVAL), MAX(YVAL) FROM ACCENT_VOWELS WHERE "
        "(ACV_MALE = ?) AND (ACV_ACC_ID = ?) GROUP BY ACV_ACC_ID",
        {male, accentId});
    TVowelRange range;
    if (!r.ok || r.isEmpty()) return range;
    range.minX = r.integer(0, 1, 0);
    range.maxX = r.integer(0, 2, 0);
    range.minY = r.integer(0, 3, 0);
    range.maxY = r.integer(0, 4, 0);
    return range;
}

TRows<TAccentVowelRow> TDatabaseOperations::listAccentVowels(int accentId, int male) {
    const TSqlRows r = m_db.query(
        "SELECT ACV_PHN_VALUE, YVAL, XVAL FROM ACCENT_VOWELS WHERE (ACV_ACC_ID = ?) AND "
        "(ACV_MALE = ?) ORDER BY ACV_PHN_VALUE",
        {accentId, male});
    return mapRows<TAccentVowelRow>(r, [](const TSqlRows& q, int i) {
        return TAccentVowelRow{q.integer(i, 0, 0), q.integer(i, 1, 0), q.integer(i, 2, 0)};
    });
}

TSpeaker TDatabaseOperations::loadSpeaker(int accentId, int male) {
    const TSqlRows r = m_db.query(
        "SELECT SPK_ID, SPK_NAME, SPK_ACC_ID, SPK_MALE, SPK_FILE_DIR FROM SPEAKERS WHERE "
        "(SPK_ACC_ID = ?) AND (SPK_MALE = ?) ORDER BY SPK_ID",
        {accentId, male});
    TSpeaker speaker;
    if (!r.ok || r.isEmpty()) return speaker;
    speaker.id = r.integer(0, 0);
    speaker.name = r.text(0, 1);
    speaker.accentId = r.integer(0, 2);
    speaker.male = r.integer(0, 3, 0);
    speaker.fileDir = r.text(0, 4);
    return speaker;
}

TRows<QString> TDatabaseOperations::listAccentNamesWithThemes() {
    return textRows(m_db.query(
        "SELECT DISTINCT ACCENTS.ACC_NAME FROM ACCENTS INNER JOIN THEMES ON ACCENTS.ACC_ID = "
        "THEMES.THM_ACC_ID ORDER BY ACCENTS.ACC_NAME"));
}

QString TDatabaseOperations::getAccentName(int accentId) {
    return m_db.query("SELECT ACC_NAME FROM ACCENTS WHERE (ACC_ID = ?)", {accentId}).text(0, 0);
}

int TDatabaseOperations::findAccentId(const QString& name) {
    return m_db.query("SELECT ACC_ID FROM ACCENTS WHERE ACC_NAME = ?", {txt(name)}).firstInt(-1);
}

QString TDatabaseOperations::getNationalityName(int nationalityId) {
    return m_db.query("SELECT NAT_LANGUAGE FROM NATIONALITY WHERE NAT_ID = ?", {nationalityId})
        .text(0, 0);
}

int TDatabaseOperations::findNationalityId(const QString& name) {
    return m_db.query("SELECT NAT_ID FROM NATIONALITY WHERE NAT_LANGUAGE = ?", {txt(name)})
        .firstInt(-1);
}

TRows<QString> TDatabaseOperations::listNationalities() {
    return textRows(m_db.query("SELECT NAT_LANGUAGE FROM NATIONALITY ORDER BY NAT_LANGUAGE"));
}

QString TDatabaseOperations::levelName(int level) const {
    switch (level) {
        case 1:
            return dtmUtilities ? dtmUtilities->txtBeginner : QStringLiteral("Beginner");
        case 2:
            return dtmUtilities ? dtmUtilities->txtIntermediate : QStringLiteral("Intermediate");
        case 3:
            return dtmUtilities ? dtmUtilities->txtAdvanced : QStringLiteral("Advanced");
        default:
            return {};
    }
}

TRows<TUnitRow> TDatabaseOperations::listUnits() {
    const TSqlRows r = m_db.query(
        "SELECT UNIT_ID, UNIT_LEVEL, UNIT_ACC_ID, UNIT_NAME FROM UNITS ORDER BY UNIT_LEVEL, "
        "UNIT_ID");
    return mapRows<TUnitRow>(r, [](const TSqlRows& q, int i) {
        return TUnitRow{q.integer(i, 0), q.integer(i, 1, 0), q.integer(i, 2), q.text(i, 3)};
    });
}

// ---- sound lessons
// --------------------------------------------------------------------------------

TSoundLesson TDatabaseOperations::loadSoundLesson(int lessonId) {
    const TSqlRows r = m_db.query(
        "SELECT SOL_ID, SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1, SOL_THI_ID2, "
        "SOL_PHNM_1, SOL_PHNM_2 FROM SOUND_LESSONS WHERE (SOL_ID = ?)",
        {lessonId});
    TSoundLesson lesson;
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

TRows<TScoredLessonRow> TDatabaseOperations::listMinimalPairLessons(int accentId, int male,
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
    return mapRows<TScoredLessonRow>(
        m_db.query(sql, {userId, phoneme, accentId, male, phoneme, phoneme}), scoredLesson);
}

TRows<TScoredLessonRow> TDatabaseOperations::listWordLessons(int accentId, int male, int userId,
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
    return mapRows<TScoredLessonRow>(m_db.query(sql, {userId, phoneme, accentId, male, phoneme}),
                                     scoredLesson);
}

int TDatabaseOperations::findWordLessonForItem(int accentId, int male, int itemId) {
    return m_db
        .query(
            "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_SLT_ID = 2) AND (SOL_ACC_ID = ?) AND "
            "(SOL_MALE = ?) AND (SOL_THI_ID1 = ?) ORDER BY SOL_ID",
            {accentId, male, itemId})
        .firstInt(-1);
}

int TDatabaseOperations::findMinimalPairLesson(int accentId, int male, int itemId1, int itemId2) {
    return m_db
        .query(
            "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_SLT_ID = 1) AND (SOL_ACC_ID = ?) AND "
            "(SOL_MALE = ?) AND (SOL_THI_ID1 = ?) AND (SOL_THI_ID2 = ?) ORDER BY SOL_ID",
            {accentId, male, itemId1, itemId2})
        .firstInt(-1);
}

TSoundLesson TDatabaseOperations::loadSoundLessonByName(const QString& name, int lessonType,
                                                        int accentId, int male) {
    const int id = m_db.query(
                         "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_NAME = ?) AND "
                         "(SOL_SLT_ID = ?) AND (SOL_ACC_ID = ?) AND (SOL_MALE = ?) ORDER BY "
                         "SOL_ID",
                         {txt(name), lessonType, accentId, male})
                       .firstInt(-1);
    return id < 0 ? TSoundLesson{} : loadSoundLesson(id);
}

int TDatabaseOperations::addMinimalPairLesson(const QString& name, int accentId, int male,
                                              int itemId1, int itemId2, int phoneme1,
                                              int phoneme2) {
    return int(m_db.insertReturningId(
        "INSERT INTO SOUND_LESSONS (SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1, "
        "SOL_THI_ID2, SOL_PHNM_1, SOL_PHNM_2) VALUES (?, 1, ?, ?, ?, ?, ?, ?)",
        {txt(name), accentId, male, itemId1, itemId2, phoneme1, phoneme2}, "SOL_ID"));
}

int TDatabaseOperations::addWordLesson(const QString& name, int accentId, int male, int itemId) {
    return int(m_db.insertReturningId(
        "INSERT INTO SOUND_LESSONS (SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1) "
        "VALUES (?, 2, ?, ?, ?)",
        {txt(name), accentId, male, itemId}, "SOL_ID"));
}

// ---- users, classes and log-ins ---------------------------------------------------------------

TUser TDatabaseOperations::loadUser(int userId) {
    const bool levels = m_db.hasUserLevelColumn;
    QString sql = QStringLiteral("SELECT ") + kUserColumns;
    if (levels) sql += kUserLevelColumns;
    sql += QStringLiteral(" FROM USERS WHERE (USR_ID = ?)");
    const TSqlRows r = m_db.query(sql, {userId});
    TUser user;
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

TUser TDatabaseOperations::loadUserByLogon(const QString& logon) {
    if (location() == TProgressLocation::Web) {
        if (!server.getServerUser) return TUser{};
        return server.getServerUser(dtmUtilities ? dtmUtilities->group : 0, logon);
    }
    const int id =
        m_db.query("SELECT USR_ID FROM USERS WHERE USR_LOGON = ?", {txt(logon)}).firstInt(-1);
    return id < 0 ? TUser{} : loadUser(id);
}

TRows<QString> TDatabaseOperations::listLogons() {
    return textRows(m_db.query("SELECT USR_LOGON FROM USERS ORDER BY USR_LOGON"));
}

int TDatabaseOperations::countUsers() {
    return m_db.query("SELECT COUNT(USR_ID) FROM USERS").firstInt(-1);
}

TRows<TUserListRow> TDatabaseOperations::listUsersWithAccentAndLanguage() {
    const TSqlRows r = m_db.query(
        "SELECT USERS.USR_ID, USERS.USR_NAME, USERS.USR_LOGON, ACCENTS.ACC_NAME, "
        "NATIONALITY.NAT_LANGUAGE FROM ACCENTS INNER JOIN USERS ON ACCENTS.ACC_ID = "
        "USERS.USR_ACC_ID INNER JOIN NATIONALITY ON USERS.USR_NAT_ID = NATIONALITY.NAT_ID ORDER "
        "BY USERS.USR_NAME, USERS.USR_ID");
    return mapRows<TUserListRow>(r, [](const TSqlRows& q, int i) {
        return TUserListRow{q.integer(i, 0), q.text(i, 1), q.text(i, 2), q.text(i, 3), q.text(i, 4)};
    });
}

// The value to store for the user's password: the stored one when the user's Password still
// equals it (or, for a home user, when it already holds the placeholder), else a new hash.
bool TDatabaseOperations::storedPassword(const TUser& user, QString* stored) {
    const bool home = location() == TProgressLocation::Home;
    const QString plain = home ? homePassword() : user.password;
    if (user.id >= 0) {
        const TSqlRows r = m_db.query("SELECT USR_PASSWORD FROM USERS WHERE USR_ID = ?", {user.id});
        if (!r.ok) return false;
        if (!r.isEmpty()) {
            const QString current = r.text(0, 0);
            if (!home && !current.isEmpty() && user.password == current) {
                *stored = current;
                return true;
            }
            if (home && Passwords::verify(current, plain) == Passwords::TVerdict::Accepted) {
                *stored = current;
                return true;
            }
        }
    }
    *stored = Passwords::hash(plain);
    return !stored->isEmpty();
}

bool TDatabaseOperations::saveUser(int mode, TUser& user, bool withKey) {
    if (mode == 2) {
        return m_db.runInTransaction([&] {
            int rows = 0;
            return m_db.command("DELETE FROM USER_CLASSES WHERE UCL_USR_ID = ?", {user.id}) &&
                   m_db.command("DELETE FROM USERS WHERE (USR_ID = ?)", {user.id}, &rows) && rows > 0;
        });
    }
    QString password;
    if (mode == 0) {
        TUser fresh;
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
            const qint64 id = m_db.insertReturningId(
                "INSERT INTO USERS (USR_NAME, USR_LOGON, USR_PASSWORD, USR_EMAIL, USR_MALE, "
                "USR_ACC_ID, USR_NAT_ID) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {txt(user.name), txt(user.logon), password, txt(user.email), user.male,
                 user.accentId, user.nationalityId},
                "USR_ID");
            if (id < 0) return false;
            user.id = int(id);
        }
    } else if (mode == 1) {
        if (user.id < 0 || !storedPassword(user, &password)) return false;
        int rows = 0;
        if (!m_db.command("UPDATE USERS SET USR_NAME = ?, USR_LOGON = ?, USR_PASSWORD = ?, "
                        "USR_EMAIL = ?, USR_MALE = ?, USR_ACC_ID = ?, USR_NAT_ID = ? WHERE "
                        "(USR_ID = ?)",
                        {txt(user.name), txt(user.logon), password, txt(user.email), user.male,
                         user.accentId, user.nationalityId, user.id},
                        &rows) ||
            rows == 0)
            return false;
    } else {
        return false;
    }
    user.password = password;
    return true;
}

bool TDatabaseOperations::saveUserKeyed(int mode, TUser& user) {
    const TUser asGiven = user;
    if (!saveUser(mode, user, true)) return false;
    if (mode == 1 && server.updateServerUser)
        server.updateServerUser(asGiven, getNationalityName(user.nationalityId),
                                getAccentName(user.accentId));
    return true;
}

bool TDatabaseOperations::saveUserLocal(int mode, TUser& user) {
    const TUser asGiven = user;
    if (!saveUser(mode, user, false)) return false;
    if (mode == 1 && server.updateServerUser)
        server.updateServerUser(asGiven, getNationalityName(user.nationalityId),
                                getAccentName(user.accentId));
    if (mode == 2 && server.deleteServerUser) server.deleteServerUser(user.id);
    return true;
}

bool TDatabaseOperations::saveUserServer(int mode, TUser& user, int classId) {
    TUser asGiven = user;
    const TUser before = user;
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

bool TDatabaseOperations::checkUserPassword(TUser& user, const QString& typed) {
    if (user.id < 0) return false;
    const Passwords::TVerdict verdict = Passwords::verify(user.password, typed);
    if (verdict == Passwords::TVerdict::Refused) return false;
    if (verdict == Passwords::TVerdict::AcceptedNeedsRehash) {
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

bool TDatabaseOperations::removeUserFromClasses(int userId) {
    return m_db.command("DELETE FROM USER_CLASSES WHERE UCL_USR_ID = ?", {userId});
}

TRows<QString> TDatabaseOperations::listClassNames(int groupId) {
    if (groupId == -1) return textRows(m_db.query("SELECT CLS_NAME FROM CLASSES ORDER BY CLS_NAME"));
    return textRows(m_db.query(
        "SELECT CLS_NAME FROM CLASSES WHERE (CLS_GRP_ID = ?) ORDER BY CLS_NAME", {groupId}));
}

QString TDatabaseOperations::getUserClassName(int userId, int groupId) {
    return m_db
        .query(
            "SELECT CLASSES.CLS_NAME FROM USER_CLASSES INNER JOIN CLASSES ON "
            "USER_CLASSES.UCL_CLS_ID = CLASSES.CLS_ID WHERE USER_CLASSES.UCL_USR_ID = ? AND "
            "CLASSES.CLS_GRP_ID = ?",
            {userId, groupId})
        .text(0, 0);
}

TClassRec TDatabaseOperations::findClassByName(int groupId, const QString& name) {
    const TSqlRows r =
        groupId == -1
            ? m_db.query(
                  "SELECT CLS_ID, CLS_GRP_ID, CLS_NAME FROM CLASSES WHERE (CLS_NAME = ?) "
                  "ORDER BY CLS_ID",
                  {txt(name)})
            : m_db.query(
                  "SELECT CLS_ID, CLS_GRP_ID, CLS_NAME FROM CLASSES WHERE (CLS_GRP_ID = ?) "
                  "AND (CLS_NAME = ?) ORDER BY CLS_ID",
                  {groupId, txt(name)});
    TClassRec rec;
    if (!r.ok || r.isEmpty()) return rec;
    rec.id = r.integer(0, 0);
    rec.groupId = r.integer(0, 1, 0);
    rec.name = r.text(0, 2);
    return rec;
}

bool TDatabaseOperations::setUserClass(int userId, int classId) {
    return m_db.upsert("USER_CLASSES", {"UCL_USR_ID"}, {userId}, {"UCL_CLS_ID"}, {classId});
}

bool TDatabaseOperations::recordLogin(int userId) {
    return m_db.command(
        "INSERT INTO USER_LOGINS (USL_USR_ID, USL_LOGIN_DTTM) VALUES (?, " + m_db.nowSql() + ")",
        {userId});
}

bool TDatabaseOperations::recordLogout(int userId) {
    return m_db.command("UPDATE USER_LOGINS SET USL_LOGOUT_DTTM = " + m_db.nowSql() +
                          " WHERE (USL_USR_ID = ?) AND (USL_ID = (SELECT MAX(USL_ID) FROM "
                          "USER_LOGINS WHERE USL_USR_ID = ?))",
                      {userId, userId});
}

// ---- score writes
// -----------------------------------------------------------------------------------

bool TDatabaseOperations::saveThemeItemScore(int userId, int themeId, int itemId, int itemType,
                                             const QString& themeName, const QString& itemName,
                                             const TScores& scores) {
    return m_db.upsert("USER_THEME_PROGRESS", {"UTP_USER_ID", "UTP_THI_ID"}, {userId, itemId},
                     {"UTP_THM_ID", "UTP_THI_THM_NAME", "UTP_THI_NAME", "UTP_THI_TIT_TYPE",
                      "UTP_OVERALL", "UTP_PRON", "UTP_PITCH", "UTP_TIMING", "UTP_LOUDNESS"},
                     Q{themeId, txt(themeName), txt(itemName), itemType} + scoreValues(scores));
}

bool TDatabaseOperations::saveSoundLessonScore(int userId, int lessonId, int lessonType,
                                               const QString& lessonName, const TScores& scores,
                                               int phoneme) {
    // The phoneme is a number in the row and in the key.
    return m_db.upsert(
        "USER_SL_PROGRESS", {"USP_USR_ID", "USP_SOL_ID", "USP_SOL_SLT_ID", "USP_PHNM_VAL"},
        {userId, lessonId, lessonType, phoneme},
        {"USP_SOL_NAME", "USP_OVERALL", "USP_PRON", "USP_PITCH", "USP_TIMING", "USP_LOUDNESS"},
        Q{txt(lessonName)} + scoreValues(scores));
}

bool TDatabaseOperations::saveAssessmentItemScore(int userId, int assessmentId, int itemIndex,
                                                  const QString& assessmentName,
                                                  const TScores& scores) {
    // A shared server may hold one assessment under several ids; all scores go to the first.
    int id = assessmentId;
    if (m_db.dialect() == TSqlDialect::Postgres) {
        const int canonical = canonicalAssessmentId(assessmentId);
        if (canonical >= 0) id = canonical;
    }
    return m_db.upsert(
        "USER_ASSESSMENT_PROGRESS", {"UAP_USR_ID", "UAP_ASS_ID", "UAP_ASI_INDEX"},
        {userId, id, itemIndex},
        {"UAP_ASS_NAME", "UAP_OVERALL", "UAP_PRON", "UAP_PITCH", "UAP_TIMING", "UAP_LOUDNESS"},
        Q{txt(assessmentName)} + scoreValues(scores));
}

bool TDatabaseOperations::savePhonemeScore(int userId, int phoneme, int isVowel, int pron) {
    return m_db.command(
        "INSERT INTO USER_PHONEME_SCORE (UPS_USR_ID, UPS_PHONEME, UPS_VOWEL, UPS_PRON) VALUES (?, "
        "?, ?, ?)",
        {userId, phoneme, isVowel, pron});
}

bool TDatabaseOperations::deleteAllProgress() {
    return m_db.runInTransaction([&] {
        return m_db.command("DELETE FROM USER_ASSESSMENT_PROGRESS") &&
               m_db.command("DELETE FROM USER_PHONEME_SCORE") &&
               m_db.command("DELETE FROM USER_SL_PROGRESS") &&
               m_db.command("DELETE FROM USER_THEME_PROGRESS");
    });
}

// ---- assessments
// ---------------------------------------------------------------------------------------

TAssessment TDatabaseOperations::loadAssessment(int assessmentId) {
    const TSqlRows r = m_db.query(
        "SELECT ASS_ID, ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE FROM ASSESSMENTS WHERE ASS_ID = "
        "?",
        {assessmentId});
    TAssessment a;
    if (!r.ok || r.isEmpty()) return a;
    const TSqlRows items =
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

int TDatabaseOperations::findAssessment(const QString& name, int accentId, int male) {
    return m_db
        .query(
            "SELECT ASS_ID FROM ASSESSMENTS WHERE ASS_NAME = ? AND ASS_ACC_ID = ? AND "
            "ASS_MALE = ? ORDER BY ASS_ID",
            {txt(name), accentId, male})
        .firstInt(-1);
}

int TDatabaseOperations::canonicalAssessmentId(int assessmentId) {
    const TAssessment a = loadAssessment(assessmentId);
    if (a.id < 0) return assessmentId;
    const int first = findAssessment(a.name, a.accentId, a.male);
    return first >= 0 ? first : assessmentId;
}

int TDatabaseOperations::addAssessment(const QString& name, int level, int accentId, int male) {
    // An assessment of an accent that does not exist could never be shown; refuse it.
    const TSqlRows accent = m_db.query("SELECT COUNT(*) FROM ACCENTS WHERE ACC_ID = ?", {accentId});
    if (!accent.ok || accent.firstInt(0) <= 0) return -1;
    return int(m_db.insertReturningId(
        "INSERT INTO ASSESSMENTS (ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE) VALUES (?, ?, ?, ?)",
        {txt(name), level, accentId, male}, "ASS_ID"));
}

bool TDatabaseOperations::addAssessmentItem(int assessmentId, int itemId) {
    return m_db.runInTransaction([&] {
        const TSqlRows last = m_db.query(
            "SELECT MAX(ASI_INDEX) FROM ASSESSMENT_ITEMS WHERE (ASI_ASS_ID = ?)", {assessmentId});
        if (!last.ok) return false;
        const int position = last.firstInt(0) + 1;
        return m_db.command(
            "INSERT INTO ASSESSMENT_ITEMS (ASI_ASS_ID, ASI_INDEX, ASI_THI_ID) VALUES (?, ?, ?)",
            {assessmentId, position, itemId});
    });
}

int TDatabaseOperations::findAssessmentItem(int assessmentId, int itemId) {
    return m_db
        .query(
            "SELECT ASI_ID FROM ASSESSMENT_ITEMS WHERE (ASI_ASS_ID = ?) AND (ASI_THI_ID = ?) "
            "ORDER BY ASI_ID",
            {assessmentId, itemId})
        .firstInt(-1);
}

TRows<TAssessmentListRow> TDatabaseOperations::listAssessmentsForLevel(int level, int accentId,
                                                                       int male) {
    const TSqlRows r = m_db.query(
        "SELECT ASS_LEVEL, ASS_ID, ASS_NAME FROM ASSESSMENTS WHERE ASS_LEVEL = ? AND ASS_ACC_ID = "
        "? AND ASS_MALE = ? ORDER BY ASS_NAME, ASS_ID",
        {level, accentId, male});
    return mapRows<TAssessmentListRow>(r, [](const TSqlRows& q, int i) {
        return TAssessmentListRow{q.integer(i, 0, 0), q.integer(i, 1), q.text(i, 2)};
    });
}

// ---- reports
// -------------------------------------------------------------------------------------------

namespace {

TCountRow countRow(const TSqlRows& q, int i) {
    return TCountRow{q.integer(i, 0), q.integer(i, 1), q.integer(i, 2, 0)};
}

TAverageRow averageRow(const TSqlRows& q, int i) {
    return TAverageRow{q.integer(i, 0), q.integer(i, 1), q.integer(i, 2, 0), q.integer(i, 3, 0)};
}

}  // namespace

TRows<TCountRow> TDatabaseOperations::countThemeItemsByTheme(int accentId, int male) {
    return mapRows<TCountRow>(
        m_db.query("SELECT THEME_ITEMS.THI_THM_ID, THEME_ITEMS.THI_TIT_TYPE, "
                 "COUNT(THEME_ITEMS.THI_NAME) FROM THEME_ITEMS INNER JOIN THEMES ON "
                 "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE THEMES.THM_ACC_ID = ? AND "
                 "THEME_ITEMS.THI_MALE = ? GROUP BY THEME_ITEMS.THI_THM_ID, "
                 "THEME_ITEMS.THI_TIT_TYPE ORDER BY THEME_ITEMS.THI_THM_ID, "
                 "THEME_ITEMS.THI_TIT_TYPE",
                 {accentId, male}),
        countRow);
}

TRows<TAverageRow> TDatabaseOperations::userThemeAverages(int userId) {
    return mapRows<TAverageRow>(
        m_db.query("SELECT UTP_THM_ID, UTP_THI_TIT_TYPE, COUNT(UTP_OVERALL), " +
                     m_db.roundedAvgSql("AVG(UTP_OVERALL)") +
                     " FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ? GROUP BY UTP_THM_ID, "
                     "UTP_THI_TIT_TYPE ORDER BY UTP_THM_ID, UTP_THI_TIT_TYPE",
                 {userId}),
        averageRow);
}

int TDatabaseOperations::countLevelItems(int level, int male) {
    return m_db
        .query(
            "SELECT COUNT(THEME_ITEMS.THI_ID) FROM THEME_ITEMS INNER JOIN THEMES ON "
            "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE (THEME_ITEMS.THI_TIT_TYPE = 1 OR "
            "THEME_ITEMS.THI_TIT_TYPE = 2) AND (THEMES.THM_LEVEL = ?) AND "
            "(THEME_ITEMS.THI_MALE = ?) GROUP BY THEMES.THM_LEVEL",
            {level, male})
        .firstInt(-1);
}

TRows<TScoreAveragesRow> TDatabaseOperations::userLevelAverages(int userId, int level) {
    const QString sql =
        "SELECT THEMES.THM_LEVEL, COUNT(UTP.UTP_OVERALL), " +
        m_db.roundedAvgSql("AVG(UTP.UTP_OVERALL)") + "," + m_db.roundedAvgSql("AVG(UTP.UTP_PRON)") +
        "," + m_db.roundedAvgSql("AVG(UTP.UTP_PITCH)") + "," +
        m_db.roundedAvgSql("AVG(UTP.UTP_TIMING)") + "," + m_db.roundedAvgSql("AVG(UTP.UTP_LOUDNESS)") +
        " FROM USER_THEME_PROGRESS UTP INNER JOIN THEMES ON UTP.UTP_THM_ID = THEMES.THM_ID "
        "WHERE UTP.UTP_USER_ID = ? AND THEMES.THM_LEVEL = ? AND (UTP.UTP_THI_TIT_TYPE = 1 OR "
        "UTP.UTP_THI_TIT_TYPE = 2) GROUP BY THEMES.THM_LEVEL";
    return mapRows<TScoreAveragesRow>(m_db.query(sql, {userId, level}), scoreAverages);
}

TRows<TNamedCountRow> TDatabaseOperations::countAssessmentsByAccent(int accentId, int male) {
    const TSqlRows r = m_db.query(
        "SELECT ASSESSMENTS.ASS_ID, ASSESSMENTS.ASS_NAME, COUNT(ASSESSMENT_ITEMS.ASI_ASS_ID) FROM "
        "ASSESSMENTS INNER JOIN ASSESSMENT_ITEMS ON ASSESSMENTS.ASS_ID = "
        "ASSESSMENT_ITEMS.ASI_ASS_ID WHERE ASSESSMENTS.ASS_ACC_ID = ? AND ASSESSMENTS.ASS_MALE = ? "
        "GROUP BY ASSESSMENTS.ASS_ID, ASSESSMENTS.ASS_NAME ORDER BY ASSESSMENTS.ASS_NAME, "
        "ASSESSMENTS.ASS_ID",
        {accentId, male});
    return mapRows<TNamedCountRow>(r, [](const TSqlRows& q, int i) {
        return TNamedCountRow{q.integer(i, 0), q.text(i, 1), q.integer(i, 2, 0)};
    });
}

TRows<TAverageRow> TDatabaseOperations::userAssessmentAverages(int userId) {
    const TSqlRows r =
        m_db.query("SELECT UAP_ASS_ID, COUNT(UAP_OVERALL), " + m_db.roundedAvgSql("AVG(UAP_OVERALL)") +
                     " FROM USER_ASSESSMENT_PROGRESS WHERE UAP_USR_ID = ? GROUP BY "
                     "UAP_ASS_ID ORDER BY UAP_ASS_ID",
                 {userId});
    return mapRows<TAverageRow>(r, [](const TSqlRows& q, int i) {
        return TAverageRow{q.integer(i, 0), -1, q.integer(i, 1, 0), q.integer(i, 2, 0)};
    });
}

int TDatabaseOperations::countLevelAssessmentItems(int male, int level) {
    return m_db
        .query(
            "SELECT COUNT(ASSESSMENT_ITEMS.ASI_ID) FROM ASSESSMENTS INNER JOIN "
            "ASSESSMENT_ITEMS ON ASSESSMENTS.ASS_ID = ASSESSMENT_ITEMS.ASI_ASS_ID WHERE "
            "(ASSESSMENTS.ASS_MALE = ?) AND (ASSESSMENTS.ASS_LEVEL = ?)",
            {male, level})
        .firstInt(-1);
}

TRows<TScoreAveragesRow> TDatabaseOperations::userAssessmentLevelAverages(int userId, int level) {
    const QString sql =
        "SELECT ASSESSMENTS.ASS_LEVEL, COUNT(UAP.UAP_OVERALL), " +
        m_db.roundedAvgSql("AVG(UAP.UAP_OVERALL)") + "," + m_db.roundedAvgSql("AVG(UAP.UAP_PRON)") +
        "," + m_db.roundedAvgSql("AVG(UAP.UAP_PITCH)") + "," +
        m_db.roundedAvgSql("AVG(UAP.UAP_TIMING)") + "," + m_db.roundedAvgSql("AVG(UAP.UAP_LOUDNESS)") +
        " FROM USER_ASSESSMENT_PROGRESS UAP INNER JOIN ASSESSMENTS ON UAP.UAP_ASS_ID = "
        "ASSESSMENTS.ASS_ID WHERE UAP.UAP_USR_ID = ? AND ASSESSMENTS.ASS_LEVEL = ? GROUP BY "
        "ASSESSMENTS.ASS_LEVEL ORDER BY ASSESSMENTS.ASS_LEVEL";
    return mapRows<TScoreAveragesRow>(m_db.query(sql, {userId, level}), scoreAverages);
}

TRows<TAverageRow> TDatabaseOperations::userPhonemeAverages(int userId) {
    const TSqlRows r =
        m_db.query("SELECT UPS_PHONEME, COUNT(UPS_PRON), " + m_db.roundedAvgSql("AVG(UPS_PRON)") +
                     " FROM USER_PHONEME_SCORE WHERE UPS_USR_ID = ? GROUP BY "
                     "UPS_PHONEME ORDER BY UPS_PHONEME",
                 {userId});
    return mapRows<TAverageRow>(r, [](const TSqlRows& q, int i) {
        return TAverageRow{q.integer(i, 0), -1, q.integer(i, 1, 0), q.integer(i, 2, 0)};
    });
}

TRows<TWeakPhonemeRow> TDatabaseOperations::weakest(int accentId, int userId,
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
    return mapRows<TWeakPhonemeRow>(
        m_db.query(sql, {accentId, userId}), [](const TSqlRows& q, int i) {
            return TWeakPhonemeRow{q.integer(i, 0), q.integer(i, 1, 0), q.integer(i, 2, 0)};
        });
}

TRows<TWeakPhonemeRow> TDatabaseOperations::weakestPhonemes(int accentId, int userId) {
    return weakest(accentId, userId, QString());
}

TRows<TWeakPhonemeRow> TDatabaseOperations::weakestVowels(int accentId, int userId) {
    return weakest(accentId, userId, "AND (PHONEMES.PHN_VOWEL = 1) ");
}

TRows<TWeakPhonemeRow> TDatabaseOperations::weakestConsonants(int accentId, int userId) {
    return weakest(accentId, userId, "AND (PHONEMES.PHN_VOWEL = 0) ");
}

TRows<TCountRow> TDatabaseOperations::countLessonsByPhoneme(int accentId, int male) {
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
    return mapRows<TCountRow>(m_db.query(sql, {accentId, male, accentId, male, accentId, male}),
                              countRow);
}

TRows<TAverageRow> TDatabaseOperations::userLessonAverages(int userId) {
    return mapRows<TAverageRow>(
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

int TDatabaseOperations::findTheme(int accentId, const QString& name, int level) {
    return m_db
        .query(
            "SELECT THM_ID FROM THEMES WHERE (THM_ACC_ID = ?) AND (THM_NAME = ?) AND "
            "(THM_LEVEL = ?)",
            {accentId, txt(name), level})
        .firstInt(-1);
}

int TDatabaseOperations::addTheme(const TTheme& theme) {
    return int(m_db.insertReturningId(
        "INSERT INTO THEMES (THM_ACC_ID, THM_NAME, THM_LEVEL, THM_DESCRIPTION) VALUES (?, ?, ?, ?)",
        {theme.accentId, txt(theme.name), theme.level, txt(theme.description)}, "THM_ID"));
}

bool TDatabaseOperations::updateTheme(const TTheme& theme) {
    int rows = 0;
    return m_db.command(
               "UPDATE THEMES SET THM_ACC_ID = ?, THM_NAME = ?, THM_LEVEL = ?, "
               "THM_DESCRIPTION = ? WHERE (THM_ID = ?)",
               {theme.accentId, txt(theme.name), theme.level, txt(theme.description), theme.id},
               &rows) &&
           rows > 0;
}

int TDatabaseOperations::findThemeItem(int themeId, const QString& name, int itemType, int male) {
    return m_db
        .query(
            "SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_NAME = ?) AND "
            "(THI_TIT_TYPE = ?) AND (THI_MALE = ?) ORDER BY THI_ID",
            {themeId, txt(name), itemType, male})
        .firstInt(-1);
}

int TDatabaseOperations::findThemeItemByFile(int themeId, const QString& name,
                                             const QString& fileName, int itemType, int male) {
    return m_db
        .query(
            "SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_NAME = ?) AND "
            "(THI_FILENAME = ?) AND (THI_TIT_TYPE = ?) AND (THI_MALE = ?)",
            {themeId, txt(name), txt(fileName), itemType, male})
        .firstInt(-1);
}

int TDatabaseOperations::findThemeItemByName(const QString& name, int itemType, int male) {
    return m_db
        .query("SELECT THI_ID FROM THEME_ITEMS WHERE " + m_db.upperEqualsSql("THI_NAME") +
                   " AND (THI_TIT_TYPE = ?) AND (THI_MALE = ?) ORDER BY THI_ID" + m_db.limitSql(1),
               {txt(name), itemType, male})
        .firstInt(-1);
}

int TDatabaseOperations::findItemInTheme(int accentId, int themeId, int male, const QString& name,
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

int TDatabaseOperations::findItemForAccent(int accentId, int male, const QString& name,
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

bool TDatabaseOperations::saveThemeItem(TThemeItem& item) {
    const TThemeItem before = item;
    const bool ok = m_db.runInTransaction([&] {
        const QVariantList values = {item.themeId,   txt(item.name),      item.itemType,
                                     item.male,      item.index,          txt(item.fileName),
                                     txt(item.kind), txt(item.definition)};
        if (item.id < 0) {
            const qint64 id = m_db.insertReturningId(
                "INSERT INTO THEME_ITEMS (THI_THM_ID, THI_NAME, THI_TIT_TYPE, THI_MALE, "
                "THI_INDEX, THI_FILENAME, THI_TYPE, THI_DEFINITION) VALUES (?, ?, ?, ?, ?, ?, ?, "
                "?)",
                values, "THI_ID");
            if (id < 0) return false;
            item.id = int(id);
        } else {
            int rows = 0;
            if (!m_db.command("UPDATE THEME_ITEMS SET THI_THM_ID = ?, THI_NAME = ?, "
                            "THI_TIT_TYPE = ?, THI_MALE = ?, THI_INDEX = ?, THI_FILENAME = ?, "
                            "THI_TYPE = ?, THI_DEFINITION = ? WHERE (THI_ID = ?)",
                            values + Q{item.id}, &rows) ||
                rows == 0)
                return false;
        }
        for (TWrd& word : item.words) {
            if (word.itemId < 0) word.itemId = item.id;
            if (!saveWord(word)) return false;
        }
        return true;
    });
    // Ids handed out inside a transaction that rolled back are void.
    if (!ok) item = before;
    return ok;
}

bool TDatabaseOperations::saveWord(TWrd& word) {
    const TWrd before = word;
    const bool ok = m_db.runInTransaction([&] {
        if (word.id < 0) {
            const qint64 id = m_db.insertReturningId(
                "INSERT INTO WORDS (WRD_THI_ID, WRD_WORD, WRD_INDEX) VALUES (?, ?, ?)",
                {word.itemId, txt(word.word), word.index}, "WRD_ID");
            if (id < 0) return false;
            word.id = int(id);
        } else {
            int rows = 0;
            if (!m_db.command("UPDATE WORDS SET WRD_THI_ID = ?, WRD_WORD = ?, WRD_INDEX = ? WHERE "
                            "(WRD_ID = ?)",
                            {word.itemId, txt(word.word), word.index, word.id}, &rows) ||
                rows == 0)
                return false;
        }
        for (TSyllable& syllable : word.syllables) {
            if (syllable.wordId < 0) syllable.wordId = word.id;
            if (!saveSyllable(syllable)) return false;
        }
        return true;
    });
    if (!ok) word = before;
    return ok;
}

bool TDatabaseOperations::saveSyllable(TSyllable& syllable) {
    const TSyllable before = syllable;
    const bool ok = m_db.runInTransaction([&] {
        const QVariantList values = {syllable.wordId, txt(syllable.name), syllable.index,
                                     syllable.pitch, syllable.stress};
        if (syllable.id < 0) {
            const qint64 id = m_db.insertReturningId(
                "INSERT INTO SYLLABLES (SYL_WRD_ID, SYL_NAME, SYL_INDEX, SYL_PITCH, SYL_STRESS) "
                "VALUES (?, ?, ?, ?, ?)",
                values, "SYL_ID");
            if (id < 0) return false;
            syllable.id = int(id);
        } else {
            int rows = 0;
            if (!m_db.command("UPDATE SYLLABLES SET SYL_WRD_ID = ?, SYL_NAME = ?, SYL_INDEX = ?, "
                            "SYL_PITCH = ?, SYL_STRESS = ? WHERE (SYL_ID = ?)",
                            values + Q{syllable.id}, &rows) ||
                rows == 0)
                return false;
        }
        for (TSyllablePhoneme& phoneme : syllable.phonemes) {
            if (phoneme.syllableId < 0) phoneme.syllableId = syllable.id;
            if (!saveSyllablePhoneme(phoneme)) return false;
        }
        return true;
    });
    if (!ok) syllable = before;
    return ok;
}

bool TDatabaseOperations::saveSyllablePhoneme(TSyllablePhoneme& phoneme) {
    const QVariantList values = {phoneme.syllableId, phoneme.index, phoneme.phonemeValue,
                                 phoneme.display,    phoneme.start, phoneme.stop};
    if (phoneme.id < 0) {
        const qint64 id = m_db.insertReturningId(
            "INSERT INTO SYLLABLE_PHONEMES (SYP_SYL_ID, SYP_INDEX, SYP_PHN_VALUE, SYP_DISPLAY, "
            "SYP_START, SYP_STOP) VALUES (?, ?, ?, ?, ?, ?)",
            values, "SYP_ID");
        if (id < 0) return false;
        phoneme.id = int(id);
        return true;
    }
    int rows = 0;
    return m_db.command(
               "UPDATE SYLLABLE_PHONEMES SET SYP_SYL_ID = ?, SYP_INDEX = ?, "
               "SYP_PHN_VALUE = ?, SYP_DISPLAY = ?, SYP_START = ?, SYP_STOP = ? WHERE "
               "(SYP_ID = ?)",
               values + Q{phoneme.id}, &rows) &&
           rows > 0;
}
