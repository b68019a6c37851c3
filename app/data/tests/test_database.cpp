// The database layer on SQLite and PostgreSQL: schema and seed rows, schema upgrades, bound
// values that hold quotes and separators, literal wildcards, failures reported as failures,
// transactions, upserts under concurrency and the dialect helpers.
#include <QCoreApplication>
#include <QDateTime>

#include <thread>

#include "DatabaseTestFixture.h"
#include "data/DatabaseSchema.h"
#include "data/Transaction.h"

namespace varnolt {

namespace {

// A name that mixes single and double quotes, a pipe, a tilde, a percent sign and an underscore,
// so each test that binds it checks quoting and literal wildcards in one value.
const QString kAwkwardName = QStringLiteral("O'Brien \"Bob\" | ~ %_");

// Returns an empty array when the file cannot be opened, so a before-and-after comparison of a
// missing file sees two empty arrays as equal.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// ---- schema ---------------------------------------------------------------------------------------

TEST_P(DatabaseTest, NewDatabaseGetsSchemaAndSeedRows) {
    EXPECT_EQ(m_db->readSchemaVersion(), Database::kSchemaVersion);

    // The assertion stops the test if the lookup finds no positive id, since every later query is
    // filtered by this accent.
    const int us = m_db->query("SELECT ACC_ID FROM ACCENTS WHERE ACC_NAME = ?", {"US"}).firstInt();
    ASSERT_GT(us, 0);
    // Sorting by SPK_MALE descending puts the male speaker (1) in row 0 and the female (0) in row
    // 1, which the checks below depend on.
    const SqlRows speakers = m_db->query(
        "SELECT SPK_NAME, SPK_MALE FROM SPEAKERS WHERE SPK_ACC_ID = ? ORDER BY SPK_MALE DESC", {us});
    ASSERT_EQ(speakers.count(), 2);
    EXPECT_EQ(speakers.text(0, 0), "Torvin");
    EXPECT_EQ(speakers.integer(0, 1), 1);
    EXPECT_EQ(speakers.text(1, 0), "Lessa");
    EXPECT_EQ(speakers.integer(1, 1), 0);

    struct Count {
        const char* sql;
        int expected;
    };
    const Count counts[] = {
        {"SELECT COUNT(*) FROM LEVELS", 3},
        {"SELECT COUNT(*) FROM PHONEMES WHERE PHN_ACC_ID = ?", 53},
        {"SELECT COUNT(*) FROM PHONEMES WHERE PHN_ACC_ID = ? AND PHN_VOWEL = 1", 17},
        {"SELECT COUNT(*) FROM ACCENT_VOWELS WHERE ACV_ACC_ID = ?", 24},
    };
    for (const Count& c : counts) {
        const QString sql = QString::fromLatin1(c.sql);
        // The parameter list follows the text of the query: the LEVELS count has no placeholder
        // and gets an empty list, while the others get the US accent id. Streaming c.sql names the
        // query that failed.
        const QVariantList params = sql.contains('?') ? QVariantList{us} : QVariantList{};
        EXPECT_EQ(m_db->query(sql, params).firstInt(), c.expected) << c.sql;
    }
    // Only a lower bound is checked here, so rows added to the nationality seed do not break the
    // test.
    EXPECT_GT(m_db->query("SELECT COUNT(*) FROM NATIONALITY").firstInt(), 5);
    // The vowel chart: XVAL is the second formant, YVAL the first.
    const SqlRows see = m_db->query(
        "SELECT XVAL, YVAL FROM ACCENT_VOWELS WHERE ACV_ACC_ID = ? AND ACV_MALE = 1 AND "
        "ACV_PHN_VALUE = 1",
        {us});
    // The filters pick a single male row for phoneme value 1, so row 0 holds the pair; column 0 is
    // XVAL and column 1 YVAL.
    EXPECT_EQ(see.integer(0, 0), 2154);
    EXPECT_EQ(see.integer(0, 1), 392);
}

TEST_P(DatabaseTest, FeatureFlagsFollowTheEdition) {
    // f is a reference, so each detectSchemaFeatures call below shows through it without fetching
    // the flags again. Each call overwrites the flags from the previous edition.
    const DatabaseFeatures& f = m_db->features();
    m_db->detectSchemaFeatures(Edition::Standard);
    EXPECT_FALSE(f.userLevelColumn || f.unitsTable || f.unitsMode);
    EXPECT_EQ(f.themeLevelCount, 3);
    EXPECT_EQ(f.userLevelCount, 4);
    m_db->detectSchemaFeatures(Edition::PellucanChina);
    EXPECT_TRUE(f.userLevelColumn);
    EXPECT_FALSE(f.userLogTable || f.unitsMode);
    EXPECT_EQ(f.userLevelCount, 5);
    m_db->detectSchemaFeatures(Edition::PellucanIndia);
    EXPECT_TRUE(f.unitsTable && f.themeUnitColumn && f.unitsMode);
    EXPECT_FALSE(f.userLevelColumn);
    EXPECT_EQ(f.themeLevelCount, 4);
    EXPECT_EQ(f.userLevelCount, 4);

    // A new connection forgets what the old one offered.
    ASSERT_TRUE(reconnect(*m_db));
    // The same reference, read after reconnect, shows the units flags cleared; the connection
    // resets what the edition call set.
    EXPECT_FALSE(f.unitsMode || f.unitsTable);
}

TEST_P(DatabaseTest, KeysHoldTheContentTreeAndNaturalKeys) {
    // The last argument names the id column whose new value is returned; 0 or less means the
    // insert did not yield an id.
    const qint64 theme = m_db->insertReturningId(
        "INSERT INTO THEMES (THM_ACC_ID, THM_NAME, THM_LEVEL) VALUES (?, ?, ?)", {1, "Food", 1},
        "THM_ID");
    ASSERT_GT(theme, 0);
    const qint64 item = m_db->insertReturningId(
        "INSERT INTO THEME_ITEMS (THI_THM_ID, THI_NAME, THI_TIT_TYPE, THI_MALE, THI_FILENAME) "
        "VALUES (?, ?, ?, ?, ?)",
        {theme, "apple", 2, 1, "apple.mp3"}, "THI_ID");
    ASSERT_GT(item, 0);
    // A word at index 0 for the new item; the third refused insert below reuses that index.
    ASSERT_TRUE(m_db->command("INSERT INTO WORDS (WRD_THI_ID, WRD_WORD, WRD_INDEX) VALUES (?, ?, 0)",
                            {item, "apple"}));

    struct Refused {
        const char* what;
        const char* sql;
        QVariantList params;
    };
    // Each statement breaks one rule: a unique theme key, a foreign key to THEMES, a unique word
    // index per item, a unique logon and a unique user-and-item progress row. The last two insert
    // both rows in one statement, so no earlier row is needed.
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
    for (const Refused& r : refused) {
        // Both the return value and lastFailed must report the refusal, so callers can rely on
        // either.
        EXPECT_FALSE(m_db->command(r.sql, r.params)) << r.what;
        EXPECT_TRUE(m_db->lastFailed()) << r.what;
    }
    // Removing a theme removes what hangs below it.
    ASSERT_TRUE(m_db->command("DELETE FROM THEMES WHERE THM_ID = ?", {theme}));
    // WORDS held only the word added above, so a count of 0 shows the delete reached two levels
    // down: theme, then item, then word.
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM WORDS").firstInt(), 0);
}

TEST_P(DatabaseTest, EveryConnectionStringFormConnects) {
    QStringList forms;
    if (GetParam() == SqlDialect::Sqlite) {
        // Three SQLite forms: a keyword with a trailing semicolon, a bare path, and the same
        // keyword after an unrelated Provider key.
        forms = {"DATA SOURCE=" + sqliteFile() + ";", sqliteFile(),
                 "Provider=x;Data Source=" + sqliteFile() + ";"};
    } else {
        // The test cluster's "host=.. port=.. dbname=.. user=.." in the other two styles.
        QString host, port, user, name;
        // section('=', 1) keeps everything after the first '=', so a value that itself contains
        // '=' stays whole.
        for (const QString& pair : m_scratch->connection().split(' ', Qt::SkipEmptyParts)) {
            const QString key = pair.section('=', 0, 0), value = pair.section('=', 1);
            if (key == "host") host = value;
            if (key == "port") port = value;
            if (key == "user") user = value;
            if (key == "dbname") name = value;
        }
        // The fixture's own string, a URL form, a Server=host,port form and a key=value form with
        // quoted values, spaces around '=' and a password holding an escaped quote and a
        // backslash.
        forms = {m_scratch->connection(),
                 QString("postgresql://%1@%2:%3/%4").arg(user, host, port, name),
                 QString("Server=%1,%2;Database=%3;User ID=%4;").arg(host, port, name, user),
                 QString(R"(host='%1' port=%2 dbname = '%3' user=%4 password='it\'s \\ ok')")
                     .arg(host, port, name, user)};
    }
    for (const QString& form : forms) {
        // Each form gets a fresh Database, which goes out of scope at the end of the iteration, so
        // one form's connection cannot hide another's failure.
        Database other(QStringLiteral("form"));
        EXPECT_TRUE(other.connectTo(location(), form)) << qPrintable(form) << ": "
                                                       << qPrintable(other.connectError());
        // Reading the version shows the form reached the prepared database and not just some
        // server.
        EXPECT_EQ(other.readSchemaVersion(), Database::kSchemaVersion) << qPrintable(form);
    }
}

// ---- upgrades -------------------------------------------------------------------------------------

TEST_P(DatabaseTest, VersionZeroDatabaseIsBroughtToVersionOneWithoutDoublingSeeds) {
    // A user row that must outlive the upgrade, showing that the upgrade keeps existing data.
    ASSERT_TRUE(m_db->command("INSERT INTO USERS (USR_NAME, USR_LOGON) VALUES (?, ?)",
                            {"Ann", "ann"}));
    // The phoneme count before the upgrade, compared afterwards to catch seed rows inserted a
    // second time.
    const int phonemes = m_db->query("SELECT COUNT(*) FROM PHONEMES").firstInt();
    // A database that has the tables but no version table counts as version 0.
    ASSERT_TRUE(m_db->command("DROP TABLE SCHEMA_VERSION"));
    ASSERT_EQ(m_db->readSchemaVersion(), 0);

    // Reconnecting runs the upgrade from version 0; the error text is printed if it fails.
    ASSERT_TRUE(reconnect(*m_db)) << qPrintable(m_db->connectError());
    EXPECT_EQ(m_db->readSchemaVersion(), Database::kSchemaVersion);
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM PHONEMES").firstInt(), phonemes);
    EXPECT_EQ(m_db->query("SELECT USR_NAME FROM USERS WHERE USR_LOGON = ?", {"ann"}).text(0, 0),
              "Ann");
}

TEST_P(DatabaseTest, NewerSchemaIsRefusedAndLeftUntouched) {
    ASSERT_TRUE(m_db->command("INSERT INTO USERS (USR_NAME, USR_LOGON) VALUES (?, ?)",
                            {"Ann", "ann"}));
    // A version higher than the one this code knows, which the connection must refuse.
    ASSERT_TRUE(m_db->command("UPDATE SCHEMA_VERSION SET SCV_VERSION = ?", {99}));
    // The connection is closed before the SQLite bytes are read, so the snapshot is taken with no
    // connection open.
    m_db->disconnect();
    const QByteArray before =
        GetParam() == SqlDialect::Sqlite ? readAll(sqliteFile()) : QByteArray();

    EXPECT_FALSE(reconnect(*m_db));
    EXPECT_FALSE(m_db->isOpen());
    // The error must name both the cause and the version found, here 99.
    EXPECT_TRUE(m_db->connectError().contains("newer version")) << qPrintable(m_db->connectError());
    EXPECT_TRUE(m_db->connectError().contains("99")) << qPrintable(m_db->connectError());
    // After the refusal the layer is closed, so a query returns no rows instead of reaching the
    // database.
    EXPECT_TRUE(m_db->query("SELECT 1").isEmpty());

    if (GetParam() == SqlDialect::Sqlite) {
        EXPECT_EQ(readAll(sqliteFile()), before);
    } else {
        // Look without the layer, which would refuse again.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QPSQL", "raw-check");
        {
            const QStringList parts = m_scratch->connection().split(' ');
            for (const QString& pair : parts) {
                const QString key = pair.section('=', 0, 0), value = pair.section('=', 1);
                if (key == "host") raw.setHostName(value);
                if (key == "port") raw.setPort(value.toInt());
                if (key == "user") raw.setUserName(value);
                if (key == "dbname") raw.setDatabaseName(value);
            }
            ASSERT_TRUE(raw.open());
            // The inner block ends the QSqlQuery's life before close and removeDatabase; the empty
            // assignment below drops the last handle, since Qt warns when a connection is removed
            // while still referenced.
            QSqlQuery q(raw);
            ASSERT_TRUE(q.exec("SELECT SCV_VERSION FROM SCHEMA_VERSION") && q.next());
            EXPECT_EQ(q.value(0).toInt(), 99);
            ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM USERS") && q.next());
            // The one user inserted above is still there, so the refused connection wrote nothing.
            EXPECT_EQ(q.value(0).toInt(), 1);
        }
        raw.close();
        raw = QSqlDatabase();
        QSqlDatabase::removeDatabase("raw-check");
    }
}

// A score table made elsewhere without its unique key would make every score save fail: the
// connection adds the key, or refuses with the table's name when rows already repeat a key.
TEST_P(DatabaseTest, ScoreTableWithoutItsUniqueKeyGetsItOrIsRefused) {
    if (GetParam() == SqlDialect::Sqlite) GTEST_SKIP() << "SQLite files are only made here";
    QString create;
    // Takes the Postgres CREATE statement for the progress table from the schema and strips its
    // unique clause, to imitate a table made without that key.
    for (const QString& statement : DatabaseSchema::createStatementsV1(SqlDialect::Postgres))
        if (statement.contains("TABLE IF NOT EXISTS USER_THEME_PROGRESS ")) create = statement;
    ASSERT_TRUE(create.contains(", UNIQUE (UTP_USER_ID, UTP_THI_ID)"));
    create.remove(", UNIQUE (UTP_USER_ID, UTP_THI_ID)");
    // Every save uses key (7, 9) and changes only UTP_OVERALL, so repeated saves should meet the
    // same row.
    const auto save = [&](int overall) {
        return m_db->upsert("USER_THEME_PROGRESS", {"UTP_USER_ID", "UTP_THI_ID"}, {7, 9},
                            {"UTP_OVERALL"}, {overall});
    };
    ASSERT_TRUE(m_db->command("DROP TABLE USER_THEME_PROGRESS"));
    ASSERT_TRUE(m_db->command(create));
    // Against the keyless table the upsert fails, which is the state the reconnect below must
    // repair.
    EXPECT_FALSE(save(50));  // what every save did before

    ASSERT_TRUE(reconnect(*m_db)) << qPrintable(m_db->connectError());
    EXPECT_TRUE(save(50));
    EXPECT_TRUE(save(70));
    // firstInt reads only the first column, COUNT(*), so this checks that the two saves left a
    // single row; the MAX column is not compared.
    EXPECT_EQ(m_db->query("SELECT COUNT(*), MAX(UTP_OVERALL) FROM USER_THEME_PROGRESS").firstInt(),
              1);

    // Repeated keys: refused, saying what to mend.
    ASSERT_TRUE(m_db->command("DROP TABLE USER_THEME_PROGRESS"));
    ASSERT_TRUE(m_db->command(create));
    // Two identical key rows make the unique key impossible to add, so the next reconnect must
    // refuse instead of repairing.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(
            m_db->command("INSERT INTO USER_THEME_PROGRESS (UTP_USER_ID, UTP_THI_ID) "
                          "VALUES (7, 9)"));
    EXPECT_FALSE(reconnect(*m_db));
    EXPECT_TRUE(m_db->connectError().contains("USER_THEME_PROGRESS lacks its unique key"))
        << qPrintable(m_db->connectError());
}

// ---- values, wildcards and failures ---------------------------------------------------------------

TEST_P(DatabaseTest, BoundTextComesBackIntact) {
    // Quotes, backslashes, non-ASCII letters, text shaped like SQL and placeholder markers (?, $1,
    // :name) that must not be read as parameters.
    const QString texts[] = {kAwkwardName,
                             QStringLiteral("back\\slash \\' and ''"),
                             QStringLiteral("Zoë Ærø ß 日本語"),
                             QStringLiteral("x'); DROP TABLE USERS; --"),
                             QStringLiteral("question? $1 :name")};
    for (const QString& text : texts) {
        // Each text is bound as name, logon and password at once, so one row checks three columns.
        ASSERT_TRUE(m_db->command("INSERT INTO USERS (USR_NAME, USR_LOGON, USR_PASSWORD) VALUES "
                                "(?, ?, ?)",
                                {text, text, text}))
            << qPrintable(text) << qPrintable(m_db->lastErrorText());
        // Each logon differs from the others, so exactly one row matches.
        const SqlRows rows = m_db->query(
            "SELECT USR_ID, USR_NAME, USR_PASSWORD FROM USERS WHERE USR_LOGON = ?", {text});
        ASSERT_EQ(rows.count(), 1) << qPrintable(text);
        EXPECT_EQ(rows.text(0, 1), text);
        EXPECT_EQ(rows.text(0, 2), text);
        // The comparison without letter case finds it too.
        const SqlRows upper = m_db->query(
            "SELECT USR_NAME FROM USERS WHERE " + m_db->upperEqualsSql("USR_LOGON"), {text.toLower()});
        ASSERT_EQ(upper.count(), 1) << qPrintable(text);
        EXPECT_EQ(upper.text(0, 0), text);
    }
    EXPECT_TRUE(m_db->hasTable("USERS"));
    // The table started empty, so the count must equal the number of texts: five, one row per
    // insert.
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM USERS").firstInt(), int(std::size(texts)));
}

TEST_P(DatabaseTest, LikeTreatsTypedWildcardsLiterally) {
    makeTable("CREATE TABLE T_WORDS (NAME TEXT)");
    // The pairs "100% sure" and "1000 sure", and "a_b" and "axb", would both match if % or _ acted
    // as wildcards.
    const QStringList names = {"100% sure", "1000 sure", "a_b", "axb", "under_score", "Bang!",
                               kAwkwardName};
    for (const QString& name : names)
        ASSERT_TRUE(m_db->command("INSERT INTO T_WORDS (NAME) VALUES (?)", {name}));

    using Mode = Database::LikeMode;
    struct Case {
        QString typed;
        Mode mode;
        QStringList expected;
    };
    // "100%" must skip "1000 sure", and "_" must skip "axb"; "SURE" and "bang!" show that matching
    // ignores letter case.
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
        const SqlRows rows =
            m_db->query("SELECT NAME FROM T_WORDS WHERE " + m_db->likeSql("NAME") + " ORDER BY NAME",
                      {Database::likePattern(c.typed, c.mode)});
        ASSERT_TRUE(rows.ok) << qPrintable(c.typed) << qPrintable(m_db->lastErrorText());
        QStringList found;
        for (int i = 0; i < rows.count(); ++i) found.append(rows.text(i, 0));
        QStringList expected = c.expected;
        // Both lists are sorted here, so the comparison does not depend on how each backend orders
        // names.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << qPrintable(c.typed);
    }
}

