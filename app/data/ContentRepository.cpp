/*
 * Reads and writes the course content through one Database, binding every outside value as a
 * parameter. A single record comes from one SELECT and stays default-constructed when the read
 * fails or finds no row. Lists are mapped row by row into QueryResult values by mapRows, idRows or
 * textRows. A theme item loads as a tree (item, words, syllables, phonemes), and any unreadable
 * branch discards the whole item. Saving walks the same tree downward inside nested transactions,
 * fills in the parent ids of new children and restores the caller's copy when anything fails; item
 * file names become recording paths through the two public speaker fields.
 */
#include "data/ContentRepository.h"

#include <QFileInfo>

#include "data/RowMapping.h"
#include "data/import/PlainFileName.h"

namespace varnolt {

using namespace rowmapping;

namespace {

// Turns every backslash into a forward slash so stored Windows-style folders and names join
// cleanly, e.g. "rec\a.wav" becomes "rec/a.wav".
QString slashes(QString path) {
    path.replace('\\', '/');
    return path;
}

// The column order here must match the value order built by themeValues below, because
// insertOrUpdate pairs them by position: THM_ACC_ID takes accentId, THM_NAME the name, and so on.
const QStringList kThemeColumns = {"THM_ACC_ID", "THM_NAME", "THM_LEVEL", "THM_DESCRIPTION"};

// Holds no id: addTheme and updateTheme pass the key separately, so one value list serves both
// insert and update.
QVariantList themeValues(const Theme& theme) {
    return {theme.accentId, txt(theme.name), theme.level, txt(theme.description)};
}

}  // namespace

ContentRepository::ContentRepository(Database& database,
                                     std::function<QString(const QString&)> expandPath)
    : m_db(database), m_expandPath(std::move(expandPath)) {}

// One row by key; when the statement fails or no row has the id, the default Theme comes back
// untouched, so callers test its id rather than its fields.
Theme ContentRepository::loadTheme(int themeId) {
    const SqlRows r = m_db.query(
        "SELECT THM_ID, THM_ACC_ID, THM_NAME, THM_LEVEL, THM_DESCRIPTION FROM THEMES WHERE "
        "(THM_ID = ?)",
        {themeId});
    Theme theme;
    if (!r.ok || r.isEmpty()) return theme;
    theme.id = r.integer(0, 0);
    theme.accentId = r.integer(0, 1);
    theme.name = r.text(0, 2);
    // The level falls back to 0 when the column is null or not a number, whereas id and accent use
    // the SqlRows default.
    theme.level = r.integer(0, 3, 0);
    theme.description = r.text(0, 4);
    return theme;
}

// Ascending ids; idRows turns a failed statement into a result with ok false.
QueryResult<int> ContentRepository::listThemeIds() {
    return idRows(m_db.query("SELECT THM_ID FROM THEMES ORDER BY THM_ID"));
}

// Whether THM_UNIT_ID is read depends on the feature flags last detected on the database, so the
// SELECT text and the column positions in the mapper below must change together.
QueryResult<CatalogueThemeRow> ContentRepository::listThemesForCatalogue() {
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
        // Without the column every row reports unit -1.
        row.unitId = withUnit ? q.integer(i, 4) : -1;
        return row;
    });
}

int ContentRepository::countThemes() {
    // -1 when the count cannot be read, so 0 still means an empty table.
    return m_db.query("SELECT COUNT(*) FROM THEMES").firstInt(-1);
}

// Maps a stored recording name to a path in the primary speaker's folder if that file exists, else
// to the secondary speaker's folder without checking it; e.g. folder "rec\spk1" and name "a.wav"
// give "rec/spk1/a.wav". With no primary speaker (id below 0) or an empty name, the stored value
// comes back as it is.
QString ContentRepository::recordingPath(const QString& fileName) const {
    if (primarySpeaker.id < 0 || fileName.isEmpty()) return fileName;
    // The name comes from a content pack: a stored name that is not one plain file name gives
    // no path, so that it cannot lead outside the speaker's folder.
    if (!isPlainFileName(fileName)) return QString();
    // Expands placeholders when an expander was given, normalises slashes and adds one trailing
    // slash; an empty folder stays empty, which leaves the bare name.
    const auto folder = [this](const Speaker& speaker) {
        const QString dir =
            m_expandPath ? m_expandPath(speaker.fileDir) : speaker.fileDir;
        QString out = slashes(dir);
        if (!out.isEmpty() && !out.endsWith('/')) out += '/';
        return out;
    };
    const QString name = slashes(fileName);
    const QString primary = folder(primarySpeaker) + name;
    if (QFileInfo::exists(primary)) return primary;
    // Returned even when this file is missing too, so a non-empty name never yields an empty path
    // here.
    return folder(secondarySpeaker) + name;
}

