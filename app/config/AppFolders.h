// Where the program finds its own files and keeps the user's. Every folder comes back as an
// absolute path with a trailing "/", so callers append file names directly.
//
//   program folder  <prefix>/share/varnolt/ (or the build's share/varnolt/), read-only
//   user data       $XDG_DATA_HOME/varnolt/    database, working recordings, imported content
//   configuration   $XDG_CONFIG_HOME/varnolt/  varnolt.cfg, its backup, the connection secret
//   logs            $XDG_STATE_HOME/varnolt/
//
// VARNOLT_HOME=<dir> puts the last three under one folder, as <dir>/data/, <dir>/config/ and
// <dir>/state/ (tests, portable use).
#pragma once

#include <QString>

namespace varnolt {

namespace AppFolders {

// The build tree and an installed tree both keep the program folder at ../share/varnolt/ from
// the program file. Empty without a QCoreApplication.
QString defaultProgramFolder();

QString userDataFolder();
QString configFolder();
QString stateFolder();

// Adds a trailing "/" unless the text is empty or already ends in one.
QString withTrailingSlash(const QString& folder);

// Creates the folder (and its parents) readable by the user only when it is new.
bool ensurePrivateFolder(const QString& folder);

}  // namespace AppFolders

}  // namespace varnolt
