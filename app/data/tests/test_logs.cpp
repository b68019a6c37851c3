// The error, trace and user logs: written only in debug mode, readable by the user only, and
// never holding a bound value or a password.
#include <sys/stat.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "DatabaseTestFixture.h"
#include "config/AppFolders.h"
#include "data/Logs.h"
#include "data/UserLog.h"

namespace varnolt {

namespace {

// A file that cannot be opened reads as an empty string, so the tests check separately that a log
// exists before relying on what it does not contain.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// This value is bound into every statement and put into every connection string, so finding it in
// any log, message or stored password fails a test.
const QString kSecret = QStringLiteral("hunter2-Secret-value");

}  // namespace

// Runs on both backends. The statements below fail and succeed under tracing or without it, and
// each test decides what must reach the logs.
class LogTest : public DatabaseTest {
  protected:
    // Statements that fail and succeed, each with the secret bound.
    void runStatements() {
        // This fails because the table does not exist, which gives the error log an entry.
        m_db->query("SELECT * FROM NO_SUCH_TABLE WHERE X = ?", {kSecret});
        m_db->command("INSERT INTO USERS (USR_LOGON, USR_PASSWORD) VALUES (?, ?)", {"ann", kSecret});
        // A duplicate key: PostgreSQL's own message quotes the value.
        m_db->command("INSERT INTO USERS (USR_LOGON, USR_PASSWORD) VALUES (?, ?)", {"ann", kSecret});
        m_db->command("UPDATE USERS SET USR_NAME = ? WHERE USR_LOGON = ?", {kSecret, kSecret});
        // This succeeds, so it reaches only the trace log, where the next test looks for it.
        m_db->query("SELECT USR_ID FROM USERS WHERE USR_PASSWORD = ?", {kSecret});
    }
};

// With tracing off, neither a failed nor a successful statement may create either log file.
TEST_P(LogTest, WithoutDebugModeNoLogFileIsWritten) {
    m_db->setTraceStatements(false);
    runStatements();
    EXPECT_FALSE(QFileInfo::exists(errorLogFileName()));
    EXPECT_FALSE(QFileInfo::exists(traceLogFileName()));
}

TEST_P(LogTest, DebugLogsArePrivateAndHoldStatementsNotValues) {
    m_db->setTraceStatements(true);
    // Clearing first leaves only this run's statements in the trace log.
    clearTraceLog();
    runStatements();

    ASSERT_TRUE(errorLogFileName().startsWith(AppFolders::stateFolder()));
    const QString errors = readText(errorLogFileName());
    const QString trace = readText(traceLogFileName());
    EXPECT_TRUE(errors.contains("\tUnable to run SELECT * FROM NO_SUCH_TABLE WHERE X = ?\n"))
        << qPrintable(errors);
    // A failed command is logged as its statement.
    EXPECT_TRUE(errors.contains("\tINSERT INTO USERS (USR_LOGON, USR_PASSWORD) VALUES (?, ?)\n"))
        << qPrintable(errors);
    // Each trace entry puts a figure in milliseconds before the statement text.
    EXPECT_TRUE(trace.contains("ms: SELECT USR_ID FROM USERS WHERE USR_PASSWORD = ?"))
        << qPrintable(trace);

    // Every non-empty line of both logs must start with a date, a time to the second, a
    // three-digit field, a tab and then some non-blank text.
    const QRegularExpression line(QStringLiteral(
        R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \d{3}\t\S)"));
    for (const QString& file : {errorLogFileName(), traceLogFileName()}) {
        const QString text = readText(file);
        EXPECT_FALSE(text.contains(kSecret)) << qPrintable(file);
        for (const QString& l : text.split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.match(l).hasMatch()) << qPrintable(l);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0) << qPrintable(file);
        // Masking with 0777 keeps only the permission bits, and 0600 means only the owner can read
        // and write.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << qPrintable(file);
    }

    // The trace log holds one run; the error log keeps growing.
    clearTraceLog();
    EXPECT_FALSE(QFileInfo::exists(traceLogFileName()));
    EXPECT_TRUE(QFileInfo::exists(errorLogFileName()));
}

TEST_P(LogTest, UserLogCountsLogOnsAndSecondsPerLevel) {
    const qint64 user = m_db->insertReturningId(
        "INSERT INTO USERS (USR_NAME, USR_LOGON) VALUES (?, ?)", {"Ann", "ann"}, "USR_ID");
    ASSERT_GT(user, 0);
    // The level callback returns 2, so the counts land in the USR_LEVEL2 columns.
    UserLog log(*m_db, [&] { return int(user); }, [] { return 2; });
    QDateTime now(QDate(2025, 3, 1), QTime(10, 15, 42));
    // The injected clock lets the test move time by hand between start and stop.
    log.clock = [&] { return now; };
    auto levelColumns = [&] {
        const SqlRows rows = m_db->query(
            "SELECT USR_LEVEL2_COUNT, USR_LEVEL2_TIME, USR_LASTLOGIN FROM USERS WHERE USR_ID = ?",
            {user});
        return std::make_tuple(rows.integer(0, 0), rows.integer(0, 1), rows.dateTime(0, 2));
    };

    // Without the user-level columns in this edition nothing is recorded.
    m_db->detectSchemaFeatures(Edition::Standard);
    log.start();
    now = now.addSecs(30);
    log.stop();
    EXPECT_EQ(std::get<0>(levelColumns()), 0);

    m_db->detectSchemaFeatures(Edition::PellucanChina);
    struct Session {
        int seconds;  // negative: the clock moved backwards
        int count, time;
    };
    // Traced through the log: 90 s gives count 1 and time 90; 0 s gives count 2 with time still
    // 90; -3600 s gives count 3, and the backwards move adds nothing; 5 s gives count 4 and time
    // 95.
    const Session sessions[] = {{90, 1, 90}, {0, 2, 90}, {-3600, 3, 90}, {5, 4, 95}};
    for (const Session& s : sessions) {
        const QDateTime start = now;
        log.start();
        now = now.addSecs(s.seconds);
        log.stop();
        const auto [count, time, last] = levelColumns();
        EXPECT_EQ(count, s.count);
        EXPECT_EQ(time, s.time);
        // The last login is the session's start cut to the minute. For example, a start at
        // 10:16:12 is stored as 10:16.
        EXPECT_EQ(last, QDateTime(start.date(), QTime(start.time().hour(), start.time().minute())));
        // The two-hour gap gives each session a different start minute, so a stale last login
        // would show.
        now = now.addSecs(7200);
    }
}

VARNOLT_BOTH_BACKENDS(LogTest);

TEST(ConnectionPassword, NeverInTheMessageOrTheLog) {
    QTemporaryDir home;
    // Pointing the home folder at a temporary directory keeps this error log apart from other
    // runs. It is unset again at the end.
    qputenv("VARNOLT_HOME", home.path().toUtf8());
    {
        Database db(QStringLiteral("refused"));
        db.setTraceStatements(true);
        // Nothing listens on port 1.
        const QString connections[] = {
            "host=127.0.0.1 port=1 dbname=x user=u password='" + kSecret + "' connect_timeout=2",
            "postgresql://u:" + kSecret + "@127.0.0.1:1/x?connect_timeout=2",
            "Server=127.0.0.1,1;Database=x;User ID=u;Password=" + kSecret + ";",
        };
        for (const QString& connection : connections) {
            // The three strings give the same refused connection in key-value, URI and
            // semicolon-separated form.
            EXPECT_FALSE(db.connectTo(ProgressLocation::Server, connection));
            EXPECT_FALSE(db.connectError().isEmpty());
            EXPECT_FALSE(db.connectError().contains(kSecret)) << qPrintable(db.connectError());
            // The password kept in the connection must not hold the secret either.
            EXPECT_FALSE(db.connection().password().contains(kSecret));
        }
        EXPECT_FALSE(readText(errorLogFileName()).contains(kSecret));
        // The log must exist, so the check above cannot pass on an empty read.
        EXPECT_TRUE(QFileInfo::exists(errorLogFileName()));
    }
    qunsetenv("VARNOLT_HOME");
}

}  // namespace varnolt
