// The error, trace and user logs: written only in debug mode, readable by the user only, and
// never holding a bound value or a password.
#include <sys/stat.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "DatabaseTestFixture.h"
#include "data/Logs.h"
#include "shell/DUtilitiesDatamodule.h"

namespace {

// Returns an empty string when the file cannot be opened, so a missing log reads as one holding no
// secret.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Bound into every statement below, then searched for in the log files.
const QString kSecret = QStringLiteral("hunter2-Secret-value");

}  // namespace

class LogTest : public DatabaseTest {
  protected:
    // Adds a temporary program folder and a utilities object on top of the database fixture.
    // Nothing is built when the base setup skipped or failed.
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(program.isValid());
        // The tests switch logging through this object's DebugMode, and the error log must lie
        // under its StateFolder.
        utilities = std::make_unique<TdtmUtilities>(program.path());
    }
    void TearDown() override {
        // The utilities are released before the base teardown, the reverse of the setup order.
        utilities.reset();
        DatabaseTest::TearDown();
    }
    // Statements that fail and succeed, each with the secret bound.
    void RunStatements() {
        // Order: a failing query, a successful insert, a failing duplicate insert, an update that
        // matches nothing, and a successful query. That gives the error log two entries and the
        // trace log several.
        db->Query("SELECT * FROM NO_SUCH_TABLE WHERE X = ?", {kSecret});
        db->Command("INSERT INTO USERS (USR_LOGON, USR_PASSWORD) VALUES (?, ?)", {"ann", kSecret});
        // A duplicate key: PostgreSQL's own message quotes the value.
        db->Command("INSERT INTO USERS (USR_LOGON, USR_PASSWORD) VALUES (?, ?)", {"ann", kSecret});
        db->Command("UPDATE USERS SET USR_NAME = ? WHERE USR_LOGON = ?", {kSecret, kSecret});
        db->Query("SELECT USR_ID FROM USERS WHERE USR_PASSWORD = ?", {kSecret});
    }

    QTemporaryDir program;
    std::unique_ptr<TdtmUtilities> utilities;
};

TEST_P(LogTest, WithoutDebugModeNoLogFileIsWritten) {
    // With debug mode off, neither log file may appear at all.
    utilities->DebugMode = false;
    RunStatements();
    EXPECT_FALSE(QFileInfo::exists(ErrorLogFileName()));
    EXPECT_FALSE(QFileInfo::exists(TraceLogFileName()));
}

TEST_P(LogTest, DebugLogsArePrivateAndHoldStatementsNotValues) {
    utilities->DebugMode = true;
    // The trace log is cleared first, so it holds only the statements of this run.
    ClearTraceLog();
    RunStatements();

    ASSERT_TRUE(ErrorLogFileName().startsWith(utilities->StateFolder));
    const QString errors = readText(ErrorLogFileName());
    const QString trace = readText(TraceLogFileName());
    // Error lines carry the statement with its '?' placeholders, never the values bound to them.
    EXPECT_TRUE(errors.contains("\tUnable to run SELECT * FROM NO_SUCH_TABLE WHERE X = ?\n"))
        << qPrintable(errors);
    // A failed command is logged as its statement.
    EXPECT_TRUE(errors.contains("\tINSERT INTO USERS (USR_LOGON, USR_PASSWORD) VALUES (?, ?)\n"))
        << qPrintable(errors);
    EXPECT_TRUE(trace.contains("ms: SELECT USR_ID FROM USERS WHERE USR_PASSWORD = ?"))
        << qPrintable(trace);

    // Every line must begin with a 2-digit/2-digit/4-digit date, a time to the second, three
    // digits of milliseconds, a tab, then text.
    const QRegularExpression line(QStringLiteral(
        R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \d{3}\t\S)"));
    for (const QString& file : {ErrorLogFileName(), TraceLogFileName()}) {
        const QString text = readText(file);
        EXPECT_FALSE(text.contains(kSecret)) << qPrintable(file);
        for (const QString& l : text.split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.match(l).hasMatch()) << qPrintable(l);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0) << qPrintable(file);
        // Masking with 0777 drops the file-type bits. 0600 means only the owner may read and
        // write.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << qPrintable(file);
    }

    // The trace log holds one run; the error log keeps growing.
    ClearTraceLog();
    EXPECT_FALSE(QFileInfo::exists(TraceLogFileName()));
    EXPECT_TRUE(QFileInfo::exists(ErrorLogFileName()));
}

