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
    out.Ok = rows.Ok;
    if (!rows.Ok) return out;
    out.Rows.reserve(rows.Count());
    for (int i = 0; i < rows.Count(); ++i) out.Rows.append(make(rows, i));
    return out;
}

TRows<int> idRows(const TSqlRows& rows) {
    return mapRows<int>(rows, [](const TSqlRows& r, int i) { return r.Int(i, 0); });
}

TRows<QString> textRows(const TSqlRows& rows) {
    return mapRows<QString>(rows, [](const TSqlRows& r, int i) { return r.Text(i, 0); });
}

// id, band, name, overall, definition
TScoredItemRow scoredItem(const TSqlRows& r, int i) {
    TScoredItemRow row;
    row.ItemId = r.Int(i, 0);
    row.Band = r.Int(i, 1, 0);
    row.Name = r.Text(i, 2);
    row.Overall = r.Int(i, 3, -1);
    row.Definition = r.Text(i, 4);
    return row;
}

TScoredLessonRow scoredLesson(const TSqlRows& r, int i) {
    TScoredLessonRow row;
    row.Id = r.Int(i, 0);
    row.Band = r.Int(i, 1, 0);
    row.Name = r.Text(i, 2);
    row.Overall = r.Int(i, 3, -1);
    row.Definition = r.Text(i, 4);
    row.LessonType = r.Int(i, 5, 0);
    return row;
}

TScoreAveragesRow scoreAverages(const TSqlRows& r, int i) {
    TScoreAveragesRow row;
    row.Level = r.Int(i, 0);
    row.Count = r.Int(i, 1, 0);
    row.Overall = r.Int(i, 2, 0);
    row.Pron = r.Int(i, 3, 0);
    row.Pitch = r.Int(i, 4, 0);
    row.Timing = r.Int(i, 5, 0);
    row.Loudness = r.Int(i, 6, 0);
    return row;
}

QVariantList scoreValues(const TScores& s) {
    return {s.Overall, s.Pron, s.Pitch, s.Timing, s.Loudness};
}

QString homePassword() {
    return dtmUtilities ? dtmUtilities->HomePassword : QStringLiteral("VARNHOME");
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

TDatabaseOperations::TDatabaseOperations(TdtmDatabase& database) : db(database) {
    if (!dtmOperations) dtmOperations = this;
}

TDatabaseOperations::~TDatabaseOperations() {
    if (dtmOperations == this) dtmOperations = nullptr;
}

TProgressLocation TDatabaseOperations::Location() const {
    if (locationSet) return location_;
    if (dtmUtilities) return dtmUtilities->ProgressLocation;
    return db.Dialect() == TSqlDialect::Postgres ? TProgressLocation::Server
                                                 : TProgressLocation::Home;
}

// ---- content reads ------------------------------------------------------------------------------

TTheme TDatabaseOperations::LoadTheme(int themeId) {
    const TSqlRows r = db.Query(
        "SELECT THM_ID, THM_ACC_ID, THM_NAME, THM_LEVEL, THM_DESCRIPTION FROM THEMES WHERE "
        "(THM_ID = ?)",
        {themeId});
    TTheme theme;
    if (!r.Ok || r.IsEmpty()) return theme;
    theme.Id = r.Int(0, 0);
    theme.AccentId = r.Int(0, 1);
    theme.Name = r.Text(0, 2);
    theme.Level = r.Int(0, 3, 0);
    theme.Description = r.Text(0, 4);
    return theme;
}

TRows<int> TDatabaseOperations::ListThemeIds() {
    return idRows(db.Query("SELECT THM_ID FROM THEMES ORDER BY THM_ID"));
}

TRows<TCatalogueThemeRow> TDatabaseOperations::ListThemesForCatalogue() {
    const bool withUnit = db.HasThemeUnitColumn;
    const TSqlRows r = db.Query(withUnit ? "SELECT THM_ID, THM_ACC_ID, THM_LEVEL, THM_NAME, "
                                           "THM_UNIT_ID FROM THEMES ORDER BY THM_ID"
                                         : "SELECT THM_ID, THM_ACC_ID, THM_LEVEL, THM_NAME FROM "
                                           "THEMES ORDER BY THM_ID");
    return mapRows<TCatalogueThemeRow>(r, [withUnit](const TSqlRows& q, int i) {
        TCatalogueThemeRow row;
        row.Id = q.Int(i, 0);
        row.AccentId = q.Int(i, 1);
        row.Level = q.Int(i, 2, 0);
        row.Name = q.Text(i, 3);
        row.UnitId = withUnit ? q.Int(i, 4) : -1;
        return row;
    });
}

int TDatabaseOperations::CountThemes() {
    return db.Query("SELECT COUNT(*) FROM THEMES").FirstInt(-1);
}

QString TDatabaseOperations::recordingPath(const QString& fileName) const {
    if (PrimarySpeaker.Id < 0 || fileName.isEmpty()) return fileName;
    const auto folder = [](const TSpeaker& speaker) {
        const QString dir =
            dtmUtilities ? dtmUtilities->ExpandPath(speaker.FileDir) : speaker.FileDir;
        QString out = slashes(dir);
        if (!out.isEmpty() && !out.endsWith('/')) out += '/';
        return out;
    };
    const QString name = slashes(fileName);
    const QString primary = folder(PrimarySpeaker) + name;
    if (QFileInfo::exists(primary)) return primary;
    return folder(SecondarySpeaker) + name;
}

TThemeItem TDatabaseOperations::LoadThemeItem(int itemId) {
    const TSqlRows r = db.Query(
        "SELECT THI_ID, THI_THM_ID, THI_NAME, THI_TIT_TYPE, THI_MALE, THI_INDEX, THI_FILENAME, "
        "THI_TYPE, THI_DEFINITION, THEMES.THM_ACC_ID FROM THEME_ITEMS LEFT JOIN THEMES ON "
        "THEMES.THM_ID = THEME_ITEMS.THI_THM_ID WHERE THI_ID = ?",
        {itemId});
    TThemeItem item;
    if (!r.Ok || r.IsEmpty()) return item;
    item.Id = r.Int(0, 0);
    item.ThemeId = r.Int(0, 1);
    item.Name = r.Text(0, 2);
    item.ItemType = r.Int(0, 3, 0);
    item.Male = r.Int(0, 4, 0);
    item.Index = r.Int(0, 5, 0);
    item.FileName = recordingPath(r.Text(0, 6));
    item.Kind = r.Text(0, 7);
    item.Definition = r.Text(0, 8);
    item.AccentId = r.Int(0, 9, 0);

    const TSqlRows words =
        db.Query("SELECT WRD_ID FROM WORDS WHERE WRD_THI_ID = ? ORDER BY WRD_INDEX", {itemId});
    if (!words.Ok) return TThemeItem{};
    for (int i = 0; i < words.Count(); ++i) {
        const int id = words.Int(i, 0);
        if (id < 0) continue;
        const TWrd word = LoadWord(id);
        // A tree with a hole would be a partial answer.
        if (word.Id < 0) return TThemeItem{};
        item.Words.append(word);
    }
    return item;
}

TWrd TDatabaseOperations::LoadWord(int wordId) {
    const TSqlRows r = db.Query(
        "SELECT WRD_ID, WRD_THI_ID, WRD_WORD, WRD_INDEX FROM WORDS WHERE WRD_ID = ?", {wordId});
    TWrd word;
    if (!r.Ok || r.IsEmpty()) return word;
    const TSqlRows ids =
        db.Query("SELECT SYL_ID FROM SYLLABLES WHERE SYL_WRD_ID = ? ORDER BY SYL_INDEX", {wordId});
    if (!ids.Ok) return word;
    TSyllables syllables;
    for (int i = 0; i < ids.Count(); ++i) {
        const int id = ids.Int(i, 0);
        if (id < 0) continue;
        const TSyllable syllable = LoadSyllable(id);
        if (syllable.Id < 0) return word;
        syllables.append(syllable);
    }
    word.Id = r.Int(0, 0);
    word.ItemId = r.Int(0, 1);
    word.Word = r.Text(0, 2);
    word.Index = r.Int(0, 3, 0);
    word.Syllables = syllables;
    if (!syllables.isEmpty()) {
        word.Start = syllables.first().Start;
        word.Stop = syllables.last().Stop;
    }
    return word;
}

TSyllable TDatabaseOperations::LoadSyllable(int syllableId) {
    const TSqlRows r = db.Query(
        "SELECT SYL_ID, SYL_WRD_ID, SYL_NAME, SYL_INDEX, SYL_PITCH, SYL_STRESS FROM SYLLABLES "
        "WHERE SYL_ID = ?",
        {syllableId});
    TSyllable syllable;
    if (!r.Ok || r.IsEmpty()) return syllable;
    const TSqlRows ids =
        db.Query("SELECT SYP_ID FROM SYLLABLE_PHONEMES WHERE SYP_SYL_ID = ? ORDER BY SYP_INDEX",
                 {syllableId});
    if (!ids.Ok) return syllable;
    TSyllablePhonemes phonemes;
    for (int i = 0; i < ids.Count(); ++i) {
        const int id = ids.Int(i, 0);
        if (id < 0) continue;
        const TSyllablePhoneme phoneme = LoadSyllablePhoneme(id);
        if (phoneme.Id < 0) return syllable;
        phonemes.append(phoneme);
    }
    syllable.Id = r.Int(0, 0);
    syllable.WordId = r.Int(0, 1);
    syllable.Name = r.Text(0, 2);
    syllable.Index = r.Int(0, 3, 0);
    syllable.Pitch = r.Int(0, 4, 0);
    syllable.Stress = r.Int(0, 5, 0);
    syllable.Phonemes = phonemes;
    if (!phonemes.isEmpty()) {
        syllable.Start = phonemes.first().Start;
        syllable.Stop = phonemes.last().Stop;
    }
    return syllable;
}

TSyllablePhoneme TDatabaseOperations::LoadSyllablePhoneme(int id) {
    const TSqlRows r = db.Query(
        "SELECT SYP_ID, SYP_SYL_ID, SYP_PHN_VALUE, SYP_DISPLAY, SYP_START, SYP_STOP, SYP_INDEX "
        "FROM SYLLABLE_PHONEMES WHERE SYP_ID = ?",
        {id});
    TSyllablePhoneme phoneme;
    if (!r.Ok || r.IsEmpty()) return phoneme;
    phoneme.Id = r.Int(0, 0);
    phoneme.SyllableId = r.Int(0, 1);
    phoneme.PhonemeValue = r.Int(0, 2, 0);
    phoneme.Display = r.Int(0, 3, 0);
    phoneme.Start = r.Int(0, 4, 0);
    phoneme.Stop = r.Int(0, 5, 0);
    phoneme.Index = r.Int(0, 6, 0);
    return phoneme;
}

QString TDatabaseOperations::GetItemDefinition(int itemId) {
    return db.Query("SELECT THI_DEFINITION FROM THEME_ITEMS WHERE THI_ID = ?", {itemId}).Text(0, 0);
}

TRows<TScoredItemRow> TDatabaseOperations::themeItemsWithScores(int themeId, int itemType, int male,
                                                                int userId, const QString& order) {
    // The user's score joins in the ON clause, so an item another user scored still shows.
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + db.ScoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "LEFT OUTER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID AND "
        "UTP.UTP_USER_ID = ? WHERE THEME_ITEMS.THI_THM_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = ? "
        "AND THEME_ITEMS.THI_MALE = ? ORDER BY " +
        order;
    return mapRows<TScoredItemRow>(db.Query(sql, {userId, themeId, itemType, male}), scoredItem);
}

TRows<TScoredItemRow> TDatabaseOperations::ListThemeItemsWithScores(int themeId, int itemType,
                                                                    int male, int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId,
                                "THEME_ITEMS.THI_NAME, THEME_ITEMS.THI_ID");
}