TEST_P(DatabaseTest, FailedStatementsReportFailureNeverAPartialList) {
    makeTable("CREATE TABLE T_NUMBERS (N INTEGER)");
    for (int n = 1; n <= 5; ++n)
        ASSERT_TRUE(m_db->command("INSERT INTO T_NUMBERS (N) VALUES (?)", {n}));

    // The second query stays valid for N below 3; at N = 3 it takes ABS of the smallest 64-bit
    // integer, which has no positive counterpart. (N - N) ties the expression to each row, so it
    // is evaluated while reading, not beforehand.
    const char* const failingQueries[] = {
        "SELECT * FROM NO_SUCH_TABLE",
        // The first two rows read fine; the third fails while being read (no ORDER BY, so
        // SQLite hands out rows as it computes them).
        "SELECT CASE WHEN N < 3 THEN N ELSE ABS(-9223372036854775807 - 1 + (N - N)) END "
        "FROM T_NUMBERS",
    };
    for (const char* sql : failingQueries) {
        const SqlRows rows = m_db->query(sql);
        EXPECT_FALSE(rows.ok) << sql;
        // isEmpty confirms that the two rows read before the failure are dropped, not returned as
        // a partial list.
        EXPECT_TRUE(rows.isEmpty()) << sql;
        EXPECT_TRUE(m_db->lastFailed()) << sql;
    }
    EXPECT_FALSE(m_db->command("INSERT INTO NO_SUCH_TABLE (X) VALUES (?)", {1}));
    // insertReturningId reports failure as -1.
    EXPECT_EQ(m_db->insertReturningId("INSERT INTO NO_SUCH_TABLE (X) VALUES (?)", {1}, "X"), -1);

    // A good statement afterwards works and clears the failure.
    const SqlRows rows = m_db->query("SELECT N FROM T_NUMBERS ORDER BY N");
    EXPECT_TRUE(rows.ok && !m_db->lastFailed());
    EXPECT_EQ(rows.count(), 5);

    // A closed connection fails quietly.
    m_db->disconnect();
    // With the connection closed, query and command fail without throwing.
    EXPECT_FALSE(m_db->query("SELECT 1").ok);
    EXPECT_FALSE(m_db->command("DELETE FROM USERS"));
}

