// varnolt-import: imports a content pack into a SQLite file or a PostgreSQL database from the
// command line.
//
//   varnolt-import PACK --sqlite FILE [--words FOLDER] [--quiet]
//   varnolt-import PACK --postgres CONNINFO [--words FOLDER] [--quiet]
//
// CONNINFO is a libpq connection string ("host=.. port=.. dbname=.. user=..") or a
// postgresql:// URI. It must not hold a password: a command line is visible to every user of the
// machine. libpq takes the password from PGPASSWORD or the password file (~/.pgpass, PGPASSFILE).
// A SQLite file that does not exist yet is created with the schema and seed rows; when the import
// then fails the new file is removed again. FOLDER receives the recordings and word data files
// (by default below the user data folder).
//
// Exit codes: 0 imported; 1 the import failed and nothing was changed (a damaged pack, a bad
// line, an unknown accent, a database failure); 2 wrong arguments, a pack that cannot be read, or
// a database that cannot be opened.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace varnolt {

enum ImportToolExit { ImportToolOk = 0, ImportToolFailed = 1, ImportToolUsage = 2 };

// True when the connection text carries a password (a "password=" or "pwd=" keyword in any
// letter case, as in the libpq and the older form, or a password in a URI).
bool connectionHoldsPassword(const QString& connection);

// args without the program name. Progress and the summary go to out, errors to err.
int runImportTool(const QStringList& args, std::FILE* out, std::FILE* err);

}  // namespace varnolt