TRows<TScoredItemRow> TDatabaseOperations::ListThemeItemsWithScoresById(int themeId, int itemType,
                                                                        int male, int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId, "THEME_ITEMS.THI_ID");
}

TRows<TScoredItemRow> TDatabaseOperations::ListVocabularyItems(int themeId, int itemType, int male,
                                                               int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId,
                                "THEME_ITEMS.THI_NAME, THEME_ITEMS.THI_ID");
}

TRows<int> TDatabaseOperations::ListRolePlayItemIds(int themeId, int male) {
    return idRows(
        db.Query("SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_MALE = ?) AND "
                 "(THI_TIT_TYPE = 3) ORDER BY THI_ID",
                 {themeId, male}));
}

TRows<TScoredItemRow> TDatabaseOperations::SearchDictionary(const QString& text,
                                                            TdtmDatabase::TLikeMode mode, int male,
                                                            int accentId, int userId) {
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + db.ScoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEMES INNER "
        "JOIN THEME_ITEMS ON THEMES.THM_ID = THEME_ITEMS.THI_THM_ID LEFT JOIN "
        "USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID AND UTP.UTP_USER_ID = ? "
        "WHERE " +
        db.LikeSql("THEME_ITEMS.THI_NAME") +
        " AND THEME_ITEMS.THI_MALE = ? AND THEME_ITEMS.THI_TIT_TYPE = 2 AND THEMES.THM_ACC_ID = ? "
        "ORDER BY THEME_ITEMS.THI_NAME, THEME_ITEMS.THI_ID";
    return mapRows<TScoredItemRow>(
        db.Query(sql, {userId, TdtmDatabase::LikePattern(text, mode), male, accentId}), scoredItem);
}

TRows<TScoredItemRow> TDatabaseOperations::ListWeakestWords(int userId) {
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + db.ScoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "INNER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID WHERE "
        "UTP.UTP_USER_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = 2 ORDER BY UTP.UTP_OVERALL, "
        "THEME_ITEMS.THI_ID" +
        db.LimitSql(5);
    return mapRows<TScoredItemRow>(db.Query(sql, {userId}), scoredItem);
}

TRows<TScoredItemRow> TDatabaseOperations::ListScoredWords(int userId) {
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + db.ScoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "INNER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID WHERE "
        "UTP.UTP_USER_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = 2 ORDER BY UTP.UTP_OVERALL, "
        "THEME_ITEMS.THI_ID";
    return mapRows<TScoredItemRow>(db.Query(sql, {userId}), scoredItem);
}

TRows<TPhonemeRow> TDatabaseOperations::ListPhonemes() {
    const TSqlRows r = db.Query(
        "SELECT PHN_ID, PHN_ACC_ID, PHN_VALUE, PHN_NAME, PHN_FILENAME, PHN_MOUTH_IMAGE, PHN_VOWEL "
        "FROM PHONEMES ORDER BY PHN_WEIGHT DESC, PHN_ID");
    return mapRows<TPhonemeRow>(r, [](const TSqlRows& q, int i) {
        TPhonemeRow row;
        row.Id = q.Int(i, 0);
        row.AccentId = q.Int(i, 1);
        row.Value = q.Int(i, 2, 0);
        row.Name = q.Text(i, 3);
        row.FileName = q.Text(i, 4);
        row.MouthImage = q.Text(i, 5);
        row.Vowel = q.Int(i, 6, 0);
        return row;
    });
}

TVowelRange TDatabaseOperations::GetAccentVowelRange(int accentId, int male) {
    const TSqlRows r = db.Query(
        "SELECT ACV_ACC_ID, MIN(XVAL), MAX(XVAL), MIN(YVAL), MAX(YVAL) FROM ACCENT_VOWELS WHERE "
        "(ACV_MALE = ?) AND (ACV_ACC_ID = ?) GROUP BY ACV_ACC_ID",
        {male, accentId});
    TVowelRange range;
    if (!r.Ok || r.IsEmpty()) return range;
    range.MinX = r.Int(0, 1, 0);
    range.MaxX = r.Int(0, 2, 0);
    range.MinY = r.Int(0, 3, 0);
    range.MaxY = r.Int(0, 4, 0);
    return range;
}