// ---- transactions and upserts ---------------------------------------------------------------------

TEST_P(DatabaseTest, TransactionsCommitWholeOrNothing) {
    // K is the primary key, so inserting 1 twice makes the second insert fail.
    makeTable("CREATE TABLE T_ROWS (K INTEGER PRIMARY KEY)");
    // Second statement fails: the first is undone too.
    EXPECT_FALSE(m_db->runInTransaction([&] {
        return m_db->command("INSERT INTO T_ROWS (K) VALUES (?)", {1}) &&
               m_db->command("INSERT INTO T_ROWS (K) VALUES (?)", {1});
    }));
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM T_ROWS").firstInt(), 0);

    // A failure inside a nested transaction rolls the outer one back too.
    {
        Transaction outer(*m_db);
        ASSERT_TRUE(outer.started());
        ASSERT_TRUE(m_db->command("INSERT INTO T_ROWS (K) VALUES (?)", {2}));
        // The inner call fails inside the outer guard; the outer commit must then fail too, and
        // row 2 disappears.
        EXPECT_FALSE(m_db->runInTransaction([&] { return false; }));
        EXPECT_FALSE(outer.commit());
    }
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM T_ROWS").firstInt(), 0);

    // A guard that goes out of scope without Commit rolls back.
    {
        // The guard is destroyed without commit, which must roll back and leave no transaction
        // open.
        Transaction abandoned(*m_db);
        ASSERT_TRUE(m_db->command("INSERT INTO T_ROWS (K) VALUES (?)", {3}));
    }
    EXPECT_FALSE(m_db->inTransaction());
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM T_ROWS").firstInt(), 0);

    EXPECT_TRUE(m_db->runInTransaction([&] {
        return m_db->command("INSERT INTO T_ROWS (K) VALUES (?)", {4}) &&
               m_db->command("INSERT INTO T_ROWS (K) VALUES (?)", {5});
    }));
    // Only the two rows from this successful call remain; every earlier attempt was undone.
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM T_ROWS").firstInt(), 2);
}