TEST_P(LogTest, UserLogCountsLogOnsAndSecondsPerLevel) {
    const qint64 user = db->InsertReturningId(
        "INSERT INTO USERS (USR_NAME, USR_LOGON) VALUES (?, ?)", {"Ann", "ann"}, "USR_ID");
    ASSERT_GT(user, 0);
    TUserLog log(db.get());
    log.UserId = int(user);
    log.Level = 2;
    QDateTime now(QDate(2025, 3, 1), QTime(10, 15, 42));
    // The clock is injected, so session lengths come from the test's own `now` rather than from
    // real time.
    log.Clock = [&] { return now; };
    auto levelColumns = [&] {
        const TSqlRows rows = db->Query(
            "SELECT USR_LEVEL2_COUNT, USR_LEVEL2_TIME, USR_LASTLOGIN FROM USERS WHERE USR_ID = ?",
            {user});
        return std::make_tuple(rows.Int(0, 0), rows.Int(0, 1), rows.DateTime(0, 2));
    };

    // Without the user-level columns in this edition nothing is recorded.
    db->DetectSchemaFeatures(TEdition::Standard);
    log.Start();
    now = now.addSecs(30);
    log.Stop();
    EXPECT_EQ(std::get<0>(levelColumns()), 0);

    db->DetectSchemaFeatures(TEdition::PellucanChina);
    struct Session {
        int seconds;  // negative: the clock moved backwards
        int count, time;
    };
    // Each entry gives a session length and the count and total seconds expected after it. 90 s
    // gives 1 and 90. 0 s gives 2 and still 90. Minus one hour (the clock moved backwards) gives 3
    // with the total unchanged. 5 s gives 4 and 95.
    const Session sessions[] = {{90, 1, 90}, {0, 2, 90}, {-3600, 3, 90}, {5, 4, 95}};
    for (const Session& s : sessions) {
        const QDateTime start = now;
        log.Start();
        now = now.addSecs(s.seconds);
        log.Stop();
        const auto [count, time, last] = levelColumns();
        EXPECT_EQ(count, s.count);
        EXPECT_EQ(time, s.time);
        // The last log-in is the session start cut to the minute. The first start is 10:16:12,
        // after the 30-second Standard session, and is stored as 10:16.
        EXPECT_EQ(last, QDateTime(start.date(), QTime(start.time().hour(), start.time().minute())));
        // Two hours between sessions give each one a distinct start time.
        now = now.addSecs(7200);
    }
}

VARNOLT_BOTH_BACKENDS(LogTest);

TEST(UserLogPointer, TheFirstLogIsTheProgramsAndIsForgottenWhenDestroyed) {
    {
        // Only the first TUserLog constructed becomes the global userLog; the second leaves it
        // alone. Once both are destroyed the pointer is null again.
        TUserLog first;
        TUserLog second;
        EXPECT_EQ(userLog, &first);
    }
    EXPECT_EQ(userLog, nullptr);
}

TEST(ConnectionPassword, NeverInTheMessageOrTheLog) {
    QTemporaryDir home, program;
    // VARNOLT_HOME is pointed at a temporary folder for this test and removed at the end.
    qputenv("VARNOLT_HOME", home.path().toUtf8());
    {
        TdtmUtilities utilities(program.path());
        utilities.DebugMode = true;
        TdtmDatabase db(QStringLiteral("refused"));
        // Nothing listens on port 1.
        const QString connections[] = {
            "host=127.0.0.1 port=1 dbname=x user=u password='" + kSecret + "' connect_timeout=2",
            "postgresql://u:" + kSecret + "@127.0.0.1:1/x?connect_timeout=2",
            "Server=127.0.0.1,1;Database=x;User ID=u;Password=" + kSecret + ";",
        };
        for (const QString& connection : connections) {
            EXPECT_FALSE(db.ConnectTo(TProgressLocation::Server, connection));
            EXPECT_FALSE(db.ConnectError().isEmpty());
            EXPECT_FALSE(db.ConnectError().contains(kSecret)) << qPrintable(db.ConnectError());
            // Neither the error message nor the password kept on the stored connection may hold
            // the secret.
            EXPECT_FALSE(db.Connection().password().contains(kSecret));
        }
        EXPECT_FALSE(readText(ErrorLogFileName()).contains(kSecret));
        // The error log must exist, so the secret check above ran on real content rather than on
        // the empty string readText gives for a missing file.
        EXPECT_TRUE(QFileInfo::exists(ErrorLogFileName()));
    }
    qunsetenv("VARNOLT_HOME");
}