TRows<TAccentVowelRow> TDatabaseOperations::ListAccentVowels(int accentId, int male) {
    const TSqlRows r = db.Query(
        "SELECT ACV_PHN_VALUE, YVAL, XVAL FROM ACCENT_VOWELS WHERE (ACV_ACC_ID = ?) AND "
        "(ACV_MALE = ?) ORDER BY ACV_PHN_VALUE",
        {accentId, male});
    return mapRows<TAccentVowelRow>(r, [](const TSqlRows& q, int i) {
        return TAccentVowelRow{q.Int(i, 0, 0), q.Int(i, 1, 0), q.Int(i, 2, 0)};
    });
}

TSpeaker TDatabaseOperations::LoadSpeaker(int accentId, int male) {
    const TSqlRows r = db.Query(
        "SELECT SPK_ID, SPK_NAME, SPK_ACC_ID, SPK_MALE, SPK_FILE_DIR FROM SPEAKERS WHERE "
        "(SPK_ACC_ID = ?) AND (SPK_MALE = ?) ORDER BY SPK_ID",
        {accentId, male});
    TSpeaker speaker;
    if (!r.Ok || r.IsEmpty()) return speaker;
    speaker.Id = r.Int(0, 0);
    speaker.Name = r.Text(0, 1);
    speaker.AccentId = r.Int(0, 2);
    speaker.Male = r.Int(0, 3, 0);
    speaker.FileDir = r.Text(0, 4);
    return speaker;
}

TRows<QString> TDatabaseOperations::ListAccentNamesWithThemes() {
    return textRows(db.Query(
        "SELECT DISTINCT ACCENTS.ACC_NAME FROM ACCENTS INNER JOIN THEMES ON ACCENTS.ACC_ID = "
        "THEMES.THM_ACC_ID ORDER BY ACCENTS.ACC_NAME"));
}

QString TDatabaseOperations::GetAccentName(int accentId) {
    return db.Query("SELECT ACC_NAME FROM ACCENTS WHERE (ACC_ID = ?)", {accentId}).Text(0, 0);
}

int TDatabaseOperations::FindAccentId(const QString& name) {
    return db.Query("SELECT ACC_ID FROM ACCENTS WHERE ACC_NAME = ?", {txt(name)}).FirstInt(-1);
}

QString TDatabaseOperations::GetNationalityName(int nationalityId) {
    return db.Query("SELECT NAT_LANGUAGE FROM NATIONALITY WHERE NAT_ID = ?", {nationalityId})
        .Text(0, 0);
}

int TDatabaseOperations::FindNationalityId(const QString& name) {
    return db.Query("SELECT NAT_ID FROM NATIONALITY WHERE NAT_LANGUAGE = ?", {txt(name)})
        .FirstInt(-1);
}

TRows<QString> TDatabaseOperations::ListNationalities() {
    return textRows(db.Query("SELECT NAT_LANGUAGE FROM NATIONALITY ORDER BY NAT_LANGUAGE"));
}

QString TDatabaseOperations::LevelName(int level) const {
    switch (level) {
        case 1:
            return dtmUtilities ? dtmUtilities->TxtBeginner : QStringLiteral("Beginner");
        case 2:
            return dtmUtilities ? dtmUtilities->TxtIntermediate : QStringLiteral("Intermediate");
        case 3:
            return dtmUtilities ? dtmUtilities->TxtAdvanced : QStringLiteral("Advanced");
        default:
            return {};
    }
}

TRows<TUnitRow> TDatabaseOperations::ListUnits() {
    const TSqlRows r = db.Query(
        "SELECT UNIT_ID, UNIT_LEVEL, UNIT_ACC_ID, UNIT_NAME FROM UNITS ORDER BY UNIT_LEVEL, "
        "UNIT_ID");
    return mapRows<TUnitRow>(r, [](const TSqlRows& q, int i) {
        return TUnitRow{q.Int(i, 0), q.Int(i, 1, 0), q.Int(i, 2), q.Text(i, 3)};
    });
}

// ---- sound lessons
// --------------------------------------------------------------------------------

TSoundLesson TDatabaseOperations::LoadSoundLesson(int lessonId) {
    const TSqlRows r = db.Query(
        "SELECT SOL_ID, SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1, SOL_THI_ID2, "
        "SOL_PHNM_1, SOL_PHNM_2 FROM SOUND_LESSONS WHERE (SOL_ID = ?)",
        {lessonId});
    TSoundLesson lesson;
    if (!r.Ok || r.IsEmpty()) return lesson;
    lesson.Id = r.Int(0, 0);
    lesson.Name = r.Text(0, 1);
    lesson.LessonType = r.Int(0, 2, 0);
    lesson.AccentId = r.Int(0, 3);
    lesson.Male = r.Int(0, 4, 0);
    lesson.ItemId1 = r.Int(0, 5);
    lesson.ItemId2 = r.Int(0, 6);
    lesson.Phoneme1 = r.Int(0, 7, 0);
    lesson.Phoneme2 = r.Int(0, 8, 0);
    return lesson;
}

TRows<TScoredLessonRow> TDatabaseOperations::ListMinimalPairLessons(int accentId, int male,
                                                                    int userId, int phoneme) {
    // The user's score (saved under the phoneme the list was opened for) joins in the ON
    // clause, so a lesson another user has scored still shows.
    const QString sql =
        "SELECT DISTINCT SOUND_LESSONS.SOL_ID, " + db.ScoreBandSql("USP.USP_OVERALL") +
        ", SOUND_LESSONS.SOL_NAME, USP.USP_OVERALL, '', SOUND_LESSONS.SOL_SLT_ID FROM "
        "SOUND_LESSONS LEFT JOIN USER_SL_PROGRESS USP ON SOUND_LESSONS.SOL_ID = USP.USP_SOL_ID "
        "AND USP.USP_USR_ID = ? AND USP.USP_PHNM_VAL = ? WHERE SOUND_LESSONS.SOL_SLT_ID = 1 AND "
        "SOUND_LESSONS.SOL_ACC_ID = ? AND SOUND_LESSONS.SOL_MALE = ? AND "
        "(SOUND_LESSONS.SOL_PHNM_1 = ? OR SOUND_LESSONS.SOL_PHNM_2 = ?) ORDER BY "
        "SOUND_LESSONS.SOL_NAME, SOUND_LESSONS.SOL_ID";
    return mapRows<TScoredLessonRow>(
        db.Query(sql, {userId, phoneme, accentId, male, phoneme, phoneme}), scoredLesson);
}

TRows<TScoredLessonRow> TDatabaseOperations::ListWordLessons(int accentId, int male, int userId,
                                                             int phoneme) {
    // One row per lesson, however often the phoneme occurs in its word.
    const QString sql =
        "SELECT SOUND_LESSONS.SOL_THI_ID1, " + db.ScoreBandSql("USP.USP_OVERALL") +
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
    return mapRows<TScoredLessonRow>(db.Query(sql, {userId, phoneme, accentId, male, phoneme}),
                                     scoredLesson);
}

int TDatabaseOperations::FindWordLessonForItem(int accentId, int male, int itemId) {
    return db
        .Query(
            "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_SLT_ID = 2) AND (SOL_ACC_ID = ?) AND "
            "(SOL_MALE = ?) AND (SOL_THI_ID1 = ?) ORDER BY SOL_ID",
            {accentId, male, itemId})
        .FirstInt(-1);
}

int TDatabaseOperations::FindMinimalPairLesson(int accentId, int male, int itemId1, int itemId2) {
    return db
        .Query(
            "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_SLT_ID = 1) AND (SOL_ACC_ID = ?) AND "
            "(SOL_MALE = ?) AND (SOL_THI_ID1 = ?) AND (SOL_THI_ID2 = ?) ORDER BY SOL_ID",
            {accentId, male, itemId1, itemId2})
        .FirstInt(-1);
}

TSoundLesson TDatabaseOperations::LoadSoundLessonByName(const QString& name, int lessonType,
                                                        int accentId, int male) {
    const int id = db.Query(
                         "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_NAME = ?) AND "
                         "(SOL_SLT_ID = ?) AND (SOL_ACC_ID = ?) AND (SOL_MALE = ?) ORDER BY "
                         "SOL_ID",
                         {txt(name), lessonType, accentId, male})
                       .FirstInt(-1);
    return id < 0 ? TSoundLesson{} : LoadSoundLesson(id);
}

