// The database layer on SQLite and PostgreSQL: schema and seed rows, schema upgrades, bound
// values that hold quotes and separators, literal wildcards, failures reported as failures,
// transactions, upserts under concurrency and the dialect helpers.
#include <QCoreApplication>
#include <QDateTime>

#include <thread>

#include "DatabaseTestFixture.h"
#include "data/DatabaseSchema.h"

namespace {

// The value mixes a single quote, double quotes, the '|' and '~' that ResultText uses between rows
// and fields, and the LIKE wildcards '%' and '_', so one string exercises quoting, separator
// handling and wildcard escaping at once.
const QString kAwkwardName = QStringLiteral("O'Brien \"Bob\" | ~ %_");

// Returns an empty array when the file cannot be opened. Callers use it for byte-for-byte
// snapshots of SQLite files, so a missing file and an empty file read the same.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// ---- schema ---------------------------------------------------------------------------------------

TEST_P(DatabaseTest, NewDatabaseGetsSchemaAndSeedRows) {
    // A new database comes up at schema version 1, and every count below depends on the seed rows
    // installed with it.
    EXPECT_EQ(db->ReadSchemaVersion(), 1);

    // The accent id is looked up by name because the backend generates keys. The assertion stops
    // the test unless a positive id came back, since every later query filters on it.
    const int us = db->Query("SELECT ACC_ID FROM ACCENTS WHERE ACC_NAME = ?", {"US"}).FirstInt();
    ASSERT_GT(us, 0);
    // Ordering by SPK_MALE descending puts the male speaker (1) in row 0 and the female speaker
    // (0) in row 1, which the index-based checks rely on.
    const TSqlRows speakers = db->Query(
        "SELECT SPK_NAME, SPK_MALE FROM SPEAKERS WHERE SPK_ACC_ID = ? ORDER BY SPK_MALE DESC", {us});
    ASSERT_EQ(speakers.Count(), 2);
    EXPECT_EQ(speakers.Text(0, 0), "Torvin");
    EXPECT_EQ(speakers.Int(0, 1), 1);
    EXPECT_EQ(speakers.Text(1, 0), "Lessa");
    EXPECT_EQ(speakers.Int(1, 1), 0);

    struct Count {
        const char* sql;
        int expected;
    };
    // Each entry pairs a count query with the number of seed rows it must return. For the US
    // accent there are 53 phonemes, 17 of them vowels, and 24 vowel chart points.
    const Count counts[] = {
        {"SELECT COUNT(*) FROM LEVELS", 3},
        {"SELECT COUNT(*) FROM PHONEMES WHERE PHN_ACC_ID = ?", 53},
        {"SELECT COUNT(*) FROM PHONEMES WHERE PHN_ACC_ID = ? AND PHN_VOWEL = 1", 17},
        {"SELECT COUNT(*) FROM ACCENT_VOWELS WHERE ACV_ACC_ID = ?", 24},
    };
    for (const Count& c : counts) {
        const QString sql = QString::fromLatin1(c.sql);
        // Only statements with a '?' get the accent id bound. The LEVELS count takes no parameter.
        const QVariantList params = sql.contains('?') ? QVariantList{us} : QVariantList{};
        EXPECT_EQ(db->Query(sql, params).FirstInt(), c.expected) << c.sql;
    }
    // Nationalities are only required to number more than 5 here.
    EXPECT_GT(db->Query("SELECT COUNT(*) FROM NATIONALITY").FirstInt(), 5);
    // The vowel chart: XVAL is the second formant, YVAL the first.
    const TSqlRows see = db->Query(
        "SELECT XVAL, YVAL FROM ACCENT_VOWELS WHERE ACV_ACC_ID = ? AND ACV_MALE = 1 AND "
        "ACV_PHN_VALUE = 1",
        {us});
    EXPECT_EQ(see.Int(0, 0), 2154);
    EXPECT_EQ(see.Int(0, 1), 392);
}

TEST_P(DatabaseTest, FeatureFlagsFollowTheEdition) {
    // Each call sets the flags for the edition passed on the same connection. Standard has neither
    // level nor unit support and 3 theme levels. PellucanChina adds the user-level column with 5
    // user levels but no user log table. PellucanIndia adds units with 4 theme levels.
    db->DetectSchemaFeatures(TEdition::Standard);
    EXPECT_FALSE(db->HasUserLevelColumn || db->HasUnitsTable || db->UnitsMode);
    EXPECT_EQ(db->ThemeLevelCount, 3);
    db->DetectSchemaFeatures(TEdition::PellucanChina);
    EXPECT_TRUE(db->HasUserLevelColumn);
    EXPECT_FALSE(db->HasUserLogTable);
    EXPECT_EQ(db->UserLevelCount, 5);
    db->DetectSchemaFeatures(TEdition::PellucanIndia);
    EXPECT_TRUE(db->HasUnitsTable && db->HasThemeUnitColumn && db->UnitsMode);
    EXPECT_EQ(db->ThemeLevelCount, 4);
}

// Builds a theme, an item under it and a word under that, so both the key rules and the delete
// that runs down the chain can be checked.
TEST_P(DatabaseTest, KeysHoldTheContentTreeAndNaturalKeys) {
    // The last argument names the key column whose generated value is returned. A positive id is
    // required before anything is hung below it.
    const qint64 theme = db->InsertReturningId(
        "INSERT INTO THEMES (THM_ACC_ID, THM_NAME, THM_LEVEL) VALUES (?, ?, ?)", {1, "Food", 1},
        "THM_ID");
    ASSERT_GT(theme, 0);
    const qint64 item = db->InsertReturningId(
        "INSERT INTO THEME_ITEMS (THI_THM_ID, THI_NAME, THI_TIT_TYPE, THI_MALE, THI_FILENAME) "
        "VALUES (?, ?, ?, ?, ?)",
        {theme, "apple", 2, 1, "apple.mp3"}, "THI_ID");
    ASSERT_GT(item, 0);
    ASSERT_TRUE(db->Command("INSERT INTO WORDS (WRD_THI_ID, WRD_WORD, WRD_INDEX) VALUES (?, ?, 0)",
                            {item, "apple"}));

    struct Refused {
        const char* what;
        const char* sql;
        QVariantList params;
    };
    // Each statement breaks one rule: a unique accent, name and level for themes; a parent theme
    // that exists (theme + 1000 is past the only theme made); a unique index per word within an
    // item; a unique log-on; and one score row per user and item. Multi-row VALUES put both
    // duplicates in one statement, so no earlier row is needed.
    const Refused refused[] = {
        {"second theme with the same accent, name and level",
         "INSERT INTO THEMES (THM_ACC_ID, THM_NAME, THM_LEVEL) VALUES (?, ?, ?)", {1, "Food", 1}},
        {"item of a theme that does not exist",
         "INSERT INTO THEME_ITEMS (THI_THM_ID, THI_NAME, THI_TIT_TYPE, THI_MALE) VALUES (?, ?, 2, 1)",
         {theme + 1000, "pear"}},
        {"second word at the same index", "INSERT INTO WORDS (WRD_THI_ID, WRD_INDEX) VALUES (?, 0)",
         {item}},
        {"second user with the same log-on",
         "INSERT INTO USERS (USR_LOGON) VALUES (?), (?)",
         {"ann", "ann"}},
        {"second score row for one user and item",
         "INSERT INTO USER_THEME_PROGRESS (UTP_THI_ID, UTP_USER_ID) VALUES (?, 1), (?, 1)",
         {item, item}},
    };
    // Both signals must agree: Command returns false and LastFailed reports the failure.
    for (const Refused& r : refused) {
        EXPECT_FALSE(db->Command(r.sql, r.params)) << r.what;
        EXPECT_TRUE(db->LastFailed()) << r.what;
    }
    // Removing a theme removes what hangs below it.
    ASSERT_TRUE(db->Command("DELETE FROM THEMES WHERE THM_ID = ?", {theme}));
    // WORDS reaches 0 only if deleting the theme removes its item and that item's word as well.
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM WORDS").FirstInt(), 0);
}

TEST_P(DatabaseTest, EveryConnectionStringFormConnects) {
    QStringList forms;
    // For SQLite, three forms name the same file: the "DATA SOURCE=...;" form, the bare path, and
    // a form with an extra Provider key in front.
    if (GetParam() == TSqlDialect::Sqlite) {
        forms = {"DATA SOURCE=" + SqliteFile() + ";", SqliteFile(),
                 "Provider=x;Data Source=" + SqliteFile() + ";"};
    } else {
        // The test cluster's "host=.. port=.. dbname=.. user=.." in the other two styles.
        QString host, port, user, name;
        // Splits the fixture's space-separated key=value text. section('=', 1) keeps everything
        // after the first '=', so a value that itself holds '=' stays whole.
        for (const QString& pair : scratch->Connection().split(' ', Qt::SkipEmptyParts)) {
            const QString key = pair.section('=', 0, 0), value = pair.section('=', 1);
            if (key == "host") host = value;
            if (key == "port") port = value;
            if (key == "user") user = value;
            if (key == "dbname") name = value;
        }
        // Four forms reach the same server: the keyword text as given, a URI, a "Server=host,port"
        // form, and keyword text with quoted values, spaces around '=' and a password holding an
        // escaped quote and backslash.
        forms = {scratch->Connection(),
                 QString("postgresql://%1@%2:%3/%4").arg(user, host, port, name),
                 QString("Server=%1,%2;Database=%3;User ID=%4;").arg(host, port, name, user),
                 QString(R"(host='%1' port=%2 dbname = '%3' user=%4 password='it\'s \\ ok')")
                     .arg(host, port, name, user)};
    }
    for (const QString& form : forms) {
        // A fresh named connection per form, so each form is opened from nothing.
        TdtmDatabase other(QStringLiteral("form"));
        EXPECT_TRUE(other.ConnectTo(Location(), form)) << qPrintable(form) << ": "
                                                       << qPrintable(other.ConnectError());
        EXPECT_EQ(other.ReadSchemaVersion(), 1) << qPrintable(form);
    }
}

// Connect takes no arguments. It must find its settings in the utilities object built here over a
// temporary program folder: the local database text for SQLite, the progress database text for
// PostgreSQL.
TEST_P(DatabaseTest, ConnectFollowsTheConfiguration) {
    QTemporaryDir program;
    TdtmUtilities utilities(program.path());
    utilities.ProgressLocation = Location();
    utilities.Edition = TEdition::PellucanChina;
    if (GetParam() == TSqlDialect::Sqlite)
        utilities.LocalDatabase = ConnectionText();
    else
        utilities.ProgressDatabase = ConnectionText();
    TdtmDatabase configured(QStringLiteral("configured"));
    // The edition set above must show up after the connect, both in the layer's level flag and in
    // the utilities' level count of 5 and units mode.
    ASSERT_TRUE(configured.Connect()) << qPrintable(configured.ConnectError());
    EXPECT_EQ(configured.Dialect(), GetParam());
    EXPECT_TRUE(configured.HasUserLevelColumn);
    EXPECT_EQ(utilities.UserLevelCount, 5);
    EXPECT_FALSE(utilities.UnitsMode);
}

// ---- upgrades -------------------------------------------------------------------------------------

TEST_P(DatabaseTest, VersionZeroDatabaseIsBroughtToVersionOneWithoutDoublingSeeds) {
    // A user row stands in for existing data that the upgrade must keep.
    ASSERT_TRUE(db->Command("INSERT INTO USERS (USR_NAME, USR_LOGON) VALUES (?, ?)",
                            {"Ann", "ann"}));
    // The phoneme count is taken before the upgrade, to show afterwards that seeding did not run a
    // second time.
    const int phonemes = db->Query("SELECT COUNT(*) FROM PHONEMES").FirstInt();
    // A database that has the tables but no version table counts as version 0.
    ASSERT_TRUE(db->Command("DROP TABLE SCHEMA_VERSION"));
    ASSERT_EQ(db->ReadSchemaVersion(), 0);

    // Reconnecting runs the open path again. That path has to see version 0, upgrade to 1 and
    // leave both the seed rows and the user untouched.
    ASSERT_TRUE(Reconnect(*db)) << qPrintable(db->ConnectError());
    EXPECT_EQ(db->ReadSchemaVersion(), 1);
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM PHONEMES").FirstInt(), phonemes);
    EXPECT_EQ(db->Query("SELECT USR_NAME FROM USERS WHERE USR_LOGON = ?", {"ann"}).Text(0, 0),
              "Ann");
}

TEST_P(DatabaseTest, NewerSchemaIsRefusedAndLeftUntouched) {
    ASSERT_TRUE(db->Command("INSERT INTO USERS (USR_NAME, USR_LOGON) VALUES (?, ?)",
                            {"Ann", "ann"}));
    // 99 stands for any version above the one this code knows.
    ASSERT_TRUE(db->Command("UPDATE SCHEMA_VERSION SET SCV_VERSION = ?", {99}));
    // The snapshot is taken with no connection open, so it is exactly what the next open finds on
    // disk.
    db->Disconnect();
    const QByteArray before =
        GetParam() == TSqlDialect::Sqlite ? readAll(SqliteFile()) : QByteArray();

    // The refused open must leave the connection closed and name both "newer version" and the
    // stored number. A query afterwards yields an empty result rather than running.
    EXPECT_FALSE(Reconnect(*db));
    EXPECT_FALSE(db->IsOpen());
    EXPECT_TRUE(db->ConnectError().contains("newer version")) << qPrintable(db->ConnectError());
    EXPECT_TRUE(db->ConnectError().contains("99")) << qPrintable(db->ConnectError());
    EXPECT_TRUE(db->Query("SELECT 1").IsEmpty());

    // For SQLite, identical bytes prove the refused open wrote nothing, not even to the version
    // table.
    if (GetParam() == TSqlDialect::Sqlite) {
        EXPECT_EQ(readAll(SqliteFile()), before);
    } else {
        // Look without the layer, which would refuse again.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QPSQL", "raw-check");
        {
            const QStringList parts = scratch->Connection().split(' ');
            for (const QString& pair : parts) {
                const QString key = pair.section('=', 0, 0), value = pair.section('=', 1);
                if (key == "host") raw.setHostName(value);
                if (key == "port") raw.setPort(value.toInt());
                if (key == "user") raw.setUserName(value);
                if (key == "dbname") raw.setDatabaseName(value);
            }
            ASSERT_TRUE(raw.open());
            QSqlQuery q(raw);
            ASSERT_TRUE(q.exec("SELECT SCV_VERSION FROM SCHEMA_VERSION") && q.next());
            // The version row still reads 99 and the one user is still there, so nothing was
            // migrated or reseeded.
            EXPECT_EQ(q.value(0).toInt(), 99);
            ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM USERS") && q.next());
            EXPECT_EQ(q.value(0).toInt(), 1);
        }
        raw.close();
        // The handle is emptied before removeDatabase for the same reason the query was scoped.
        raw = QSqlDatabase();
        QSqlDatabase::removeDatabase("raw-check");
    }
}

// ---- values, wildcards and failures ---------------------------------------------------------------

TEST_P(DatabaseTest, BoundTextComesBackIntact) {
    // The cases are quotes with the layer's separators, backslashes with doubled quotes, non-ASCII
    // letters, an injection-shaped string, and other placeholder styles ('?', '$1', ':name'). All
    // of these must travel as plain data, never as SQL.
    const QString texts[] = {kAwkwardName,
                             QStringLiteral("back\\slash \\' and ''"),
                             QStringLiteral("Zoë Ærø ß 日本語"),
                             QStringLiteral("x'); DROP TABLE USERS; --"),
                             QStringLiteral("question? $1 :name")};
    for (const QString& text : texts) {
        // The same text is bound to three columns. Reading back by log-on and comparing name and
        // password shows each value survived both directions.
        ASSERT_TRUE(db->Command("INSERT INTO USERS (USR_NAME, USR_LOGON, USR_PASSWORD) VALUES "
                                "(?, ?, ?)",
                                {text, text, text}))
            << qPrintable(text) << qPrintable(db->LastErrorText());
        const TSqlRows rows = db->Query(
            "SELECT USR_ID, USR_NAME, USR_PASSWORD FROM USERS WHERE USR_LOGON = ?", {text});
        ASSERT_EQ(rows.Count(), 1) << qPrintable(text);
        EXPECT_EQ(rows.Text(0, 1), text);
        EXPECT_EQ(rows.Text(0, 2), text);
        // The comparison without letter case finds it too.
        const TSqlRows upper = db->Query(
            "SELECT USR_NAME FROM USERS WHERE " + db->UpperEqualsSql("USR_LOGON"), {text.toLower()});
        ASSERT_EQ(upper.Count(), 1) << qPrintable(text);
        EXPECT_EQ(upper.Text(0, 0), text);
    }
    EXPECT_TRUE(db->HasTable("USERS"));
    // The total must equal the number of texts, so no insert was split or doubled.
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM USERS").FirstInt(), int(std::size(texts)));
}

TEST_P(DatabaseTest, LikeTreatsTypedWildcardsLiterally) {
    MakeTable("CREATE TABLE T_WORDS (NAME TEXT)");
    // The names are chosen so that a typed wildcard read as a wildcard would match extra rows. For
    // example, "100%" with an unescaped '%' would also match "1000 sure", and "a_b" would match
    // "axb".
    const QStringList names = {"100% sure", "1000 sure", "a_b", "axb", "under_score", "Bang!",
                               kAwkwardName};
    for (const QString& name : names)
        ASSERT_TRUE(db->Command("INSERT INTO T_WORDS (NAME) VALUES (?)", {name}));

    using Mode = TdtmDatabase::TLikeMode;
    struct Case {
        QString typed;
        Mode mode;
        QStringList expected;
    };
    // Each case gives the typed text, the match mode and the only names it may find. "%" with
    // Contains finds just the names holding a literal percent sign. "SURE" with EndsWith finds
    // both lower-case "sure" names, so matching ignores letter case.
    const Case cases[] = {
        {"100%", Mode::BeginsWith, {"100% sure"}},
        {"%", Mode::Contains, {"100% sure", kAwkwardName}},
        {"a_b", Mode::Exactly, {"a_b"}},
        {"_", Mode::Contains, {"a_b", "under_score", kAwkwardName}},
        {"SURE", Mode::EndsWith, {"100% sure", "1000 sure"}},
        {"bang!", Mode::Exactly, {"Bang!"}},
        {"| ~ %_", Mode::EndsWith, {kAwkwardName}},
    };
    for (const Case& c : cases) {
        const TSqlRows rows =
            db->Query("SELECT NAME FROM T_WORDS WHERE " + db->LikeSql("NAME") + " ORDER BY NAME",
                      {TdtmDatabase::LikePattern(c.typed, c.mode)});
        ASSERT_TRUE(rows.Ok) << qPrintable(c.typed) << qPrintable(db->LastErrorText());
        QStringList found;
        for (int i = 0; i < rows.Count(); ++i) found.append(rows.Text(i, 0));
        QStringList expected = c.expected;
        // Both lists are sorted in C++, so the result does not depend on how each backend orders
        // the awkward name under ORDER BY.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << qPrintable(c.typed);
    }
}

TEST_P(DatabaseTest, FailedStatementsReportFailureNeverAPartialList) {
    MakeTable("CREATE TABLE T_NUMBERS (N INTEGER)");
    for (int n = 1; n <= 5; ++n)
        ASSERT_TRUE(db->Command("INSERT INTO T_NUMBERS (N) VALUES (?)", {n}));

    // There are two kinds of failure: one while the statement is prepared, and one partway through
    // reading rows. In the second, ABS of the smallest 64-bit integer has no positive counterpart,
    // and SQLite reports an integer overflow on the third row.
    const char* const failingQueries[] = {
        "SELECT * FROM NO_SUCH_TABLE",
        // The first two rows read fine; the third fails while being read (no ORDER BY, so
        // SQLite hands out rows as it computes them).
        "SELECT CASE WHEN N < 3 THEN N ELSE ABS(-9223372036854775807 - 1 + (N - N)) END "
        "FROM T_NUMBERS",
    };
    // For each failure, the result is marked failed, holds no rows at all (not even rows read
    // before the error), sets LastFailed, and RunQuery gives an empty string.
    for (const char* sql : failingQueries) {
        const TSqlRows rows = db->Query(sql);
        EXPECT_FALSE(rows.Ok) << sql;
        EXPECT_TRUE(rows.IsEmpty()) << sql;
        EXPECT_TRUE(db->LastFailed()) << sql;
        EXPECT_EQ(db->RunQuery(sql), QString()) << sql;
    }
    EXPECT_FALSE(db->Command("INSERT INTO NO_SUCH_TABLE (X) VALUES (?)", {1}));
    // InsertReturningId signals failure with -1.
    EXPECT_EQ(db->InsertReturningId("INSERT INTO NO_SUCH_TABLE (X) VALUES (?)", {1}, "X"), -1);

    // A good statement afterwards works and clears the failure.
    const TSqlRows rows = db->Query("SELECT N FROM T_NUMBERS ORDER BY N");
    // LastFailed reflects only the latest statement, so one success clears it.
    EXPECT_TRUE(rows.Ok && !db->LastFailed());
    EXPECT_EQ(rows.Count(), 5);

    // A closed connection fails quietly.
    db->Disconnect();
    // After Disconnect, statements report failure instead of running.
    EXPECT_FALSE(db->Query("SELECT 1").Ok);
    EXPECT_FALSE(db->Command("DELETE FROM USERS"));
}

// ---- transactions and upserts ---------------------------------------------------------------------

TEST_P(DatabaseTest, TransactionsCommitWholeOrNothing) {
    // K is the primary key, so inserting 1 twice makes the second statement fail.
    MakeTable("CREATE TABLE T_ROWS (K INTEGER PRIMARY KEY)");
    // Second statement fails: the first is undone too.
    EXPECT_FALSE(db->RunInTransaction([&] {
        return db->Command("INSERT INTO T_ROWS (K) VALUES (?)", {1}) &&
               db->Command("INSERT INTO T_ROWS (K) VALUES (?)", {1});
    }));
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM T_ROWS").FirstInt(), 0);

    // A failure inside a nested transaction rolls the outer one back too.
    {
        // TTransaction guards a scope. An inner RunInTransaction whose body returns false marks
        // the whole transaction failed, so the outer Commit returns false and the row with K = 2
        // is gone.
        TTransaction outer(*db);
        ASSERT_TRUE(outer.Started());
        ASSERT_TRUE(db->Command("INSERT INTO T_ROWS (K) VALUES (?)", {2}));
        EXPECT_FALSE(db->RunInTransaction([&] { return false; }));
        EXPECT_FALSE(outer.Commit());
    }
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM T_ROWS").FirstInt(), 0);

    // A guard that goes out of scope without Commit rolls back.
    {
        // Leaving the scope without Commit rolls back. InTransaction being false afterwards shows
        // no open transaction is left behind for later statements.
        TTransaction abandoned(*db);
        ASSERT_TRUE(db->Command("INSERT INTO T_ROWS (K) VALUES (?)", {3}));
    }
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM T_ROWS").FirstInt(), 0);

    // In the success path both rows stay, giving a count of 2.
    EXPECT_TRUE(db->RunInTransaction([&] {
        return db->Command("INSERT INTO T_ROWS (K) VALUES (?)", {4}) &&
               db->Command("INSERT INTO T_ROWS (K) VALUES (?)", {5});
    }));
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM T_ROWS").FirstInt(), 2);
}

TEST_P(DatabaseTest, ConcurrentScoreSavesLeaveOneRow) {
    const QStringList keys = {"UTP_USER_ID", "UTP_THI_ID"};
    const QStringList columns = {"UTP_THI_NAME", "UTP_OVERALL"};
    // Upsert takes the table, the key columns with their values, then the other columns with
    // theirs. The first call inserts the row for user 7 and item 42.
    ASSERT_TRUE(db->Upsert("USER_THEME_PROGRESS", keys, {7, 42}, columns, {kAwkwardName, 50}));

    // One connection holds the row in an open transaction while a second one saves the same
    // key from another thread; the second waits, then updates.
    ASSERT_TRUE(db->BeginTransaction());
    // Inside the open transaction the row is updated to 60 and held, so another connection saving
    // the same key has to wait for the commit.
    ASSERT_TRUE(db->Upsert("USER_THEME_PROGRESS", keys, {7, 42}, columns, {kAwkwardName, 60}));
    bool otherOk = false;
    QString otherError;
    // The second save runs on its own connection in another thread. A connection failure is kept
    // in otherError so the final expectation can print it.
    std::thread other([&] {
        TdtmDatabase second(QStringLiteral("second"));
        if (!Reconnect(second)) {
            otherError = second.ConnectError();
            return;
        }
        otherOk = second.Upsert("USER_THEME_PROGRESS", keys, {7, 42}, columns, {kAwkwardName, 70});
        otherError = second.LastErrorText();
        second.Disconnect();
    });
    // The pause gives the thread time to reach its upsert and block. If it has not started yet,
    // its save simply runs after the commit and the test still passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(db->Commit());
    other.join();
    EXPECT_TRUE(otherOk) << qPrintable(otherError);

    const TSqlRows rows = db->Query(
        "SELECT UTP_OVERALL, UTP_THI_NAME FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND "
        "UTP_THI_ID = ?",
        {7, 42});
    // Exactly one row holding 70 shows the waiting save ran after the commit and updated the row,
    // rather than inserting a second one or failing.
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows.Int(0, 0), 70);
    EXPECT_EQ(rows.Text(0, 1), kAwkwardName);
}