TEST_P(DatabaseTest, ConcurrentScoreSavesLeaveOneRow) {
    const QStringList keys = {"UTP_USER_ID", "UTP_THI_ID"};
    const QStringList columns = {"UTP_THI_NAME", "UTP_OVERALL"};
    // The first save creates the row for key (7, 42) with score 50.
    ASSERT_TRUE(m_db->upsert("USER_THEME_PROGRESS", keys, {7, 42}, columns, {kAwkwardName, 50}));

    // One connection holds the row in an open transaction while a second one saves the same
    // key from another thread; the second waits, then updates.
    ASSERT_TRUE(m_db->beginTransaction());
    // The update to 60 stays uncommitted, so the row is held while the second connection tries its
    // save.
    ASSERT_TRUE(m_db->upsert("USER_THEME_PROGRESS", keys, {7, 42}, columns, {kAwkwardName, 60}));
    bool otherOk = false;
    QString otherError;
    // otherOk and otherError are written only by the thread and read only after join, so nothing
    // reads them while the thread is running.
    std::thread other([&] {
        Database second(QStringLiteral("second"));
        if (!reconnect(second)) {
            otherError = second.connectError();
            return;
        }
        otherOk = second.upsert("USER_THEME_PROGRESS", keys, {7, 42}, columns, {kAwkwardName, 70});
        otherError = second.lastErrorText();
        second.disconnect();
    });
    // The pause gives the thread time to start its save before the commit. If the thread is
    // slower, the test still passes but never makes it wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(m_db->commit());
    other.join();
    EXPECT_TRUE(otherOk) << qPrintable(otherError);

    const SqlRows rows = m_db->query(
        "SELECT UTP_OVERALL, UTP_THI_NAME FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND "
        "UTP_THI_ID = ?",
        {7, 42});
    ASSERT_EQ(rows.count(), 1);
    // The later save, 70, wins over the committed 60, and the name bound both times comes back
    // intact.
    EXPECT_EQ(rows.integer(0, 0), 70);
    EXPECT_EQ(rows.text(0, 1), kAwkwardName);
}