int TDatabaseOperations::AddMinimalPairLesson(const QString& name, int accentId, int male,
                                              int itemId1, int itemId2, int phoneme1,
                                              int phoneme2) {
    return int(db.InsertReturningId(
        "INSERT INTO SOUND_LESSONS (SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1, "
        "SOL_THI_ID2, SOL_PHNM_1, SOL_PHNM_2) VALUES (?, 1, ?, ?, ?, ?, ?, ?)",
        {txt(name), accentId, male, itemId1, itemId2, phoneme1, phoneme2}, "SOL_ID"));
}

int TDatabaseOperations::AddWordLesson(const QString& name, int accentId, int male, int itemId) {
    return int(db.InsertReturningId(
        "INSERT INTO SOUND_LESSONS (SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1) "
        "VALUES (?, 2, ?, ?, ?)",
        {txt(name), accentId, male, itemId}, "SOL_ID"));
}

// ---- users, classes and log-ins ---------------------------------------------------------------

TUser TDatabaseOperations::LoadUser(int userId) {
    const bool levels = db.HasUserLevelColumn;
    QString sql = QStringLiteral("SELECT ") + kUserColumns;
    if (levels) sql += kUserLevelColumns;
    sql += QStringLiteral(" FROM USERS WHERE (USR_ID = ?)");
    const TSqlRows r = db.Query(sql, {userId});
    TUser user;
    if (!r.Ok || r.IsEmpty()) return user;
    user.Id = r.Int(0, 0);
    user.Name = r.Text(0, 1);
    user.Logon = r.Text(0, 2);
    user.Password = r.Text(0, 3);
    user.Email = r.Text(0, 4);
    user.Male = r.Int(0, 5, 0);
    user.AccentId = r.Int(0, 6);
    user.NationalityId = r.Int(0, 7);
    user.GroupId = r.Int(0, 8, 0);
    if (levels) {
        user.Level = r.Int(0, 9, 0);
        user.LastLogin = r.DateTime(0, 10);
        user.StartDate = r.DateTime(0, 11);
        for (int level = 0; level < 5; ++level) {
            user.Levels[level].Count = r.Int(0, 12 + 2 * level, 0);
            user.Levels[level].Time = r.Int(0, 13 + 2 * level, 0);
        }
    }
    return user;
}

TUser TDatabaseOperations::LoadUserByLogon(const QString& logon) {
    if (Location() == TProgressLocation::Web) {
        if (!Server.GetServerUser) return TUser{};
        return Server.GetServerUser(dtmUtilities ? dtmUtilities->Group : 0, logon);
    }
    const int id =
        db.Query("SELECT USR_ID FROM USERS WHERE USR_LOGON = ?", {txt(logon)}).FirstInt(-1);
    return id < 0 ? TUser{} : LoadUser(id);
}

TRows<QString> TDatabaseOperations::ListLogons() {
    return textRows(db.Query("SELECT USR_LOGON FROM USERS ORDER BY USR_LOGON"));
}

int TDatabaseOperations::CountUsers() {
    return db.Query("SELECT COUNT(USR_ID) FROM USERS").FirstInt(-1);
}

TRows<TUserListRow> TDatabaseOperations::ListUsersWithAccentAndLanguage() {
    const TSqlRows r = db.Query(
        "SELECT USERS.USR_ID, USERS.USR_NAME, USERS.USR_LOGON, ACCENTS.ACC_NAME, "
        "NATIONALITY.NAT_LANGUAGE FROM ACCENTS INNER JOIN USERS ON ACCENTS.ACC_ID = "
        "USERS.USR_ACC_ID INNER JOIN NATIONALITY ON USERS.USR_NAT_ID = NATIONALITY.NAT_ID ORDER "
        "BY USERS.USR_NAME, USERS.USR_ID");
    return mapRows<TUserListRow>(r, [](const TSqlRows& q, int i) {
        return TUserListRow{q.Int(i, 0), q.Text(i, 1), q.Text(i, 2), q.Text(i, 3), q.Text(i, 4)};
    });
}

// The value to store for the user's password: the stored one when the user's Password still
// equals it (or, for a home user, when it already holds the placeholder), else a new hash.
bool TDatabaseOperations::storedPassword(const TUser& user, QString* stored) {
    const bool home = Location() == TProgressLocation::Home;
    const QString plain = home ? homePassword() : user.Password;
    if (user.Id >= 0) {
        const TSqlRows r = db.Query("SELECT USR_PASSWORD FROM USERS WHERE USR_ID = ?", {user.Id});
        if (!r.Ok) return false;
        if (!r.IsEmpty()) {
            const QString current = r.Text(0, 0);
            if (!home && !current.isEmpty() && user.Password == current) {
                *stored = current;
                return true;
            }
            if (home && Passwords::Verify(current, plain) == Passwords::TVerdict::Accepted) {
                *stored = current;
                return true;
            }
        }
    }
    *stored = Passwords::Hash(plain);
    return !stored->isEmpty();
}

bool TDatabaseOperations::saveUser(int mode, TUser& user, bool withKey) {
    if (mode == 2) {
        return db.RunInTransaction([&] {
            int rows = 0;
            return db.Command("DELETE FROM USER_CLASSES WHERE UCL_USR_ID = ?", {user.Id}) &&
                   db.Command("DELETE FROM USERS WHERE (USR_ID = ?)", {user.Id}, &rows) && rows > 0;
        });
    }
    QString password;
    if (mode == 0) {
        TUser fresh;
        fresh.Password = user.Password;
        if (!storedPassword(fresh, &password)) return false;
        if (withKey) {
            if (!db.Command(
                    "INSERT INTO USERS (USR_ID, USR_NAME, USR_LOGON, USR_PASSWORD, "
                    "USR_EMAIL, USR_MALE, USR_ACC_ID, USR_NAT_ID) VALUES (?, ?, ?, ?, ?, ?, "
                    "?, ?)",
                    {user.Id, txt(user.Name), txt(user.Logon), password, txt(user.Email), user.Male,
                     user.AccentId, user.NationalityId}))
                return false;
        } else {
            const qint64 id = db.InsertReturningId(
                "INSERT INTO USERS (USR_NAME, USR_LOGON, USR_PASSWORD, USR_EMAIL, USR_MALE, "
                "USR_ACC_ID, USR_NAT_ID) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {txt(user.Name), txt(user.Logon), password, txt(user.Email), user.Male,
                 user.AccentId, user.NationalityId},
                "USR_ID");
            if (id < 0) return false;
            user.Id = int(id);
        }
    } else if (mode == 1) {
        if (user.Id < 0 || !storedPassword(user, &password)) return false;
        int rows = 0;
        if (!db.Command("UPDATE USERS SET USR_NAME = ?, USR_LOGON = ?, USR_PASSWORD = ?, "
                        "USR_EMAIL = ?, USR_MALE = ?, USR_ACC_ID = ?, USR_NAT_ID = ? WHERE "
                        "(USR_ID = ?)",
                        {txt(user.Name), txt(user.Logon), password, txt(user.Email), user.Male,
                         user.AccentId, user.NationalityId, user.Id},
                        &rows) ||
            rows == 0)
            return false;
    } else {
        return false;
    }
    user.Password = password;
    return true;
}

bool TDatabaseOperations::SaveUserKeyed(int mode, TUser& user) {
    const TUser asGiven = user;
    if (!saveUser(mode, user, true)) return false;
    if (mode == 1 && Server.UpdateServerUser)
        Server.UpdateServerUser(asGiven, GetNationalityName(user.NationalityId),
                                GetAccentName(user.AccentId));
    return true;
}

bool TDatabaseOperations::SaveUserLocal(int mode, TUser& user) {
    const TUser asGiven = user;
    if (!saveUser(mode, user, false)) return false;
    if (mode == 1 && Server.UpdateServerUser)
        Server.UpdateServerUser(asGiven, GetNationalityName(user.NationalityId),
                                GetAccentName(user.AccentId));
    if (mode == 2 && Server.DeleteServerUser) Server.DeleteServerUser(user.Id);
    return true;
}

