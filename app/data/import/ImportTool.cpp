/*
 * Runs the import from the command line. It parses the arguments and refuses a PostgreSQL
 * connection string carrying a password. It checks that the pack is readable, connects to SQLite
 * or PostgreSQL, and hands the pack to ContentImporter with an optional progress callback. Results
 * map to exit codes: 2 for argument, pack or connection problems, 1 for a failed import and 0 for
 * success. A SQLite file that did not exist before the run is deleted with its side files whenever
 * the run ends without success.
 */
#include "ImportTool.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <unistd.h>

#include "ContentImporter.h"
#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"

namespace varnolt {

namespace {

// Printed to err after a reason, or to out for --help.
const char kUsage[] =
    "usage: varnolt-import PACK --sqlite FILE [--words FOLDER] [--quiet]\n"
    "       varnolt-import PACK --postgres CONNINFO [--words FOLDER] [--quiet]\n"
    "CONNINFO is a libpq connection string without a password; the password comes from\n"
    "PGPASSWORD or the password file.\n";

void print(std::FILE* to, const QString& text) {
    // Flushes after each message so progress on out and messages on err appear in the order they
    // were produced.
    std::fputs(text.toUtf8().constData(), to);
    std::fflush(to);
}

int usage(std::FILE* err, const QString& why) {
    if (!why.isEmpty()) print(err, QStringLiteral("varnolt-import: ") + why + QLatin1Char('\n'));
    std::fputs(kUsage, err);
    // Returns the exit code so a caller can return usage(...) directly.
    return ImportToolUsage;
}

}  // namespace

bool connectionHoldsPassword(const QString& connection) {
    const QString text = connection.trimmed();
    if (text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        const QUrl url(text);
        if (!url.password().isEmpty()) return true;
        // An unreadable URI might still hide one; a user name with ":" before "@" is one.
        const QString authority =
            text.section(QStringLiteral("://"), 1).section(QLatin1Char('/'), 0, 0);
        if (authority.contains(QLatin1Char('@')) &&
            authority.section(QLatin1Char('@'), 0, 0).contains(QLatin1Char(':')))
            return true;
        // A password can also come as a "password" or "pwd" query parameter, compared in any
        // letter case.
        for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            if (item.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0 ||
                item.first.compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    // The keyword must start the text or follow a blank or ";". So "host=h password = x" matches,
    // but "dbname=passwords" and "mypassword=x" do not.
    static const QRegularExpression kEyword(QStringLiteral("(^|[\\s;])(password|pwd)\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    return kEyword.match(text).hasMatch();
}

int runImportTool(const QStringList& args, std::FILE* out, std::FILE* err) {
    QString pack;
    QString sqliteFile;
    QString conninfo;
    QString words;
    bool quiet = false;
    bool haveSqlite = false;
    bool havePostgres = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Consumes the following argument by advancing i, so the loop does not read the value
        // again. It returns false when the option is the last argument.
        auto value = [&](QString* target, bool* seen) {
            if (i + 1 >= args.size()) return false;
            *target = args[++i];
            if (seen) *seen = true;
            return true;
        };
        if (arg == QLatin1String("--sqlite")) {
            if (!value(&sqliteFile, &haveSqlite))
                return usage(err, QStringLiteral("--sqlite needs a file"));
        } else if (arg == QLatin1String("--postgres")) {
            if (!value(&conninfo, &havePostgres))
                return usage(err, QStringLiteral("--postgres needs a connection string"));
        } else if (arg == QLatin1String("--words")) {
            if (!value(&words, nullptr))
                return usage(err, QStringLiteral("--words needs a folder"));
        } else if (arg == QLatin1String("--quiet")) {
            quiet = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kUsage, out);
            return ImportToolOk;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usage(err, QStringLiteral("unknown option ") + arg);
        } else if (pack.isEmpty()) {
            pack = arg;
        } else {
            return usage(err, QStringLiteral("more than one pack given"));
        }
    }
    if (pack.isEmpty()) return usage(err, QStringLiteral("no pack given"));
    // Both false (no database given) and both true (two given) are refused.
    if (haveSqlite == havePostgres)
        return usage(err, QStringLiteral("give exactly one of --sqlite and --postgres"));
    if (haveSqlite && sqliteFile.isEmpty())
        return usage(err, QStringLiteral("--sqlite needs a file"));
    if (havePostgres && conninfo.trimmed().isEmpty())
        return usage(err, QStringLiteral("--postgres needs a connection string"));
    // Checked before any file or database is touched, so a refused string changes nothing.
    if (havePostgres && connectionHoldsPassword(conninfo))
        return usage(err, QStringLiteral("the connection string holds a password; give it in "
                                         "PGPASSWORD or the password file instead"));
    {
        // Only a readability probe; the scope closes the file at once and the importer opens the
        // pack itself.
        QFile in(pack);
        if (!QFileInfo(pack).isFile() || !in.open(QIODevice::ReadOnly)) {
            print(err, QStringLiteral("varnolt-import: cannot read the pack %1\n").arg(pack));
            return ImportToolUsage;
        }
    }

    // Made absolute so the connection and the removal below both refer to the same file.
    const QString sqlitePath = haveSqlite ? QFileInfo(sqliteFile).absoluteFilePath() : QString();
    // Decided before connecting, because connecting with createMissing makes the file exist.
    const bool newFile = haveSqlite && !QFileInfo::exists(sqlitePath);
    // Stays at "failed" unless the import succeeds.
    int exitCode = ImportToolFailed;
    {
        // The block ends the database and repositories before the file removal below runs.
        Database db(QStringLiteral("varnolt-import"));
        const bool connected =
            haveSqlite ? db.connectTo(ProgressLocation::Home, sqlitePath, /*createMissing=*/true)
                       : db.connectTo(ProgressLocation::Server, conninfo);
        if (!connected) {
            print(err, QStringLiteral("varnolt-import: %1\n").arg(db.connectError()));
            db.disconnect();
            if (newFile)
                for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                    QFile::remove(sqlitePath + QLatin1String(suffix));
            return ImportToolUsage;
        }
        ContentRepository content(db);
        AssessmentRepository assessments(db);
        ContentImporter importer(content, assessments);
        ImportOptions options;
        options.wordsFolder = words;
        int lastPercent = -1;
        // On a terminal one line is rewritten; into a file or pipe a line per tenth.
        const bool terminal = ::isatty(::fileno(out)) == 1;
        if (!quiet) {
            options.progress = [&](int done, int total) {
                // qint64 keeps done*100 from overflowing an int; a total of 0 reports 100%.
                const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
                // Example: at 37%, a terminal has step 37 and a pipe has step 3, so a pipe gets a
                // new line only when the tenth changes; the final call always prints.
                const int step = terminal ? percent : percent / 10;
                if (step == lastPercent && done != total) return;
                lastPercent = step;
                const QString text = QStringLiteral("importing: %1 of %2 lines (%3%)")
                                         .arg(done)
                                         .arg(total)
                                         .arg(percent);
                if (terminal) {
                    // "\r" returns to the start of the line so each update overwrites the last.
                    print(out, QLatin1Char('\r') + text);
                    if (done == total) print(out, QStringLiteral("\n"));
                } else {
                    print(out, text + QLatin1Char('\n'));
                }
            };
        }
        const ImportResult result = importer.importPack(pack, options);
        // Printed whether or not the import succeeded.
        for (const QString& line : result.recovered)
            print(err, QStringLiteral("varnolt-import: %1\n").arg(line));
        if (result.ok) {
            const ImportCounts& c = result.counts;
            if (!quiet) {
                print(out, QStringLiteral("imported %1 lines: %2 themes, %3 items (%4 already "
                                          "there), %5 assessments, %6 assessment items, %7 word "
                                          "lessons, %8 minimal pairs, %9 files\n")
                               .arg(c.lines)
                               .arg(c.themesAdded)
                               .arg(c.itemsAdded)
                               .arg(c.itemsPresent)
                               .arg(c.assessmentsAdded)
                               .arg(c.assessmentItemsAdded)
                               .arg(c.wordLessonsAdded)
                               .arg(c.minimalPairsAdded)
                               .arg(c.filesPlaced));
            }
            for (const QString& line : result.warnings)
                print(err, QStringLiteral("varnolt-import: warning: %1\n").arg(line));
            for (const QString& line : result.skipped)
                print(err, QStringLiteral("varnolt-import: skipped %1\n").arg(line));
            exitCode = ImportToolOk;
        } else {
            // Ends a progress line left open on a terminal, so the error messages start on a fresh
            // line; lastPercent >= 0 means some progress was shown.
            if (!quiet && terminal && lastPercent >= 0) print(out, QStringLiteral("\n"));
            print(err, QStringLiteral("varnolt-import: the import failed; nothing was changed.\n"));
            for (const QString& line : result.errors)
                print(err, QStringLiteral("varnolt-import: %1\n").arg(line));
        }
        // Disconnects before the scope ends and before any removal of the SQLite file.
        db.disconnect();
    }
    // Runs after the database block has ended.
    if (exitCode != ImportToolOk && newFile)
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(sqlitePath + QLatin1String(suffix));
    return exitCode;
}

}  // namespace varnolt