TEST_P(DatabaseTest, InsertOrUpdateKeepsOneRowPerKey) {
    const int us = m_db->query("SELECT ACC_ID FROM ACCENTS WHERE ACC_NAME = ?", {"US"}).firstInt();
    const QStringList columns = {"THM_ACC_ID", "THM_NAME", "THM_LEVEL"};
    auto nameOf = [&](int id) {
        return m_db->query("SELECT THM_NAME FROM THEMES WHERE THM_ID = ?", {id}).text(0, 0);
    };
    const int before = m_db->query("SELECT COUNT(*) FROM THEMES").firstInt();

    // An id of -1 asks for an insert; on success it receives the new row's id.
    int id = -1;
    ASSERT_TRUE(m_db->insertOrUpdate("THEMES", "THM_ID", columns, {us, kAwkwardName, 1}, id));
    ASSERT_GT(id, 0);
    EXPECT_EQ(nameOf(id), kAwkwardName);

    // With a key the same row changes and no new one appears.
    const int saved = id;
    // With a real id the same row is updated, the id is unchanged, and the theme count grows by
    // only the one insert.
    ASSERT_TRUE(m_db->insertOrUpdate("THEMES", "THM_ID", columns, {us, "Renamed", 2}, id));
    EXPECT_EQ(id, saved);
    EXPECT_EQ(nameOf(id), "Renamed");
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM THEMES").firstInt(), before + 1);

    // A key that matches no row fails instead of re-creating the record.
    int gone = saved + 1000;
    EXPECT_FALSE(m_db->insertOrUpdate("THEMES", "THM_ID", columns, {us, "Ghost", 1}, gone));
    // A failed update leaves the caller's id as it was.
    EXPECT_EQ(gone, saved + 1000);

    // Names that are not plain identifiers, or values that don't match the columns, run nothing.
    int fresh = -1;
    // A table name with a statement after it, a column holding an expression, and two values for
    // three columns must each be refused before anything runs; fresh stays -1 and the count is
    // unchanged.
    EXPECT_FALSE(m_db->insertOrUpdate("THEMES; DROP TABLE THEMES", "THM_ID", columns,
                                      {us, "X", 1}, fresh));
    EXPECT_FALSE(m_db->insertOrUpdate("THEMES", "THM_ID", {"THM_ACC_ID", "THM_NAME = 'x'"},
                                      {us, "X"}, fresh));
    EXPECT_FALSE(m_db->insertOrUpdate("THEMES", "THM_ID", columns, {us, "X"}, fresh));
    EXPECT_EQ(fresh, -1);
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM THEMES").firstInt(), before + 1);
}