bool TDatabaseOperations::SaveUserServer(int mode, TUser& user, int classId) {
    TUser asGiven = user;
    const TUser before = user;
    const bool isNew = user.Id < 0;
    const bool ok = db.RunInTransaction([&] {
        if (!saveUser(mode, user, false)) return false;
        if (mode == 2) return true;
        return classId >= 0 ? SetUserClass(user.Id, classId) : RemoveUserFromClasses(user.Id);
    });
    if (!ok) {
        user = before;
        return false;
    }
    asGiven.Id = user.Id;
    if (mode == 1 && Server.UpdateServerUser)
        Server.UpdateServerUser(asGiven, GetNationalityName(user.NationalityId),
                                GetAccentName(user.AccentId));
    if (mode == 0 && isNew && Server.CreateServerUser)
        Server.CreateServerUser(asGiven, GetNationalityName(user.NationalityId),
                                GetAccentName(user.AccentId));
    return true;
}

bool TDatabaseOperations::CheckUserPassword(TUser& user, const QString& typed) {
    if (user.Id < 0) return false;
    const Passwords::TVerdict verdict = Passwords::Verify(user.Password, typed);
    if (verdict == Passwords::TVerdict::Refused) return false;
    if (verdict == Passwords::TVerdict::AcceptedNeedsRehash) {
        // Replace the plain or weaker value, unless someone changed it meanwhile.
        const QString hash = Passwords::Hash(typed);
        int rows = 0;
        if (!hash.isEmpty() &&
            db.Command("UPDATE USERS SET USR_PASSWORD = ? WHERE USR_ID = ? AND USR_PASSWORD = ?",
                       {hash, user.Id, user.Password}, &rows) &&
            rows == 1)
            user.Password = hash;
    }
    return true;
}

bool TDatabaseOperations::RemoveUserFromClasses(int userId) {
    return db.Command("DELETE FROM USER_CLASSES WHERE UCL_USR_ID = ?", {userId});
}

TRows<QString> TDatabaseOperations::ListClassNames(int groupId) {
    if (groupId == -1) return textRows(db.Query("SELECT CLS_NAME FROM CLASSES ORDER BY CLS_NAME"));
    return textRows(db.Query(
        "SELECT CLS_NAME FROM CLASSES WHERE (CLS_GRP_ID = ?) ORDER BY CLS_NAME", {groupId}));
}

QString TDatabaseOperations::GetUserClassName(int userId, int groupId) {
    return db
        .Query(
            "SELECT CLASSES.CLS_NAME FROM USER_CLASSES INNER JOIN CLASSES ON "
            "USER_CLASSES.UCL_CLS_ID = CLASSES.CLS_ID WHERE USER_CLASSES.UCL_USR_ID = ? AND "
            "CLASSES.CLS_GRP_ID = ?",
            {userId, groupId})
        .Text(0, 0);
}

TClassRec TDatabaseOperations::FindClassByName(int groupId, const QString& name) {
    const TSqlRows r =
        groupId == -1
            ? db.Query(
                  "SELECT CLS_ID, CLS_GRP_ID, CLS_NAME FROM CLASSES WHERE (CLS_NAME = ?) "
                  "ORDER BY CLS_ID",
                  {txt(name)})
            : db.Query(
                  "SELECT CLS_ID, CLS_GRP_ID, CLS_NAME FROM CLASSES WHERE (CLS_GRP_ID = ?) "
                  "AND (CLS_NAME = ?) ORDER BY CLS_ID",
                  {groupId, txt(name)});
    TClassRec rec;
    if (!r.Ok || r.IsEmpty()) return rec;
    rec.Id = r.Int(0, 0);
    rec.GroupId = r.Int(0, 1, 0);
    rec.Name = r.Text(0, 2);
    return rec;
}

bool TDatabaseOperations::SetUserClass(int userId, int classId) {
    return db.Upsert("USER_CLASSES", {"UCL_USR_ID"}, {userId}, {"UCL_CLS_ID"}, {classId});
}

bool TDatabaseOperations::RecordLogin(int userId) {
    return db.Command(
        "INSERT INTO USER_LOGINS (USL_USR_ID, USL_LOGIN_DTTM) VALUES (?, " + db.NowSql() + ")",
        {userId});
}

bool TDatabaseOperations::RecordLogout(int userId) {
    return db.Command("UPDATE USER_LOGINS SET USL_LOGOUT_DTTM = " + db.NowSql() +
                          " WHERE (USL_USR_ID = ?) AND (USL_ID = (SELECT MAX(USL_ID) FROM "
                          "USER_LOGINS WHERE USL_USR_ID = ?))",
                      {userId, userId});
}

// ---- score writes
// -----------------------------------------------------------------------------------

bool TDatabaseOperations::SaveThemeItemScore(int userId, int themeId, int itemId, int itemType,
                                             const QString& themeName, const QString& itemName,
                                             const TScores& scores) {
    return db.Upsert("USER_THEME_PROGRESS", {"UTP_USER_ID", "UTP_THI_ID"}, {userId, itemId},
                     {"UTP_THM_ID", "UTP_THI_THM_NAME", "UTP_THI_NAME", "UTP_THI_TIT_TYPE",
                      "UTP_OVERALL", "UTP_PRON", "UTP_PITCH", "UTP_TIMING", "UTP_LOUDNESS"},
                     Q{themeId, txt(themeName), txt(itemName), itemType} + scoreValues(scores));
}

bool TDatabaseOperations::SaveSoundLessonScore(int userId, int lessonId, int lessonType,
                                               const QString& lessonName, const TScores& scores,
                                               int phoneme) {
    // The phoneme is a number in the row and in the key.
    return db.Upsert(
        "USER_SL_PROGRESS", {"USP_USR_ID", "USP_SOL_ID", "USP_SOL_SLT_ID", "USP_PHNM_VAL"},
        {userId, lessonId, lessonType, phoneme},
        {"USP_SOL_NAME", "USP_OVERALL", "USP_PRON", "USP_PITCH", "USP_TIMING", "USP_LOUDNESS"},
        Q{txt(lessonName)} + scoreValues(scores));
}

bool TDatabaseOperations::SaveAssessmentItemScore(int userId, int assessmentId, int itemIndex,
                                                  const QString& assessmentName,
                                                  const TScores& scores) {
    // A shared server may hold one assessment under several ids; all scores go to the first.
    int id = assessmentId;
    if (db.Dialect() == TSqlDialect::Postgres) {
        const int canonical = CanonicalAssessmentId(assessmentId);
        if (canonical >= 0) id = canonical;
    }
    return db.Upsert(
        "USER_ASSESSMENT_PROGRESS", {"UAP_USR_ID", "UAP_ASS_ID", "UAP_ASI_INDEX"},
        {userId, id, itemIndex},
        {"UAP_ASS_NAME", "UAP_OVERALL", "UAP_PRON", "UAP_PITCH", "UAP_TIMING", "UAP_LOUDNESS"},
        Q{txt(assessmentName)} + scoreValues(scores));
}

bool TDatabaseOperations::SavePhonemeScore(int userId, int phoneme, int isVowel, int pron) {
    return db.Command(
        "INSERT INTO USER_PHONEME_SCORE (UPS_USR_ID, UPS_PHONEME, UPS_VOWEL, UPS_PRON) VALUES (?, "
        "?, ?, ?)",
        {userId, phoneme, isVowel, pron});
}

bool TDatabaseOperations::DeleteAllProgress() {
    return db.RunInTransaction([&] {
        return db.Command("DELETE FROM USER_ASSESSMENT_PROGRESS") &&
               db.Command("DELETE FROM USER_PHONEME_SCORE") &&
               db.Command("DELETE FROM USER_SL_PROGRESS") &&
               db.Command("DELETE FROM USER_THEME_PROGRESS");
    });
}

// ---- assessments
// ---------------------------------------------------------------------------------------