// ---- dialect helpers ------------------------------------------------------------------------------

TEST_P(DatabaseTest, DialectHelpersAgreeOnBothBackends) {
    MakeTable("CREATE TABLE T_SCORES (GRP INTEGER, SCORE INTEGER)");
    struct Row {
        int group;
        QVariant score;
    };
    // Group 1 has a NULL score, group 2 is below the pass mark (59), group 3 is at it (60). Group
    // 4 averages (59 + 60) / 2 = 59.5 and group 5 averages (1 + 2 + 2) / 3 ≈ 1.67.
    const Row rows[] = {{1, QVariant()}, {2, 59}, {3, 60}, {4, 59}, {4, 60}, {5, 1},
                        {5, 2},          {5, 2}};
    for (const Row& r : rows)
        ASSERT_TRUE(db->Command("INSERT INTO T_SCORES (GRP, SCORE) VALUES (?, ?)",
                                {r.group, r.score.isValid() ? r.score : QVariant(QMetaType(QMetaType::Int))}));

    // Score band: NULL 0, below the pass mark 2, at it 1.
    const TSqlRows bands = db->Query("SELECT GRP, " + db->ScoreBandSql("SCORE") +
                                     " FROM T_SCORES WHERE GRP <= 3 ORDER BY GRP");
    // Ordered by group, rows 0 to 2 are the NULL, 59 and 60 cases in turn.
    ASSERT_EQ(bands.Count(), 3);
    EXPECT_EQ(bands.Int(0, 1), 0);
    EXPECT_EQ(bands.Int(1, 1), 2);
    EXPECT_EQ(bands.Int(2, 1), 1);

    // Averages round halves up to whole numbers: 59.5 -> 60, 1.67 -> 2.
    const TSqlRows averages = db->Query("SELECT GRP, " + db->RoundedAvgSql("AVG(SCORE)") +
                                        " FROM T_SCORES WHERE GRP >= 4 GROUP BY GRP ORDER BY GRP");
    ASSERT_EQ(averages.Count(), 2);
    EXPECT_EQ(averages.Text(0, 1), "60");
    EXPECT_EQ(averages.Text(1, 1), "2");

    // LimitSql appends the dialect's row limit: 8 rows in the table, 3 returned.
    EXPECT_EQ(db->Query("SELECT SCORE FROM T_SCORES ORDER BY GRP" + db->LimitSql(3)).Count(), 3);

    // NowSql gives the server's current time. The check only asks that it parse as a date-time
    // within 24 hours of the local clock.
    const QDateTime now = db->Query("SELECT " + db->NowSql()).DateTime(0, 0);
    ASSERT_TRUE(now.isValid());
    EXPECT_LT(std::abs(now.secsTo(QDateTime::currentDateTime())), 24 * 3600);

    // A date-time written through the layer reads back the same on both backends.
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58));
    ASSERT_TRUE(db->Command("INSERT INTO USERS (USR_LOGON, USR_LASTLOGIN) VALUES (?, ?)",
                            {"t", TdtmDatabase::DateTimeValue(when)}));
    EXPECT_EQ(db->Query("SELECT USR_LASTLOGIN FROM USERS WHERE USR_LOGON = ?", {"t"}).DateTime(0, 0),
              when);
}

