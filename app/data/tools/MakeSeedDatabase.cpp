// Build-time tool: makes the seed database of the program folder (schema and seed rows, and the
// sample course when a pack is given), which the start-up check copies to the user data folder
// on the first start.
//   varnolt_make_seed_db <output file> [<course pack> <word folder>]
// The pack's recordings and word data files go to the word folder (the program folder's).
// The file is written under a temporary name and renamed when complete, so a failed run never
// leaves a half-made database behind.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ContentImporter.h"
#include "data/Database.h"
#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"

using namespace varnolt;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 4) {
        std::fprintf(stderr,
                     "usage: varnolt_make_seed_db <output file> [<course pack> <word folder>]\n");
        return 2;
    }
    const QString pack = args.size() == 4 ? args[2] : QString();
    const QString target = QFileInfo(args[1]).absoluteFilePath();
    const QString temporary = target + QStringLiteral(".new");
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(temporary);

    bool ok = false;
    {
        Database db(QStringLiteral("seed"));
        ok = db.connectTo(ProgressLocation::Home, temporary, /*createMissing=*/true) &&
             db.readSchemaVersion() == Database::kSchemaVersion;
        if (!ok)
            std::fprintf(stderr, "varnolt_make_seed_db: %s\n",
                         qUtf8Printable(db.connectError().isEmpty() ? db.lastErrorText()
                                                                    : db.connectError()));
        if (ok && !pack.isEmpty()) {
            ContentRepository content(db);
            AssessmentRepository assessments(db);
            ContentImporter importer(content, assessments);
            ImportOptions options;
            options.wordsFolder = args[3];
            const ImportResult result = importer.importPack(pack, options);
            ok = result.ok;
            if (!ok)
                std::fprintf(stderr,
                             "varnolt_make_seed_db: the course pack %s was not imported:\n%s\n",
                             qUtf8Printable(pack), qUtf8Printable(result.errorText()));
            for (const QString& line : result.skipped)
                std::fprintf(stderr, "varnolt_make_seed_db: skipped %s\n", qUtf8Printable(line));
        }
        db.disconnect();
    }
    if (!ok) {
        QFile::remove(temporary);
        return 1;
    }
    std::error_code error;
    std::filesystem::rename(temporary.toStdString(), target.toStdString(), error);
    if (error) {
        std::fprintf(stderr, "varnolt_make_seed_db: %s\n", error.message().c_str());
        QFile::remove(temporary);
        return 1;
    }
    return 0;
}