TAssessment TDatabaseOperations::LoadAssessment(int assessmentId) {
    const TSqlRows r = db.Query(
        "SELECT ASS_ID, ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE FROM ASSESSMENTS WHERE ASS_ID = "
        "?",
        {assessmentId});
    TAssessment a;
    if (!r.Ok || r.IsEmpty()) return a;
    const TSqlRows items =
        db.Query("SELECT ASI_THI_ID FROM ASSESSMENT_ITEMS WHERE ASI_ASS_ID = ? ORDER BY ASI_INDEX",
                 {assessmentId});
    if (!items.Ok) return a;
    a.Id = r.Int(0, 0);
    a.Name = r.Text(0, 1);
    a.Level = r.Int(0, 2, 0);
    a.AccentId = r.Int(0, 3);
    a.Male = r.Int(0, 4, 0);
    for (int i = 0; i < items.Count(); ++i) {
        const int id = items.Int(i, 0);
        if (id >= 0) a.Items.append(id);
    }
    return a;
}

int TDatabaseOperations::FindAssessment(const QString& name, int accentId, int male) {
    return db
        .Query(
            "SELECT ASS_ID FROM ASSESSMENTS WHERE ASS_NAME = ? AND ASS_ACC_ID = ? AND "
            "ASS_MALE = ? ORDER BY ASS_ID",
            {txt(name), accentId, male})
        .FirstInt(-1);
}

int TDatabaseOperations::CanonicalAssessmentId(int assessmentId) {
    const TAssessment a = LoadAssessment(assessmentId);
    if (a.Id < 0) return assessmentId;
    const int first = FindAssessment(a.Name, a.AccentId, a.Male);
    return first >= 0 ? first : assessmentId;
}

int TDatabaseOperations::AddAssessment(const QString& name, int level, int accentId, int male) {
    // An assessment of an accent that does not exist could never be shown; refuse it.
    const TSqlRows accent = db.Query("SELECT COUNT(*) FROM ACCENTS WHERE ACC_ID = ?", {accentId});
    if (!accent.Ok || accent.FirstInt(0) <= 0) return -1;
    return int(db.InsertReturningId(
        "INSERT INTO ASSESSMENTS (ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE) VALUES (?, ?, ?, ?)",
        {txt(name), level, accentId, male}, "ASS_ID"));
}

bool TDatabaseOperations::AddAssessmentItem(int assessmentId, int itemId) {
    return db.RunInTransaction([&] {
        const TSqlRows last = db.Query(
            "SELECT MAX(ASI_INDEX) FROM ASSESSMENT_ITEMS WHERE (ASI_ASS_ID = ?)", {assessmentId});
        if (!last.Ok) return false;
        const int position = last.FirstInt(0) + 1;
        return db.Command(
            "INSERT INTO ASSESSMENT_ITEMS (ASI_ASS_ID, ASI_INDEX, ASI_THI_ID) VALUES (?, ?, ?)",
            {assessmentId, position, itemId});
    });
}

int TDatabaseOperations::FindAssessmentItem(int assessmentId, int itemId) {
    return db
        .Query(
            "SELECT ASI_ID FROM ASSESSMENT_ITEMS WHERE (ASI_ASS_ID = ?) AND (ASI_THI_ID = ?) "
            "ORDER BY ASI_ID",
            {assessmentId, itemId})
        .FirstInt(-1);
}

TRows<TAssessmentListRow> TDatabaseOperations::ListAssessmentsForLevel(int level, int accentId,
                                                                       int male) {
    const TSqlRows r = db.Query(
        "SELECT ASS_LEVEL, ASS_ID, ASS_NAME FROM ASSESSMENTS WHERE ASS_LEVEL = ? AND ASS_ACC_ID = "
        "? AND ASS_MALE = ? ORDER BY ASS_NAME, ASS_ID",
        {level, accentId, male});
    return mapRows<TAssessmentListRow>(r, [](const TSqlRows& q, int i) {
        return TAssessmentListRow{q.Int(i, 0, 0), q.Int(i, 1), q.Text(i, 2)};
    });
}

// ---- reports
// -------------------------------------------------------------------------------------------

namespace {

TCountRow countRow(const TSqlRows& q, int i) {
    return TCountRow{q.Int(i, 0), q.Int(i, 1), q.Int(i, 2, 0)};
}

TAverageRow averageRow(const TSqlRows& q, int i) {
    return TAverageRow{q.Int(i, 0), q.Int(i, 1), q.Int(i, 2, 0), q.Int(i, 3, 0)};
}

}  // namespace

TRows<TCountRow> TDatabaseOperations::CountThemeItemsByTheme(int accentId, int male) {
    return mapRows<TCountRow>(
        db.Query("SELECT THEME_ITEMS.THI_THM_ID, THEME_ITEMS.THI_TIT_TYPE, "
                 "COUNT(THEME_ITEMS.THI_NAME) FROM THEME_ITEMS INNER JOIN THEMES ON "
                 "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE THEMES.THM_ACC_ID = ? AND "
                 "THEME_ITEMS.THI_MALE = ? GROUP BY THEME_ITEMS.THI_THM_ID, "
                 "THEME_ITEMS.THI_TIT_TYPE ORDER BY THEME_ITEMS.THI_THM_ID, "
                 "THEME_ITEMS.THI_TIT_TYPE",
                 {accentId, male}),
        countRow);
}

TRows<TAverageRow> TDatabaseOperations::UserThemeAverages(int userId) {
    return mapRows<TAverageRow>(
        db.Query("SELECT UTP_THM_ID, UTP_THI_TIT_TYPE, COUNT(UTP_OVERALL), " +
                     db.RoundedAvgSql("AVG(UTP_OVERALL)") +
                     " FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ? GROUP BY UTP_THM_ID, "
                     "UTP_THI_TIT_TYPE ORDER BY UTP_THM_ID, UTP_THI_TIT_TYPE",
                 {userId}),
        averageRow);
}

int TDatabaseOperations::CountLevelItems(int level, int male) {
    return db
        .Query(
            "SELECT COUNT(THEME_ITEMS.THI_ID) FROM THEME_ITEMS INNER JOIN THEMES ON "
            "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE (THEME_ITEMS.THI_TIT_TYPE = 1 OR "
            "THEME_ITEMS.THI_TIT_TYPE = 2) AND (THEMES.THM_LEVEL = ?) AND "
            "(THEME_ITEMS.THI_MALE = ?) GROUP BY THEMES.THM_LEVEL",
            {level, male})
        .FirstInt(-1);
}

TRows<TScoreAveragesRow> TDatabaseOperations::UserLevelAverages(int userId, int level) {
    const QString sql =
        "SELECT THEMES.THM_LEVEL, COUNT(UTP.UTP_OVERALL), " +
        db.RoundedAvgSql("AVG(UTP.UTP_OVERALL)") + "," + db.RoundedAvgSql("AVG(UTP.UTP_PRON)") +
        "," + db.RoundedAvgSql("AVG(UTP.UTP_PITCH)") + "," +
        db.RoundedAvgSql("AVG(UTP.UTP_TIMING)") + "," + db.RoundedAvgSql("AVG(UTP.UTP_LOUDNESS)") +
        " FROM USER_THEME_PROGRESS UTP INNER JOIN THEMES ON UTP.UTP_THM_ID = THEMES.THM_ID "
        "WHERE UTP.UTP_USER_ID = ? AND THEMES.THM_LEVEL = ? AND (UTP.UTP_THI_TIT_TYPE = 1 OR "
        "UTP.UTP_THI_TIT_TYPE = 2) GROUP BY THEMES.THM_LEVEL";
    return mapRows<TScoreAveragesRow>(db.Query(sql, {userId, level}), scoreAverages);
}