VARNOLT_BOTH_BACKENDS(DatabaseTest);

// ---- without a backend ----------------------------------------------------------------------------

TEST(ResultText, JoinsRowsAndFieldsAsCallersCutThem) {
    struct Case {
        QList<QVariantList> rows;
        QString expected;
    };
    // A null QVariant typed as a string, which must print as an empty field just like an empty
    // string.
    const QVariant null(QMetaType(QMetaType::QString));
    // Rows are joined with '|' and fields with '~'. A null field leaves an empty slot ("1~~z"),
    // and spaces inside a value are kept.
    const Case cases[] = {
        {{}, ""},
        {{{1, "x"}, {2, "y"}}, "1~x|2~y"},
        {{{1, null, "z"}}, "1~~z"},
        // An empty first field adds no separator.
        {{{"", "a"}}, "a"},
        {{{" padded "}}, " padded "},
    };
    for (const Case& c : cases) {
        // The result is built by hand with Ok set, so ResultText is checked without any backend.
        TSqlRows rows;
        rows.Ok = true;
        rows.Rows = c.rows;
        EXPECT_EQ(TdtmDatabase::ResultText(rows), c.expected);
    }
}

TEST(SqliteFile, DamagedOrForeignFileIsRefusedAndLeftAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.path() + "/good.db";
    {
        // An empty file is created first because ConnectTo refuses a missing file, as the end of
        // this test shows. The scope closes the seeding connection before the bytes are read.
        TdtmDatabase seed(QStringLiteral("seed"));
        QFile(good).open(QIODevice::WriteOnly);
        ASSERT_TRUE(seed.ConnectTo(TProgressLocation::Home, good)) << qPrintable(seed.ConnectError());
    }
    QByteArray damagedPages = readAll(good);
    // The file must be longer than one 4096-byte page, so the overwrite below stays inside the
    // first page.
    ASSERT_GT(damagedPages.size(), 4096);
    // Bytes 100 to 4095 are overwritten. The first 100 bytes, which SQLite uses as its file
    // header, stay as they were, so the file still looks like a database while its first page is
    // ruined.
    for (int i = 100; i < 4096; ++i) damagedPages[i] = char(0xA5);

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // One case is a text file repeated to a fair size; the other is the damaged copy built above.
    const Case cases[] = {
        {"not a database", QByteArray("Varnolt configuration\nLOCAL_DATABASE=x\n").repeated(50)},
        {"damaged first page", damagedPages},
    };
    for (const Case& c : cases) {
        const QString file = dir.path() + "/damaged.db";
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(c.bytes);
        }
        TdtmDatabase db(QStringLiteral("damaged"));
        // The open is refused with an error naming "damaged" and the file's path, and the file's
        // bytes are left exactly as written.
        EXPECT_FALSE(db.ConnectTo(TProgressLocation::Home, "DATA SOURCE=" + file + ";")) << c.what;
        EXPECT_TRUE(db.ConnectError().contains("damaged")) << c.what << ": "
                                                           << qPrintable(db.ConnectError());
        EXPECT_TRUE(db.ConnectError().contains(file)) << c.what;
        EXPECT_EQ(readAll(file), c.bytes) << c.what;
    }

    // A missing file is an error, not a new empty database.
    TdtmDatabase db(QStringLiteral("missing"));
    const QString missing = dir.path() + "/missing.db";
    // A missing file gives the exact "not found" message, and no file is created in its place.
    EXPECT_FALSE(db.ConnectTo(TProgressLocation::Home, "DATA SOURCE=" + missing + ";"));
    EXPECT_EQ(db.ConnectError(), "Database " + missing + " not found");
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(SeedDatabase, BuildTreeHoldsACurrentSeed) {
    // The seed shipped in the share folder is copied first, so connecting cannot change the
    // original. It must already be at SchemaVersion, so a new installation needs no upgrade.
    const QString seed = QStringLiteral(VARNOLT_SHARE_DIR) + "/Data/varnolt.db";
    QTemporaryDir dir;
    const QString copy = dir.path() + "/copy.db";
    ASSERT_TRUE(QFile::copy(seed, copy));
    TdtmDatabase db(QStringLiteral("seedcheck"));
    ASSERT_TRUE(db.ConnectTo(TProgressLocation::Home, copy)) << qPrintable(db.ConnectError());
    EXPECT_EQ(db.ReadSchemaVersion(), TdtmDatabase::SchemaVersion);
    EXPECT_EQ(db.Query("SELECT SPK_NAME FROM SPEAKERS ORDER BY SPK_NAME").Count(), 2);
}

int main(int argc, char** argv) {
    // The application object is created before any test runs, so the Qt facilities the tests use
    // have one to work with.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