// ---- dialect helpers ------------------------------------------------------------------------------

TEST_P(DatabaseTest, DialectHelpersAgreeOnBothBackends) {
    makeTable("CREATE TABLE T_SCORES (GRP INTEGER, SCORE INTEGER)");
    struct Row {
        int group;
        QVariant score;
    };
    // Groups 1 to 3 test the score band. Group 4 averages 59 and 60 to 59.5, and group 5 averages
    // 1, 2 and 2 to about 1.67.
    const Row rows[] = {{1, QVariant()}, {2, 59}, {3, 60}, {4, 59}, {4, 60}, {5, 1},
                        {5, 2},          {5, 2}};
    for (const Row& r : rows)
        ASSERT_TRUE(m_db->command("INSERT INTO T_SCORES (GRP, SCORE) VALUES (?, ?)",
                                {r.group, r.score.isValid() ? r.score : QVariant(QMetaType(QMetaType::Int))}));

    // Score band: NULL 0, below the pass mark 2, at it 1.
    const SqlRows bands = m_db->query("SELECT GRP, " + m_db->scoreBandSql("SCORE") +
                                     " FROM T_SCORES WHERE GRP <= 3 ORDER BY GRP");
    ASSERT_EQ(bands.count(), 3);
    EXPECT_EQ(bands.integer(0, 1), 0);
    EXPECT_EQ(bands.integer(1, 1), 2);
    EXPECT_EQ(bands.integer(2, 1), 1);

    // Averages round halves up to whole numbers: 59.5 -> 60, 1.67 -> 2.
    const SqlRows averages = m_db->query("SELECT GRP, " + m_db->roundedAvgSql("AVG(SCORE)") +
                                        " FROM T_SCORES WHERE GRP >= 4 GROUP BY GRP ORDER BY GRP");
    ASSERT_EQ(averages.count(), 2);
    // Read as text, so the check requires a whole number: "60" and not "60.0" or "59.5".
    EXPECT_EQ(averages.text(0, 1), "60");
    EXPECT_EQ(averages.text(1, 1), "2");

    // limitSql is appended straight after "GRP", so it must bring its own leading space.
    EXPECT_EQ(m_db->query("SELECT SCORE FROM T_SCORES ORDER BY GRP" + m_db->limitSql(3)).count(), 3);

    const QDateTime now = m_db->query("SELECT " + m_db->nowSql()).dateTime(0, 0);
    ASSERT_TRUE(now.isValid());
    // Only a day-wide window is required, so a server clock or time zone that differs from the
    // local one still passes.
    EXPECT_LT(std::abs(now.secsTo(QDateTime::currentDateTime())), 24 * 3600);

    // A date-time written through the layer reads back the same on both backends.
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58));
    ASSERT_TRUE(m_db->command("INSERT INTO USERS (USR_LOGON, USR_LASTLOGIN) VALUES (?, ?)",
                            {"t", Database::dateTimeValue(when)}));
    EXPECT_EQ(m_db->query("SELECT USR_LASTLOGIN FROM USERS WHERE USR_LOGON = ?", {"t"}).dateTime(0, 0),
              when);
}

