#include "data/DatabaseSchema.h"

namespace varnolt {

namespace DatabaseSchema {

namespace {

// The tables of version 1, written once for both backends. {KEY} is the table's own key, which
// the database assigns on insert (and never reuses in SQLite, so a deleted user's id cannot come
// back as another user's); {TIME} a date-time column.
const char* const kTablesV1[] = {
    "CREATE TABLE IF NOT EXISTS SCHEMA_VERSION (SCV_VERSION INTEGER NOT NULL)",

    "CREATE TABLE IF NOT EXISTS ACCENTS (ACC_ID {KEY}, ACC_NAME TEXT NOT NULL, "
    "UNIQUE (ACC_NAME))",
    "CREATE TABLE IF NOT EXISTS LEVELS (LVL_ID INTEGER PRIMARY KEY, LVL_NAME TEXT)",
    "CREATE TABLE IF NOT EXISTS NATIONALITY (NAT_ID {KEY}, NAT_LANGUAGE TEXT NOT NULL, "
    "UNIQUE (NAT_LANGUAGE))",
    "CREATE TABLE IF NOT EXISTS SPEAKERS (SPK_ID {KEY}, SPK_NAME TEXT NOT NULL, "
    "SPK_ACC_ID INTEGER NOT NULL, SPK_MALE INTEGER NOT NULL, SPK_FILE_DIR TEXT, "
    "UNIQUE (SPK_ACC_ID, SPK_MALE))",
    "CREATE TABLE IF NOT EXISTS UNITS (UNIT_ID {KEY}, UNIT_LEVEL INTEGER, UNIT_ACC_ID INTEGER, "
    "UNIT_NAME TEXT)",

    // The content tree: a theme owns its items, an item its words, a word its syllables, a
    // syllable its phonemes. Removing a node removes what hangs below it.
    "CREATE TABLE IF NOT EXISTS THEMES (THM_ID {KEY}, THM_ACC_ID INTEGER NOT NULL, "
    "THM_NAME TEXT NOT NULL, THM_LEVEL INTEGER NOT NULL, THM_DESCRIPTION TEXT, "
    "THM_UNIT_ID INTEGER, UNIQUE (THM_ACC_ID, THM_NAME, THM_LEVEL))",
    "CREATE TABLE IF NOT EXISTS THEME_ITEMS (THI_ID {KEY}, "
    "THI_THM_ID INTEGER NOT NULL REFERENCES THEMES (THM_ID) ON DELETE CASCADE, "
    "THI_NAME TEXT NOT NULL, THI_TIT_TYPE INTEGER NOT NULL, THI_MALE INTEGER NOT NULL, "
    "THI_INDEX INTEGER, THI_FILENAME TEXT NOT NULL DEFAULT '', THI_TYPE TEXT, THI_DEFINITION TEXT, "
    "UNIQUE (THI_THM_ID, THI_NAME, THI_FILENAME, THI_TIT_TYPE, THI_MALE))",
    "CREATE TABLE IF NOT EXISTS WORDS (WRD_ID {KEY}, "
    "WRD_THI_ID INTEGER NOT NULL REFERENCES THEME_ITEMS (THI_ID) ON DELETE CASCADE, "
    "WRD_WORD TEXT, WRD_INDEX INTEGER NOT NULL, UNIQUE (WRD_THI_ID, WRD_INDEX))",
    "CREATE TABLE IF NOT EXISTS SYLLABLES (SYL_ID {KEY}, "
    "SYL_WRD_ID INTEGER NOT NULL REFERENCES WORDS (WRD_ID) ON DELETE CASCADE, "
    "SYL_NAME TEXT, SYL_INDEX INTEGER NOT NULL, SYL_PITCH INTEGER, SYL_STRESS INTEGER, "
    "UNIQUE (SYL_WRD_ID, SYL_INDEX))",
    "CREATE TABLE IF NOT EXISTS SYLLABLE_PHONEMES (SYP_ID {KEY}, "
    "SYP_SYL_ID INTEGER NOT NULL REFERENCES SYLLABLES (SYL_ID) ON DELETE CASCADE, "
    "SYP_INDEX INTEGER NOT NULL, SYP_PHN_VALUE INTEGER, SYP_DISPLAY INTEGER, "
    "SYP_START INTEGER, SYP_STOP INTEGER, UNIQUE (SYP_SYL_ID, SYP_INDEX))",

    "CREATE TABLE IF NOT EXISTS PHONEMES (PHN_ID {KEY}, PHN_ACC_ID INTEGER NOT NULL, "
    "PHN_VALUE INTEGER NOT NULL, PHN_NAME TEXT, PHN_FILENAME TEXT, PHN_MOUTH_IMAGE TEXT, "
    "PHN_VOWEL INTEGER NOT NULL, PHN_WEIGHT INTEGER NOT NULL DEFAULT 0, "
    "UNIQUE (PHN_ACC_ID, PHN_VALUE))",
    "CREATE TABLE IF NOT EXISTS ACCENT_VOWELS (ACV_ID {KEY}, ACV_ACC_ID INTEGER NOT NULL, "
    "ACV_MALE INTEGER NOT NULL, ACV_PHN_VALUE INTEGER NOT NULL, XVAL INTEGER, YVAL INTEGER, "
    "UNIQUE (ACV_ACC_ID, ACV_MALE, ACV_PHN_VALUE))",

    "CREATE TABLE IF NOT EXISTS SOUND_LESSONS (SOL_ID {KEY}, SOL_NAME TEXT NOT NULL, "
    "SOL_SLT_ID INTEGER NOT NULL, SOL_ACC_ID INTEGER NOT NULL, SOL_MALE INTEGER NOT NULL, "
    "SOL_THI_ID1 INTEGER, SOL_THI_ID2 INTEGER, SOL_PHNM_1 INTEGER, SOL_PHNM_2 INTEGER)",
    "CREATE TABLE IF NOT EXISTS ASSESSMENTS (ASS_ID {KEY}, ASS_NAME TEXT NOT NULL, "
    "ASS_LEVEL INTEGER, ASS_ACC_ID INTEGER NOT NULL, ASS_MALE INTEGER NOT NULL, "
    "UNIQUE (ASS_NAME, ASS_ACC_ID, ASS_MALE))",
    "CREATE TABLE IF NOT EXISTS ASSESSMENT_ITEMS (ASI_ID {KEY}, "
    "ASI_ASS_ID INTEGER NOT NULL REFERENCES ASSESSMENTS (ASS_ID) ON DELETE CASCADE, "
    "ASI_INDEX INTEGER NOT NULL, ASI_THI_ID INTEGER, UNIQUE (ASI_ASS_ID, ASI_INDEX))",

    "CREATE TABLE IF NOT EXISTS USERS (USR_ID {KEY}, USR_NAME TEXT, USR_LOGON TEXT NOT NULL, "
    "USR_PASSWORD TEXT, USR_EMAIL TEXT, USR_MALE INTEGER, USR_ACC_ID INTEGER, "
    "USR_NAT_ID INTEGER, USR_GRP_ID INTEGER, USR_LEVEL INTEGER, USR_LASTLOGIN {TIME}, "
    "USR_STARTDATE {TIME}, "
    "USR_LEVEL1_COUNT INTEGER DEFAULT 0, USR_LEVEL1_TIME INTEGER DEFAULT 0, "
    "USR_LEVEL2_COUNT INTEGER DEFAULT 0, USR_LEVEL2_TIME INTEGER DEFAULT 0, "
    "USR_LEVEL3_COUNT INTEGER DEFAULT 0, USR_LEVEL3_TIME INTEGER DEFAULT 0, "
    "USR_LEVEL4_COUNT INTEGER DEFAULT 0, USR_LEVEL4_TIME INTEGER DEFAULT 0, "
    "USR_LEVEL5_COUNT INTEGER DEFAULT 0, USR_LEVEL5_TIME INTEGER DEFAULT 0, "
    "UNIQUE (USR_LOGON))",
    "CREATE TABLE IF NOT EXISTS CLASSES (CLS_ID {KEY}, CLS_GRP_ID INTEGER, CLS_NAME TEXT NOT NULL, "
    "UNIQUE (CLS_GRP_ID, CLS_NAME))",
    "CREATE TABLE IF NOT EXISTS USER_CLASSES (UCL_ID {KEY}, UCL_CLS_ID INTEGER NOT NULL, "
    "UCL_USR_ID INTEGER NOT NULL, UNIQUE (UCL_USR_ID))",
    "CREATE TABLE IF NOT EXISTS USER_LOGINS (USL_ID {KEY}, USL_USR_ID INTEGER NOT NULL, "
    "USL_LOGIN_DTTM {TIME}, USL_LOGOUT_DTTM {TIME})",

    // Score rows: one per natural key, which the UNIQUE constraints hold even when two saves
    // of the same row meet on a shared server.
    "CREATE TABLE IF NOT EXISTS USER_THEME_PROGRESS (UTP_ID {KEY}, UTP_THM_ID INTEGER, "
    "UTP_THI_ID INTEGER NOT NULL, UTP_THI_THM_NAME TEXT, UTP_THI_NAME TEXT, "
    "UTP_THI_TIT_TYPE INTEGER, UTP_USER_ID INTEGER NOT NULL, UTP_OVERALL INTEGER, "
    "UTP_PRON INTEGER, UTP_PITCH INTEGER, UTP_TIMING INTEGER, UTP_LOUDNESS INTEGER, "
    "UNIQUE (UTP_USER_ID, UTP_THI_ID))",
    "CREATE TABLE IF NOT EXISTS USER_SL_PROGRESS (USP_ID {KEY}, USP_USR_ID INTEGER NOT NULL, "
    "USP_SOL_ID INTEGER NOT NULL, USP_SOL_NAME TEXT, USP_SOL_SLT_ID INTEGER NOT NULL, "
    "USP_OVERALL INTEGER, USP_PRON INTEGER, USP_PITCH INTEGER, USP_TIMING INTEGER, "
    "USP_LOUDNESS INTEGER, USP_PHNM_VAL INTEGER NOT NULL, "
    "UNIQUE (USP_USR_ID, USP_SOL_ID, USP_SOL_SLT_ID, USP_PHNM_VAL))",
    "CREATE TABLE IF NOT EXISTS USER_ASSESSMENT_PROGRESS (UAP_ID {KEY}, "
    "UAP_USR_ID INTEGER NOT NULL, UAP_ASS_ID INTEGER NOT NULL, UAP_ASS_NAME TEXT, "
    "UAP_ASI_INDEX INTEGER NOT NULL, UAP_OVERALL INTEGER, UAP_PRON INTEGER, UAP_PITCH INTEGER, "
    "UAP_TIMING INTEGER, UAP_LOUDNESS INTEGER, UNIQUE (UAP_USR_ID, UAP_ASS_ID, UAP_ASI_INDEX))",
    "CREATE TABLE IF NOT EXISTS USER_PHONEME_SCORE (UPS_ID {KEY}, UPS_USR_ID INTEGER NOT NULL, "
    "UPS_PHONEME INTEGER NOT NULL, UPS_VOWEL INTEGER, UPS_PRON INTEGER)",
};

// Indexes on the columns the operations look rows up by (beyond those the UNIQUE constraints
// already give).
const char* const kIndexesV1[] = {
    // A word lesson has one item, a minimal pair two; one lesson per kind, accent, voice and
    // items.
    "CREATE UNIQUE INDEX IF NOT EXISTS UX_SOUND_LESSONS ON SOUND_LESSONS (SOL_SLT_ID, SOL_ACC_ID, "
    "SOL_MALE, SOL_THI_ID1, (COALESCE(SOL_THI_ID2, 0)))",
    "CREATE INDEX IF NOT EXISTS IX_SOUND_LESSONS_PHONEMES ON SOUND_LESSONS (SOL_PHNM_1, SOL_PHNM_2)",
    "CREATE INDEX IF NOT EXISTS IX_SOUND_LESSONS_NAME ON SOUND_LESSONS (SOL_NAME)",
    "CREATE INDEX IF NOT EXISTS IX_THEME_ITEMS_KIND ON THEME_ITEMS (THI_THM_ID, THI_TIT_TYPE, "
    "THI_MALE)",
    "CREATE INDEX IF NOT EXISTS IX_THEME_ITEMS_NAME ON THEME_ITEMS (THI_NAME)",
    "CREATE INDEX IF NOT EXISTS IX_SYLLABLE_PHONEMES_VALUE ON SYLLABLE_PHONEMES (SYP_PHN_VALUE)",
    "CREATE INDEX IF NOT EXISTS IX_ASSESSMENTS_LEVEL ON ASSESSMENTS (ASS_LEVEL, ASS_ACC_ID, "
    "ASS_MALE)",
    "CREATE INDEX IF NOT EXISTS IX_ASSESSMENT_ITEMS_ITEM ON ASSESSMENT_ITEMS (ASI_THI_ID)",
    "CREATE INDEX IF NOT EXISTS IX_USER_CLASSES_CLASS ON USER_CLASSES (UCL_CLS_ID)",
    "CREATE INDEX IF NOT EXISTS IX_USER_LOGINS_USER ON USER_LOGINS (USL_USR_ID)",
    "CREATE INDEX IF NOT EXISTS IX_USER_THEME_PROGRESS_ITEM ON USER_THEME_PROGRESS (UTP_THI_ID)",
    "CREATE INDEX IF NOT EXISTS IX_USER_THEME_PROGRESS_THEME ON USER_THEME_PROGRESS "
    "(UTP_USER_ID, UTP_THM_ID)",
    "CREATE INDEX IF NOT EXISTS IX_USER_SL_PROGRESS_LESSON ON USER_SL_PROGRESS (USP_SOL_ID)",
    "CREATE INDEX IF NOT EXISTS IX_USER_ASSESSMENT_PROGRESS_ASS ON USER_ASSESSMENT_PROGRESS "
    "(UAP_ASS_ID)",
    "CREATE INDEX IF NOT EXISTS IX_USER_PHONEME_SCORE_USER ON USER_PHONEME_SCORE (UPS_USR_ID, "
    "UPS_PHONEME)",
    "CREATE INDEX IF NOT EXISTS IX_PHONEMES_VALUE ON PHONEMES (PHN_VALUE)",
    "CREATE INDEX IF NOT EXISTS IX_THEMES_ACCENT ON THEMES (THM_ACC_ID, THM_LEVEL)",
};

// ---- seed rows ----------------------------------------------------------------------------------

// Adds a row unless one with the same key values exists.
bool addIfMissing(Database& db, const QString& table, const QStringList& keyColumns,
                  const QStringList& columns, const QVariantList& values) {
    QStringList conditions;
    QVariantList keyValues;
    for (const QString& key : keyColumns) {
        conditions.append(key + QStringLiteral(" = ?"));
        keyValues.append(values[columns.indexOf(key)]);
    }
    const SqlRows found = db.query(QStringLiteral("SELECT COUNT(*) FROM ") + table +
                                        QStringLiteral(" WHERE ") +
                                        conditions.join(QStringLiteral(" AND ")),
                                    keyValues);
    if (!found.ok) return false;
    if (found.firstInt(0) > 0) return true;
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) marks.append(QStringLiteral("?"));
    return db.command(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                          columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                          marks.join(QStringLiteral(", ")) + ')',
                      values);
}

struct SeedPhoneme {
    int value;
    const char* name;  // the IPA symbol shown to the learner
    const char* key;   // picture file names are made from it
    int weight;        // 20 or less: left out of the weakest-phoneme reports
};

// The US accent's phonemes (codes as the engine and the teacher word files use them). Weights
// order the catalogue, vowels first; sounds the analysis never judges (the flap, the allophones
// after p/t/k, the glottal stop) and the closure and end states weigh 20 or less.
const SeedPhoneme kUsPhonemes[] = {
    {1, "i\u02D0", "iy", 99},      {2, "\u026A", "ih", 98},      {3, "\u025B", "eh", 97},
    {4, "\u00E6", "ae", 96},       {5, "\u028C", "ah", 95},      {6, "\u0251", "aa", 94},
    {7, "\u0254", "ao", 93},       {8, "\u028A", "uh", 92},      {9, "u", "uw", 91},
    {10, "\u025D", "er", 90},      {11, "\u0259", "ax", 89},     {12, "\u025A", "axr", 88},
    {13, "e\u026A", "ey", 87},     {14, "a\u026A", "ay", 86},    {15, "\u0254\u026A", "oy", 85},
    {16, "o\u028A", "ow", 84},     {17, "a\u028A", "aw", 83},
    {-1, "p", "p", 70},            {-2, "b", "b", 69},           {-3, "t", "t", 68},
    {-4, "d", "d", 67},            {-5, "k", "k", 66},           {-6, "g", "g", 65},
    {-7, "s", "s", 64},            {-8, "z", "z", 63},           {-9, "\u0283", "sh", 62},
    {-10, "\u0292", "zh", 61},     {-11, "t\u0283", "ch", 60},   {-12, "d\u0292", "jh", 59},
    {-13, "f", "f", 58},           {-14, "v", "v", 57},          {-15, "w", "w", 56},
    {-16, "j", "y", 55},           {-17, "h", "hh", 54},         {-18, "\u03B8", "th", 53},
    {-19, "\u00F0", "dh", 52},     {-20, "\u027E", "dx", 20},    {-21, "p\u02B0", "ph", 50},
    {-22, "m", "m", 49},           {-23, "t\u02B0", "th_asp", 48},
    {-24, "n", "n", 47},           {-25, "k\u02B0", "kh", 46},   {-26, "\u014B", "ng", 45},
    {-27, "r", "r", 44},           {-28, "r\u0325", "r_dev", 43},
    {-29, "l", "l", 42},           {-30, "l\u0325", "l_dev", 41},
    {-31, "\u026B", "dark_l", 40}, {-32, "\u028D", "wh", 19},    {-33, "\u00E7", "cy", 18},
    {-34, "\u0294", "q", 17},      {-35, "closure", "closure", 2},
    {-36, "silence", "silence", 1},
};

struct SeedVowel {
    int value;
    int f1Male, f2Male, f1Female, f2Female;
};

// Vowel-chart positions of the US accent: first formant (YVAL) and second formant (XVAL) in Hz,
// for the male and the female teacher voice. Codes 1 to 10 are the teacher voices' own reference
// vowels; the two weak central vowels take typical American values.
const SeedVowel kUsVowels[] = {
    {1, 392, 2154, 389, 2529},  {2, 453, 1879, 551, 2034},  {3, 510, 1833, 670, 2056},
    {4, 721, 1812, 838, 1923},  {5, 570, 1315, 784, 1527},  {6, 747, 1278, 871, 1150},
    {7, 416, 741, 514, 886},    {8, 448, 1269, 558, 1541},  {9, 315, 1362, 431, 1759},
    {10, 459, 1176, 619, 1579}, {11, 500, 1500, 560, 1750}, {12, 470, 1350, 520, 1590},
};

bool applyV1(Database& db) {
    for (const QString& statement : createStatementsV1(db.dialect()))
        if (!db.command(statement)) return false;
    return addSeedRows(db);
}

// Version 2: every scored attempt, kept beside the score tables (which keep the latest score per
// item, lesson and assessment position), so that a learner's progress over time and his best
// score survive a bad last try. An attempt's phoneme scores hang below it. The scores a database
// already holds are carried over as attempts of unknown time (ATH_TIME NULL), so a better score
// saved before the upgrade still counts as the best after a worse new one.
const char* const kTablesV2[] = {
    "CREATE TABLE IF NOT EXISTS ATTEMPT_HISTORY (ATH_ID {KEY}, ATH_USR_ID INTEGER NOT NULL, "
    "ATH_TIME {TIME}, ATH_KIND INTEGER NOT NULL, ATH_THM_ID INTEGER, "
    "ATH_THI_ID INTEGER, ATH_SOL_ID INTEGER, ATH_ASS_ID INTEGER, ATH_POSITION INTEGER, "
    "ATH_OVERALL INTEGER, ATH_PRON INTEGER, ATH_PITCH INTEGER, ATH_TIMING INTEGER, "
    "ATH_LOUDNESS INTEGER)",
    "CREATE TABLE IF NOT EXISTS ATTEMPT_PHONEMES (ATP_ID {KEY}, "
    "ATP_ATH_ID INTEGER NOT NULL REFERENCES ATTEMPT_HISTORY (ATH_ID) ON DELETE CASCADE, "
    "ATP_PHONEME INTEGER NOT NULL, ATP_PRON INTEGER)",
    "CREATE INDEX IF NOT EXISTS IX_ATTEMPT_HISTORY_TIME ON ATTEMPT_HISTORY (ATH_USR_ID, ATH_TIME)",
    "CREATE INDEX IF NOT EXISTS IX_ATTEMPT_HISTORY_ITEM ON ATTEMPT_HISTORY (ATH_USR_ID, ATH_THI_ID)",
    "CREATE INDEX IF NOT EXISTS IX_ATTEMPT_PHONEMES_ATTEMPT ON ATTEMPT_PHONEMES (ATP_ATH_ID)",
};

bool applyV2(Database& db) {
    const QString key = db.dialect() == SqlDialect::Sqlite
                            ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                            : QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    const QString time = db.dialect() == SqlDialect::Sqlite ? QStringLiteral("TEXT")
                                                            : QStringLiteral("TIMESTAMP(0)");
    for (const char* text : kTablesV2) {
        QString statement = QString::fromLatin1(text);
        statement.replace(QStringLiteral("{KEY}"), key);
        statement.replace(QStringLiteral("{TIME}"), time);
        if (!db.command(statement)) return false;
    }
    return db.command(
               "INSERT INTO ATTEMPT_HISTORY (ATH_USR_ID, ATH_KIND, ATH_THM_ID, ATH_THI_ID, "
               "ATH_OVERALL, ATH_PRON, ATH_PITCH, ATH_TIMING, ATH_LOUDNESS) SELECT UTP_USER_ID, 1, "
               "UTP_THM_ID, UTP_THI_ID, UTP_OVERALL, UTP_PRON, UTP_PITCH, UTP_TIMING, UTP_LOUDNESS "
               "FROM USER_THEME_PROGRESS ORDER BY UTP_ID") &&
           db.command(
               "INSERT INTO ATTEMPT_HISTORY (ATH_USR_ID, ATH_KIND, ATH_SOL_ID, ATH_OVERALL, "
               "ATH_PRON, ATH_PITCH, ATH_TIMING, ATH_LOUDNESS) SELECT USP_USR_ID, 2, USP_SOL_ID, "
               "USP_OVERALL, USP_PRON, USP_PITCH, USP_TIMING, USP_LOUDNESS FROM USER_SL_PROGRESS "
               "ORDER BY USP_ID") &&
           db.command(
               "INSERT INTO ATTEMPT_HISTORY (ATH_USR_ID, ATH_KIND, ATH_ASS_ID, ATH_POSITION, "
               "ATH_OVERALL, ATH_PRON, ATH_PITCH, ATH_TIMING, ATH_LOUDNESS) SELECT UAP_USR_ID, 3, "
               "UAP_ASS_ID, UAP_ASI_INDEX, UAP_OVERALL, UAP_PRON, UAP_PITCH, UAP_TIMING, "
               "UAP_LOUDNESS FROM USER_ASSESSMENT_PROGRESS ORDER BY UAP_ID");
}

// Reports waiting for the progress server, oldest first. Each is the whole message as it will be
// sent, with the id the server uses to store it once; a row goes only when the server answered.
bool applyV3(Database& db) {
    const QString key = db.dialect() == SqlDialect::Sqlite
                            ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                            : QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    const QString time = db.dialect() == SqlDialect::Sqlite ? QStringLiteral("TEXT")
                                                            : QStringLiteral("TIMESTAMP(0)");
    return db.command(QStringLiteral("CREATE TABLE IF NOT EXISTS PROGRESS_OUTBOX (POB_ID ") + key +
                      QStringLiteral(", POB_MESSAGE_ID VARCHAR(64) NOT NULL UNIQUE, "
                                     "POB_OPERATION VARCHAR(64) NOT NULL, "
                                     "POB_ENVELOPE TEXT NOT NULL, POB_QUEUED ") +
                      time + QStringLiteral(")"));
}

// Version 4: the sound a sound-lesson attempt was practised for. A lesson's score is kept per
// lesson and sound (a word lesson is reached from each sound of its word), so its best score must
// be taken over the attempts made for that sound only. Attempts saved before this step keep
// their rows; their sound is known when the learner's score table holds that lesson under one
// sound only (every attempt was saved beside such a row, and score rows are never removed on
// their own), else it stays unknown (NULL) and the attempt counts for no lesson list's best.
bool applyV4(Database& db) {
    if (!db.hasColumn(QStringLiteral("ATTEMPT_HISTORY"), QStringLiteral("ATH_PHNM_VAL")) &&
        !db.command("ALTER TABLE ATTEMPT_HISTORY ADD COLUMN ATH_PHNM_VAL INTEGER"))
        return false;
    return db.command(
               "UPDATE ATTEMPT_HISTORY SET ATH_PHNM_VAL = (SELECT MIN(USP_PHNM_VAL) FROM "
               "USER_SL_PROGRESS WHERE USP_USR_ID = ATTEMPT_HISTORY.ATH_USR_ID AND USP_SOL_ID = "
               "ATTEMPT_HISTORY.ATH_SOL_ID) WHERE ATH_KIND = 2 AND ATH_PHNM_VAL IS NULL AND "
               "(SELECT COUNT(DISTINCT USP_PHNM_VAL) FROM USER_SL_PROGRESS WHERE USP_USR_ID = "
               "ATTEMPT_HISTORY.ATH_USR_ID AND USP_SOL_ID = ATTEMPT_HISTORY.ATH_SOL_ID) = 1") &&
           db.command(
               "CREATE INDEX IF NOT EXISTS IX_ATTEMPT_HISTORY_LESSON ON ATTEMPT_HISTORY "
               "(ATH_USR_ID, ATH_SOL_ID)");
}

}  // namespace

bool ensureScoreKeys(Database& db, QString* error) {
    if (db.dialect() != SqlDialect::Postgres) return true;
    struct ScoreKey {
        const char* table;
        const char* columns;  // in the order of the UNIQUE constraint
    };
    const ScoreKey keys[] = {
        {"USER_THEME_PROGRESS", "UTP_USER_ID, UTP_THI_ID"},
        {"USER_SL_PROGRESS", "USP_USR_ID, USP_SOL_ID, USP_SOL_SLT_ID, USP_PHNM_VAL"},
        {"USER_ASSESSMENT_PROGRESS", "UAP_USR_ID, UAP_ASS_ID, UAP_ASI_INDEX"},
    };
    for (const ScoreKey& key : keys) {
        const QString table = QString::fromLatin1(key.table).toLower();
        QStringList columns =
            QString::fromLatin1(key.columns).toLower().split(QStringLiteral(", "));
        columns.sort();
        // A plain unique index (a UNIQUE constraint has one) on exactly the key's columns.
        const SqlRows found = db.query(
            QStringLiteral("SELECT 1 FROM pg_index i WHERE i.indrelid = to_regclass(?) AND "
                           "i.indisunique AND i.indexprs IS NULL AND i.indpred IS NULL AND "
                           "(SELECT string_agg(lower(a.attname), ',' ORDER BY lower(a.attname)) "
                           "FROM pg_attribute a WHERE a.attrelid = i.indrelid AND "
                           "a.attnum = ANY(i.indkey)) = ?"),
            {table, columns.join(QLatin1Char(','))});
        if (!found.ok) {
            *error = QStringLiteral("The keys of the score table %1 cannot be checked (%2).")
                         .arg(QLatin1String(key.table), db.lastErrorText());
            return false;
        }
        if (!found.isEmpty()) continue;
        if (!db.command(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS UX_%1_KEY ON %1 (%2)")
                            .arg(QLatin1String(key.table), QLatin1String(key.columns)))) {
            *error =
                QStringLiteral(
                    "The score table %1 lacks its unique key (%2) and it cannot "
                    "be added, most likely because rows repeat a key; remove "
                    "the repeated rows and start again (%3).")
                    .arg(QLatin1String(key.table), QLatin1String(key.columns), db.lastErrorText());
            return false;
        }
    }
    return true;
}

QStringList createStatementsV1(SqlDialect dialect) {
    const QString key = dialect == SqlDialect::Sqlite
                            ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                            : QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    const QString time =
        dialect == SqlDialect::Sqlite ? QStringLiteral("TEXT") : QStringLiteral("TIMESTAMP(0)");
    QStringList out;
    for (const char* table : kTablesV1) {
        QString statement = QString::fromLatin1(table);
        statement.replace(QStringLiteral("{KEY}"), key);
        statement.replace(QStringLiteral("{TIME}"), time);
        out.append(statement);
    }
    for (const char* index : kIndexesV1) out.append(QString::fromLatin1(index));
    return out;
}

bool addSeedRows(Database& db) {
    if (!addIfMissing(db, "ACCENTS", {"ACC_NAME"}, {"ACC_NAME"}, {QStringLiteral("US")}))
        return false;
    const SqlRows accent =
        db.query(QStringLiteral("SELECT ACC_ID FROM ACCENTS WHERE ACC_NAME = ?"), {"US"});
    const int us = accent.firstInt(-1);
    if (us < 0) return false;

    const QStringList levels = {QStringLiteral("Beginner"), QStringLiteral("Intermediate"),
                                QStringLiteral("Advanced")};
    for (int i = 0; i < levels.size(); ++i)
        if (!addIfMissing(db, "LEVELS", {"LVL_ID"}, {"LVL_ID", "LVL_NAME"}, {i + 1, levels[i]}))
            return false;

    const char* const languages[] = {
        "Arabic",  "Chinese",    "English", "French",  "German",  "Hindi",
        "Italian", "Japanese",   "Korean",  "Persian", "Polish",  "Portuguese",
        "Russian", "Spanish",    "Thai",    "Turkish", "Vietnamese", "Other"};
    for (const char* language : languages)
        if (!addIfMissing(db, "NATIONALITY", {"NAT_LANGUAGE"}, {"NAT_LANGUAGE"},
                          {QString::fromLatin1(language)}))
            return false;

    // Content packs place every recording below words_dat/<speaker>/, beside its word data.
    const QStringList speakerColumns = {"SPK_NAME", "SPK_ACC_ID", "SPK_MALE", "SPK_FILE_DIR"};
    if (!addIfMissing(db, "SPEAKERS", {"SPK_ACC_ID", "SPK_MALE"}, speakerColumns,
                      {QStringLiteral("Torvin"), us, 1,
                       QStringLiteral("[APPDIR]\\Data\\SoundData\\words_dat\\Torvin")}) ||
        !addIfMissing(db, "SPEAKERS", {"SPK_ACC_ID", "SPK_MALE"}, speakerColumns,
                      {QStringLiteral("Lessa"), us, 0,
                       QStringLiteral("[APPDIR]\\Data\\SoundData\\words_dat\\Lessa")}))
        return false;

    const QStringList phonemeColumns = {"PHN_ACC_ID",      "PHN_VALUE", "PHN_NAME", "PHN_FILENAME",
                                        "PHN_MOUTH_IMAGE", "PHN_VOWEL", "PHN_WEIGHT"};
    for (const SeedPhoneme& p : kUsPhonemes) {
        const QString key = QString::fromLatin1(p.key);
        if (!addIfMissing(db, "PHONEMES", {"PHN_ACC_ID", "PHN_VALUE"}, phonemeColumns,
                          {us, p.value, QString::fromUtf8(p.name), key + QStringLiteral(".png"),
                           QStringLiteral("mouth_") + key + QStringLiteral(".png"),
                           p.value > 0 ? 1 : 0, p.weight}))
            return false;
    }

    const QStringList vowelColumns = {"ACV_ACC_ID", "ACV_MALE", "ACV_PHN_VALUE", "XVAL", "YVAL"};
    const QStringList vowelKey = {"ACV_ACC_ID", "ACV_MALE", "ACV_PHN_VALUE"};
    for (const SeedVowel& v : kUsVowels) {
        if (!addIfMissing(db, "ACCENT_VOWELS", vowelKey, vowelColumns,
                          {us, 1, v.value, v.f2Male, v.f1Male}) ||
            !addIfMissing(db, "ACCENT_VOWELS", vowelKey, vowelColumns,
                          {us, 0, v.value, v.f2Female, v.f1Female}))
            return false;
    }
    return true;
}

const QList<UpgradeStep>& upgradeSteps() {
    static const QList<UpgradeStep> kSteps = {
        {1, applyV1},
        {2, applyV2},
        {3, applyV3},
        {4, applyV4},
    };
    return kSteps;
}

}  // namespace DatabaseSchema

}  // namespace varnolt
