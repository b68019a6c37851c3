// Build-time tool: makes the seed database of the program folder (schema and seed rows), which
// the start-up check copies to the user data folder on the first start.
//   varnolt_make_seed_db <output file>
// The file is written under a temporary name and renamed when complete, so a failed run never
// leaves a half-made database behind.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "data/DDatabaseDataModule.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: varnolt_make_seed_db <output file>\n");
        return 2;
    }
    const QString target = QFileInfo(args[1]).absoluteFilePath();
    const QString temporary = target + QStringLiteral(".new");
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(temporary);

    bool ok = false;
    {
        TdtmDatabase db(QStringLiteral("seed"));
        ok = db.ConnectTo(TProgressLocation::Home, temporary, /*createMissing=*/true) &&
             db.ReadSchemaVersion() == TdtmDatabase::SchemaVersion;
        if (!ok)
            std::fprintf(stderr, "varnolt_make_seed_db: %s\n",
                         qUtf8Printable(db.ConnectError().isEmpty() ? db.LastErrorText()
                                                                    : db.ConnectError()));
        db.Disconnect();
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