TRows<TNamedCountRow> TDatabaseOperations::CountAssessmentsByAccent(int accentId, int male) {
    const TSqlRows r = db.Query(
        "SELECT ASSESSMENTS.ASS_ID, ASSESSMENTS.ASS_NAME, COUNT(ASSESSMENT_ITEMS.ASI_ASS_ID) FROM "
        "ASSESSMENTS INNER JOIN ASSESSMENT_ITEMS ON ASSESSMENTS.ASS_ID = "
        "ASSESSMENT_ITEMS.ASI_ASS_ID WHERE ASSESSMENTS.ASS_ACC_ID = ? AND ASSESSMENTS.ASS_MALE = ? "
        "GROUP BY ASSESSMENTS.ASS_ID, ASSESSMENTS.ASS_NAME ORDER BY ASSESSMENTS.ASS_NAME, "
        "ASSESSMENTS.ASS_ID",
        {accentId, male});
    return mapRows<TNamedCountRow>(r, [](const TSqlRows& q, int i) {
        return TNamedCountRow{q.Int(i, 0), q.Text(i, 1), q.Int(i, 2, 0)};
    });
}

TRows<TAverageRow> TDatabaseOperations::UserAssessmentAverages(int userId) {
    const TSqlRows r =
        db.Query("SELECT UAP_ASS_ID, COUNT(UAP_OVERALL), " + db.RoundedAvgSql("AVG(UAP_OVERALL)") +
                     " FROM USER_ASSESSMENT_PROGRESS WHERE UAP_USR_ID = ? GROUP BY "
                     "UAP_ASS_ID ORDER BY UAP_ASS_ID",
                 {userId});
    return mapRows<TAverageRow>(r, [](const TSqlRows& q, int i) {
        return TAverageRow{q.Int(i, 0), -1, q.Int(i, 1, 0), q.Int(i, 2, 0)};
    });
}

int TDatabaseOperations::CountLevelAssessmentItems(int male, int level) {
    return db
        .Query(
            "SELECT COUNT(ASSESSMENT_ITEMS.ASI_ID) FROM ASSESSMENTS INNER JOIN "
            "ASSESSMENT_ITEMS ON ASSESSMENTS.ASS_ID = ASSESSMENT_ITEMS.ASI_ASS_ID WHERE "
            "(ASSESSMENTS.ASS_MALE = ?) AND (ASSESSMENTS.ASS_LEVEL = ?)",
            {male, level})
        .FirstInt(-1);
}

TRows<TScoreAveragesRow> TDatabaseOperations::UserAssessmentLevelAverages(int userId, int level) {
    const QString sql =
        "SELECT ASSESSMENTS.ASS_LEVEL, COUNT(UAP.UAP_OVERALL), " +
        db.RoundedAvgSql("AVG(UAP.UAP_OVERALL)") + "," + db.RoundedAvgSql("AVG(UAP.UAP_PRON)") +
        "," + db.RoundedAvgSql("AVG(UAP.UAP_PITCH)") + "," +
        db.RoundedAvgSql("AVG(UAP.UAP_TIMING)") + "," + db.RoundedAvgSql("AVG(UAP.UAP_LOUDNESS)") +
        " FROM USER_ASSESSMENT_PROGRESS UAP INNER JOIN ASSESSMENTS ON UAP.UAP_ASS_ID = "
        "ASSESSMENTS.ASS_ID WHERE UAP.UAP_USR_ID = ? AND ASSESSMENTS.ASS_LEVEL = ? GROUP BY "
        "ASSESSMENTS.ASS_LEVEL ORDER BY ASSESSMENTS.ASS_LEVEL";
    return mapRows<TScoreAveragesRow>(db.Query(sql, {userId, level}), scoreAverages);
}

TRows<TAverageRow> TDatabaseOperations::UserPhonemeAverages(int userId) {
    const TSqlRows r =
        db.Query("SELECT UPS_PHONEME, COUNT(UPS_PRON), " + db.RoundedAvgSql("AVG(UPS_PRON)") +
                     " FROM USER_PHONEME_SCORE WHERE UPS_USR_ID = ? GROUP BY "
                     "UPS_PHONEME ORDER BY UPS_PHONEME",
                 {userId});
    return mapRows<TAverageRow>(r, [](const TSqlRows& q, int i) {
        return TAverageRow{q.Int(i, 0), -1, q.Int(i, 1, 0), q.Int(i, 2, 0)};
    });
}

TRows<TWeakPhonemeRow> TDatabaseOperations::weakest(int accentId, int userId,
                                                    const QString& vowelCondition) {
    const QString sql =
        "SELECT PHONEMES.PHN_ID, PHONEMES.PHN_VALUE, " +
        db.RoundedAvgSql("AVG(USER_PHONEME_SCORE.UPS_PRON)") +
        " FROM PHONEMES INNER JOIN USER_PHONEME_SCORE ON PHONEMES.PHN_VALUE = "
        "USER_PHONEME_SCORE.UPS_PHONEME WHERE (PHONEMES.PHN_ACC_ID = ?) " +
        vowelCondition +
        "AND (USER_PHONEME_SCORE.UPS_USR_ID = ?) AND (PHONEMES.PHN_WEIGHT > 20) GROUP BY "
        "PHONEMES.PHN_ID, PHONEMES.PHN_VALUE ORDER BY AVG(USER_PHONEME_SCORE.UPS_PRON), "
        "PHONEMES.PHN_ID";
    return mapRows<TWeakPhonemeRow>(
        db.Query(sql, {accentId, userId}), [](const TSqlRows& q, int i) {
            return TWeakPhonemeRow{q.Int(i, 0), q.Int(i, 1, 0), q.Int(i, 2, 0)};
        });
}

TRows<TWeakPhonemeRow> TDatabaseOperations::WeakestPhonemes(int accentId, int userId) {
    return weakest(accentId, userId, QString());
}

TRows<TWeakPhonemeRow> TDatabaseOperations::WeakestVowels(int accentId, int userId) {
    return weakest(accentId, userId, "AND (PHONEMES.PHN_VOWEL = 1) ");
}

TRows<TWeakPhonemeRow> TDatabaseOperations::WeakestConsonants(int accentId, int userId) {
    return weakest(accentId, userId, "AND (PHONEMES.PHN_VOWEL = 0) ");
}

TRows<TCountRow> TDatabaseOperations::CountLessonsByPhoneme(int accentId, int male) {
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
    return mapRows<TCountRow>(db.Query(sql, {accentId, male, accentId, male, accentId, male}),
                              countRow);
}

TRows<TAverageRow> TDatabaseOperations::UserLessonAverages(int userId) {
    return mapRows<TAverageRow>(
        db.Query("SELECT USP.USP_PHNM_VAL, USP.USP_SOL_SLT_ID, COUNT(USP.USP_OVERALL), " +
                     db.RoundedAvgSql("AVG(USP.USP_OVERALL)") +
                     " FROM USER_SL_PROGRESS USP WHERE USP.USP_USR_ID = ? GROUP BY "
                     "USP.USP_PHNM_VAL, USP.USP_SOL_SLT_ID ORDER BY USP.USP_PHNM_VAL, "
                     "USP.USP_SOL_SLT_ID",
                 {userId}),
        averageRow);
}

// ---- content writes
// ----------------------------------------------------------------------------------

int TDatabaseOperations::FindTheme(int accentId, const QString& name, int level) {
    return db
        .Query(
            "SELECT THM_ID FROM THEMES WHERE (THM_ACC_ID = ?) AND (THM_NAME = ?) AND "
            "(THM_LEVEL = ?)",
            {accentId, txt(name), level})
        .FirstInt(-1);
}

int TDatabaseOperations::AddTheme(const TTheme& theme) {
    return int(db.InsertReturningId(
        "INSERT INTO THEMES (THM_ACC_ID, THM_NAME, THM_LEVEL, THM_DESCRIPTION) VALUES (?, ?, ?, ?)",
        {theme.AccentId, txt(theme.Name), theme.Level, txt(theme.Description)}, "THM_ID"));
}

bool TDatabaseOperations::UpdateTheme(const TTheme& theme) {
    int rows = 0;
    return db.Command(
               "UPDATE THEMES SET THM_ACC_ID = ?, THM_NAME = ?, THM_LEVEL = ?, "
               "THM_DESCRIPTION = ? WHERE (THM_ID = ?)",
               {theme.AccentId, txt(theme.Name), theme.Level, txt(theme.Description), theme.Id},
               &rows) &&
           rows > 0;
}