// The LEFT JOIN keeps an item whose theme row is gone; its accent then reads as 0.
ThemeItem ContentRepository::loadThemeItem(int itemId) {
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
    // Resolved as the item loads, with the speakers set at that moment; changing the speakers
    // later does not alter items already loaded.
    item.fileName = recordingPath(r.text(0, 6));
    item.kind = r.text(0, 7);
    item.definition = r.text(0, 8);
    item.accentId = r.integer(0, 9, 0);

    // Words come in their stored order; a failed read here voids the whole item rather than
    // returning it without words.
    const SqlRows words =
        m_db.query("SELECT WRD_ID FROM WORDS WHERE WRD_THI_ID = ? ORDER BY WRD_INDEX", {itemId});
    if (!words.ok) return ThemeItem{};
    for (int i = 0; i < words.count(); ++i) {
        const int id = words.integer(i, 0);
        // Negative ids are skipped rather than treated as a failure.
        if (id < 0) continue;
        const Word word = loadWord(id);
        // A tree with a hole would be a partial answer.
        if (word.id < 0) return ThemeItem{};
        item.words.append(word);
    }
    return item;
}

// Children are read before any field of the word is filled, so each early return leaves a word
// with the default id, which the caller's id < 0 test catches.
Word ContentRepository::loadWord(int wordId) {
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
    // The word spans from its first syllable's start to its last syllable's stop; e.g. syllables
    // 120–340 and 340–610 give 120–610. Without syllables, start and stop keep their defaults.
    if (!syllables.isEmpty()) {
        word.start = syllables.first().start;
        word.stop = syllables.last().stop;
    }
    return word;
}

// Same shape as loadWord one level down: phoneme ids in SYP_INDEX order, each loaded on its own,
// and the syllable filled only after all of them have succeeded.
Syllable ContentRepository::loadSyllable(int syllableId) {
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
    // Timing comes from the phonemes, not from stored syllable columns, so a phoneme's start or
    // stop moves the syllable and, through loadWord, the word.
    if (!phonemes.isEmpty()) {
        syllable.start = phonemes.first().start;
        syllable.stop = phonemes.last().stop;
    }
    return syllable;
}