VARNOLT_BOTH_BACKENDS(DatabaseTest);

// ---- without a backend ----------------------------------------------------------------------------

TEST(SqliteFile, DamagedOrForeignFileIsRefusedAndLeftAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.path() + "/good.db";
    {
        Database seed(QStringLiteral("seed"));
        QFile(good).open(QIODevice::WriteOnly);
        ASSERT_TRUE(seed.connectTo(ProgressLocation::Home, good)) << qPrintable(seed.connectError());
    }
    QByteArray damagedPages = readAll(good);
    // The file must be longer than 4096 bytes so the overwrite below leaves later pages in place.
    ASSERT_GT(damagedPages.size(), 4096);
    // Bytes 100 to 4095 are overwritten, keeping the 100-byte SQLite header but breaking the rest
    // of the first page.
    for (int i = 100; i < 4096; ++i) damagedPages[i] = char(0xA5);

    struct Case {
        const char* what;
        QByteArray bytes;
    };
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
        Database db(QStringLiteral("damaged"));
        // Each refusal must name the cause and the file's path, and leave the bytes on disk
        // exactly as written.
        EXPECT_FALSE(db.connectTo(ProgressLocation::Home, "DATA SOURCE=" + file + ";")) << c.what;
        EXPECT_TRUE(db.connectError().contains("damaged")) << c.what << ": "
                                                           << qPrintable(db.connectError());
        EXPECT_TRUE(db.connectError().contains(file)) << c.what;
        EXPECT_EQ(readAll(file), c.bytes) << c.what;
    }

    // A missing file is an error, not a new empty database.
    Database db(QStringLiteral("missing"));
    const QString missing = dir.path() + "/missing.db";
    EXPECT_FALSE(db.connectTo(ProgressLocation::Home, "DATA SOURCE=" + missing + ";"));
    // The exact message, and the check below confirms that no file was created at that path.
    EXPECT_EQ(db.connectError(), "Database " + missing + " not found");
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(SeedDatabase, BuildTreeHoldsACurrentSeed) {
    const QString seed = QStringLiteral(VARNOLT_SHARE_DIR) + "/Data/varnolt.db";
    QTemporaryDir dir;
    // The check runs on a copy, so the connection's upgrade never touches the seed file in the
    // build tree.
    const QString copy = dir.path() + "/copy.db";
    ASSERT_TRUE(QFile::copy(seed, copy));
    Database db(QStringLiteral("seedcheck"));
    ASSERT_TRUE(db.connectTo(ProgressLocation::Home, copy)) << qPrintable(db.connectError());
    EXPECT_EQ(db.readSchemaVersion(), Database::kSchemaVersion);
    EXPECT_EQ(db.query("SELECT SPK_NAME FROM SPEAKERS ORDER BY SPK_NAME").count(), 2);
}

}  // namespace varnolt

using namespace varnolt;

int main(int argc, char** argv) {
    // QCoreApplication must exist before any Qt SQL driver plugin is loaded; InitGoogleTest then
    // takes its own flags from the arguments.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