int TDatabaseOperations::FindThemeItem(int themeId, const QString& name, int itemType, int male) {
    return db
        .Query(
            "SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_NAME = ?) AND "
            "(THI_TIT_TYPE = ?) AND (THI_MALE = ?) ORDER BY THI_ID",
            {themeId, txt(name), itemType, male})
        .FirstInt(-1);
}

int TDatabaseOperations::FindThemeItemByFile(int themeId, const QString& name,
                                             const QString& fileName, int itemType, int male) {
    return db
        .Query(
            "SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_NAME = ?) AND "
            "(THI_FILENAME = ?) AND (THI_TIT_TYPE = ?) AND (THI_MALE = ?)",
            {themeId, txt(name), txt(fileName), itemType, male})
        .FirstInt(-1);
}

int TDatabaseOperations::FindThemeItemByName(const QString& name, int itemType, int male) {
    return db
        .Query("SELECT THI_ID FROM THEME_ITEMS WHERE " + db.UpperEqualsSql("THI_NAME") +
                   " AND (THI_TIT_TYPE = ?) AND (THI_MALE = ?) ORDER BY THI_ID" + db.LimitSql(1),
               {txt(name), itemType, male})
        .FirstInt(-1);
}

int TDatabaseOperations::FindItemInTheme(int accentId, int themeId, int male, const QString& name,
                                         int itemType) {
    // The kind is part of the match: a word and a sentence may be written alike.
    return db
        .Query(
            "SELECT THEME_ITEMS.THI_ID FROM THEME_ITEMS INNER JOIN THEMES ON "
            "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE (THEMES.THM_ACC_ID = ?) AND "
            "(THEMES.THM_ID = ?) AND (THEME_ITEMS.THI_MALE = ?) AND "
            "(THEME_ITEMS.THI_TIT_TYPE = ?) AND " +
                db.UpperEqualsSql("THEME_ITEMS.THI_NAME") + " ORDER BY THEME_ITEMS.THI_ID",
            {accentId, themeId, male, itemType, txt(name)})
        .FirstInt(-1);
}

int TDatabaseOperations::FindItemForAccent(int accentId, int male, const QString& name,
                                           int itemType) {
    return db
        .Query(
            "SELECT THEME_ITEMS.THI_ID FROM THEME_ITEMS INNER JOIN THEMES ON "
            "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE (THEMES.THM_ACC_ID = ?) AND "
            "(THEME_ITEMS.THI_MALE = ?) AND (THEME_ITEMS.THI_TIT_TYPE = ?) AND " +
                db.UpperEqualsSql("THEME_ITEMS.THI_NAME") + " ORDER BY THEME_ITEMS.THI_ID",
            {accentId, male, itemType, txt(name)})
        .FirstInt(-1);
}

bool TDatabaseOperations::SaveThemeItem(TThemeItem& item) {
    const TThemeItem before = item;
    const bool ok = db.RunInTransaction([&] {
        const QVariantList values = {item.ThemeId,   txt(item.Name),      item.ItemType,
                                     item.Male,      item.Index,          txt(item.FileName),
                                     txt(item.Kind), txt(item.Definition)};
        if (item.Id < 0) {
            const qint64 id = db.InsertReturningId(
                "INSERT INTO THEME_ITEMS (THI_THM_ID, THI_NAME, THI_TIT_TYPE, THI_MALE, "
                "THI_INDEX, THI_FILENAME, THI_TYPE, THI_DEFINITION) VALUES (?, ?, ?, ?, ?, ?, ?, "
                "?)",
                values, "THI_ID");
            if (id < 0) return false;
            item.Id = int(id);
        } else {
            int rows = 0;
            if (!db.Command("UPDATE THEME_ITEMS SET THI_THM_ID = ?, THI_NAME = ?, "
                            "THI_TIT_TYPE = ?, THI_MALE = ?, THI_INDEX = ?, THI_FILENAME = ?, "
                            "THI_TYPE = ?, THI_DEFINITION = ? WHERE (THI_ID = ?)",
                            values + Q{item.Id}, &rows) ||
                rows == 0)
                return false;
        }
        for (TWrd& word : item.Words) {
            if (word.ItemId < 0) word.ItemId = item.Id;
            if (!SaveWord(word)) return false;
        }
        return true;
    });
    // Ids handed out inside a transaction that rolled back are void.
    if (!ok) item = before;
    return ok;
}

bool TDatabaseOperations::SaveWord(TWrd& word) {
    const TWrd before = word;
    const bool ok = db.RunInTransaction([&] {
        if (word.Id < 0) {
            const qint64 id = db.InsertReturningId(
                "INSERT INTO WORDS (WRD_THI_ID, WRD_WORD, WRD_INDEX) VALUES (?, ?, ?)",
                {word.ItemId, txt(word.Word), word.Index}, "WRD_ID");
            if (id < 0) return false;
            word.Id = int(id);
        } else {
            int rows = 0;
            if (!db.Command("UPDATE WORDS SET WRD_THI_ID = ?, WRD_WORD = ?, WRD_INDEX = ? WHERE "
                            "(WRD_ID = ?)",
                            {word.ItemId, txt(word.Word), word.Index, word.Id}, &rows) ||
                rows == 0)
                return false;
        }
        for (TSyllable& syllable : word.Syllables) {
            if (syllable.WordId < 0) syllable.WordId = word.Id;
            if (!SaveSyllable(syllable)) return false;
        }
        return true;
    });
    if (!ok) word = before;
    return ok;
}

bool TDatabaseOperations::SaveSyllable(TSyllable& syllable) {
    const TSyllable before = syllable;
    const bool ok = db.RunInTransaction([&] {
        const QVariantList values = {syllable.WordId, txt(syllable.Name), syllable.Index,
                                     syllable.Pitch, syllable.Stress};
        if (syllable.Id < 0) {
            const qint64 id = db.InsertReturningId(
                "INSERT INTO SYLLABLES (SYL_WRD_ID, SYL_NAME, SYL_INDEX, SYL_PITCH, SYL_STRESS) "
                "VALUES (?, ?, ?, ?, ?)",
                values, "SYL_ID");
            if (id < 0) return false;
            syllable.Id = int(id);
        } else {
            int rows = 0;
            if (!db.Command("UPDATE SYLLABLES SET SYL_WRD_ID = ?, SYL_NAME = ?, SYL_INDEX = ?, "
                            "SYL_PITCH = ?, SYL_STRESS = ? WHERE (SYL_ID = ?)",
                            values + Q{syllable.Id}, &rows) ||
                rows == 0)
                return false;
        }
        for (TSyllablePhoneme& phoneme : syllable.Phonemes) {
            if (phoneme.SyllableId < 0) phoneme.SyllableId = syllable.Id;
            if (!SaveSyllablePhoneme(phoneme)) return false;
        }
        return true;
    });
    if (!ok) syllable = before;
    return ok;
}

bool TDatabaseOperations::SaveSyllablePhoneme(TSyllablePhoneme& phoneme) {
    const QVariantList values = {phoneme.SyllableId, phoneme.Index, phoneme.PhonemeValue,
                                 phoneme.Display,    phoneme.Start, phoneme.Stop};
    if (phoneme.Id < 0) {
        const qint64 id = db.InsertReturningId(
            "INSERT INTO SYLLABLE_PHONEMES (SYP_SYL_ID, SYP_INDEX, SYP_PHN_VALUE, SYP_DISPLAY, "
            "SYP_START, SYP_STOP) VALUES (?, ?, ?, ?, ?, ?)",
            values, "SYP_ID");
        if (id < 0) return false;
        phoneme.Id = int(id);
        return true;
    }
    int rows = 0;
    return db.Command(
               "UPDATE SYLLABLE_PHONEMES SET SYP_SYL_ID = ?, SYP_INDEX = ?, "
               "SYP_PHN_VALUE = ?, SYP_DISPLAY = ?, SYP_START = ?, SYP_STOP = ? WHERE "
               "(SYP_ID = ?)",
               values + Q{phoneme.Id}, &rows) &&
           rows > 0;
}