// A leaf record: one row, with value, display, timing and index falling back to 0 when null.
SyllablePhoneme ContentRepository::loadSyllablePhoneme(int id) {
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

// Empty text both when the item is absent and when the read fails; callers cannot tell the two
// apart.
QString ContentRepository::itemDefinition(int itemId) {
    return m_db.query("SELECT THI_DEFINITION FROM THEME_ITEMS WHERE THI_ID = ?", {itemId}).text(0, 0);
}

// Only items whose THI_MALE equals male and whose type column holds 3, in id order.
QueryResult<int> ContentRepository::listRolePlayItemIds(int themeId, int male) {
    return idRows(
        m_db.query("SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_MALE = ?) AND "
                 "(THI_TIT_TYPE = 3) ORDER BY THI_ID",
                 {themeId, male}));
}

// Heaviest PHN_WEIGHT first; equal weights fall back to id order, so the order is the same on
// every call.
QueryResult<PhonemeRow> ContentRepository::listPhonemes() {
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

// The bound values follow the WHERE order, male before accent, which is the reverse of the
// parameter list. One grouped row gives the extremes of XVAL and YVAL; column 0 holds the accent
// and is not read.
VowelRange ContentRepository::accentVowelRange(int accentId, int male) {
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

QueryResult<AccentVowelRow> ContentRepository::listAccentVowels(int accentId, int male) {
    const SqlRows r = m_db.query(
        "SELECT ACV_PHN_VALUE, YVAL, XVAL FROM ACCENT_VOWELS WHERE (ACV_ACC_ID = ?) AND "
        "(ACV_MALE = ?) ORDER BY ACV_PHN_VALUE",
        {accentId, male});
    return mapRows<AccentVowelRow>(r, [](const SqlRows& q, int i) {
        // AccentVowelRow is filled by position as value, Y, X, matching the SELECT order, so
        // swapping the columns there swaps the axes here.
        return AccentVowelRow{q.integer(i, 0, 0), q.integer(i, 1, 0), q.integer(i, 2, 0)};
    });
}

// With several speakers for the accent and male value, the lowest id wins; with none, the default
// Speaker comes back.
Speaker ContentRepository::loadSpeaker(int accentId, int male) {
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

// Only accents that own at least one theme, each name once, in alphabetical order.
QueryResult<QString> ContentRepository::listAccentNamesWithThemes() {
    return textRows(m_db.query(
        "SELECT DISTINCT ACCENTS.ACC_NAME FROM ACCENTS INNER JOIN THEMES ON ACCENTS.ACC_ID = "
        "THEMES.THM_ACC_ID ORDER BY ACCENTS.ACC_NAME"));
}

QString ContentRepository::accentName(int accentId) {
    return m_db.query("SELECT ACC_NAME FROM ACCENTS WHERE (ACC_ID = ?)", {accentId}).text(0, 0);
}

// An exact, case-sensitive comparison with =, unlike the item look-ups that go through
// upperEqualsSql; -1 when absent or on failure.
int ContentRepository::findAccentId(const QString& name) {
    return m_db.query("SELECT ACC_ID FROM ACCENTS WHERE ACC_NAME = ?", {txt(name)}).firstInt(-1);
}

QString ContentRepository::nationalityName(int nationalityId) {
    return m_db.query("SELECT NAT_LANGUAGE FROM NATIONALITY WHERE NAT_ID = ?", {nationalityId})
        .text(0, 0);
}

int ContentRepository::findNationalityId(const QString& name) {
    return m_db.query("SELECT NAT_ID FROM NATIONALITY WHERE NAT_LANGUAGE = ?", {txt(name)})
        .firstInt(-1);
}

// Language names in alphabetical order; these are the names findNationalityId accepts back.
QueryResult<QString> ContentRepository::listNationalities() {
    return textRows(m_db.query("SELECT NAT_LANGUAGE FROM NATIONALITY ORDER BY NAT_LANGUAGE"));
}

// Ordered by level, then id; CourseUnitList keeps this order as its own list order.
QueryResult<UnitRow> ContentRepository::listUnits() {
    const SqlRows r = m_db.query(
        "SELECT UNIT_ID, UNIT_LEVEL, UNIT_ACC_ID, UNIT_NAME FROM UNITS ORDER BY UNIT_LEVEL, "
        "UNIT_ID");
    return mapRows<UnitRow>(r, [](const SqlRows& q, int i) {
        return UnitRow{q.integer(i, 0), q.integer(i, 1, 0), q.integer(i, 2), q.text(i, 3)};
    });
}

// The lesson type comes from SOL_SLT_ID, the column that addMinimalPairLesson sets to 1 and
// addWordLesson sets to 2.
SoundLesson ContentRepository::loadSoundLesson(int lessonId) {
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

// Matches lessons of type 2, the type addWordLesson writes; with several, the lowest id is
// returned, and -1 with none.
int ContentRepository::findWordLessonForItem(int accentId, int male, int itemId) {
    return m_db
        .query(
            "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_SLT_ID = 2) AND (SOL_ACC_ID = ?) AND "
            "(SOL_MALE = ?) AND (SOL_THI_ID1 = ?) ORDER BY SOL_ID",
            {accentId, male, itemId})
        .firstInt(-1);
}

// Item order matters: a lesson stored for (a, b) is not found when asked for (b, a).
int ContentRepository::findMinimalPairLesson(int accentId, int male, int itemId1, int itemId2) {
    return m_db
        .query(
            "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_SLT_ID = 1) AND (SOL_ACC_ID = ?) AND "
            "(SOL_MALE = ?) AND (SOL_THI_ID1 = ?) AND (SOL_THI_ID2 = ?) ORDER BY SOL_ID",
            {accentId, male, itemId1, itemId2})
        .firstInt(-1);
}

// Two steps: the id by name and type, then loadSoundLesson; no match gives the default SoundLesson
// without a second query.
SoundLesson ContentRepository::loadSoundLessonByName(const QString& name, int lessonType,
                                                        int accentId, int male) {
    const int id = m_db.query(
                         "SELECT SOL_ID FROM SOUND_LESSONS WHERE (SOL_NAME = ?) AND "
                         "(SOL_SLT_ID = ?) AND (SOL_ACC_ID = ?) AND (SOL_MALE = ?) ORDER BY "
                         "SOL_ID",
                         {txt(name), lessonType, accentId, male})
                       .firstInt(-1);
    return id < 0 ? SoundLesson{} : loadSoundLesson(id);
}

int ContentRepository::addMinimalPairLesson(const QString& name, int accentId, int male,
                                              int itemId1, int itemId2, int phoneme1,
                                              int phoneme2) {
    // insertReturningId yields -1 on any failure, and the cast keeps that -1 as the failure value.
    return int(m_db.insertReturningId(
        "INSERT INTO SOUND_LESSONS (SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1, "
        "SOL_THI_ID2, SOL_PHNM_1, SOL_PHNM_2) VALUES (?, 1, ?, ?, ?, ?, ?, ?)",
        {txt(name), accentId, male, itemId1, itemId2, phoneme1, phoneme2}, "SOL_ID"));
}

int ContentRepository::addWordLesson(const QString& name, int accentId, int male, int itemId) {
    return int(m_db.insertReturningId(
        "INSERT INTO SOUND_LESSONS (SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1) "
        "VALUES (?, 2, ?, ?, ?)",
        {txt(name), accentId, male, itemId}, "SOL_ID"));
}

int ContentRepository::findTheme(int accentId, const QString& name, int level) {
    return m_db
        .query(
            "SELECT THM_ID FROM THEMES WHERE (THM_ACC_ID = ?) AND (THM_NAME = ?) AND "
            "(THM_LEVEL = ?)",
            {accentId, txt(name), level})
        .firstInt(-1);
}

// The id starts at -1 so insertOrUpdate inserts; it writes the new key back into id, which is what
// gets returned.
int ContentRepository::addTheme(const Theme& theme) {
    int id = -1;
    return m_db.insertOrUpdate("THEMES", "THM_ID", kThemeColumns, themeValues(theme), id) ? id : -1;
}

bool ContentRepository::updateTheme(const Theme& theme) {
    // A theme without a key has no row to update.
    if (theme.id < 0) return false;
    // A copy, because insertOrUpdate takes the id by reference; it returns false when no row
    // carries that id rather than inserting one.
    int id = theme.id;
    return m_db.insertOrUpdate("THEMES", "THM_ID", kThemeColumns, themeValues(theme), id);
}

int ContentRepository::findThemeItem(int themeId, const QString& name, int itemType, int male) {
    return m_db
        .query(
            "SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_NAME = ?) AND "
            "(THI_TIT_TYPE = ?) AND (THI_MALE = ?) ORDER BY THI_ID",
            {themeId, txt(name), itemType, male})
        .firstInt(-1);
}

int ContentRepository::findThemeItemByFile(int themeId, const QString& name,
                                             const QString& fileName, int itemType, int male) {
    return m_db
        .query(
            "SELECT THI_ID FROM THEME_ITEMS WHERE (THI_THM_ID = ?) AND (THI_NAME = ?) AND "
            "(THI_FILENAME = ?) AND (THI_TIT_TYPE = ?) AND (THI_MALE = ?)",
            {themeId, txt(name), txt(fileName), itemType, male})
        .firstInt(-1);
}

// Case-insensitive through upperEqualsSql and limited to one row, the lowest id; the name binds
// first because its placeholder comes first.
int ContentRepository::findThemeItemByName(const QString& name, int itemType, int male) {
    return m_db
        .query("SELECT THI_ID FROM THEME_ITEMS WHERE " + m_db.upperEqualsSql("THI_NAME") +
                   " AND (THI_TIT_TYPE = ?) AND (THI_MALE = ?) ORDER BY THI_ID" + m_db.limitSql(1),
               {txt(name), itemType, male})
        .firstInt(-1);
}

// The bound values follow the SQL text: accent, theme, male and type, then the name for the
// placeholder that upperEqualsSql puts at the end.
int ContentRepository::findItemInTheme(int accentId, int themeId, int male, const QString& name,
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

// Like findItemInTheme, but across every theme of the accent; with several matches the lowest item
// id wins.
int ContentRepository::findItemForAccent(int accentId, int male, const QString& name,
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

// The whole tree is written in one transaction: saveWord and the levels below open nested
// transactions that only count depth, so a failure at any level rolls everything back. New rows
// get their ids in place, and children without a parent id take the new parent's.
bool ContentRepository::saveThemeItem(ThemeItem& item) {
    // Kept so that a failed save can undo the ids and parent links assigned during the attempt.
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
            // Only unset links are filled; a word that already names an item keeps it.
            if (word.itemId < 0) word.itemId = item.id;
            if (!saveWord(word)) return false;
        }
        return true;
    });
    // Ids handed out inside a transaction that rolled back are void.
    if (!ok) item = before;
    return ok;
}

// Called alone it has a transaction of its own; called from saveThemeItem it joins the outer one.
bool ContentRepository::saveWord(Word& word) {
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
    // Restores the ids handed out inside the rolled-back attempt, as saveThemeItem does.
    if (!ok) word = before;
    return ok;
}

// The same pattern one level down, with the phonemes below it.
bool ContentRepository::saveSyllable(Syllable& syllable) {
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

// No transaction of its own: a single statement, whose failure the enclosing saveSyllable turns
// into a rollback and a restored copy.
bool ContentRepository::saveSyllablePhoneme(SyllablePhoneme& phoneme) {
    const QVariantList values = {phoneme.syllableId, phoneme.index, phoneme.phonemeValue,
                                 phoneme.display,    phoneme.start, phoneme.stop};
    return m_db.insertOrUpdate("SYLLABLE_PHONEMES", "SYP_ID",
                               {"SYP_SYL_ID", "SYP_INDEX", "SYP_PHN_VALUE", "SYP_DISPLAY",
                                "SYP_START", "SYP_STOP"},
                               values, phoneme.id);
}

}  // namespace varnolt
