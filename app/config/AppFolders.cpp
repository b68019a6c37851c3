#include "config/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace varnolt {

namespace AppFolders {

namespace {

// One of the XDG base folders: the variable when it holds an absolute path (the base-directory
// rules say to ignore a relative one), else the documented fallback under $HOME.
QString xdgFolder(const char* variable, const QString& homeFallback, const QString& homeSubfolder) {
    const QString home = qEnvironmentVariable("VARNOLT_HOME");
    if (!home.isEmpty())
        return withTrailingSlash(QDir::cleanPath(QDir(home).absolutePath() + "/" + homeSubfolder));

    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/" + homeFallback;
    return withTrailingSlash(QDir::cleanPath(base + "/varnolt"));
}

}  // namespace

QString withTrailingSlash(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith('/')) return folder;
    return folder + '/';
}

QString defaultProgramFolder() {
    if (!QCoreApplication::instance()) return {};
    const QString dir = QCoreApplication::applicationDirPath() + "/../share/varnolt";
    return withTrailingSlash(QDir::cleanPath(dir));
}

QString userDataFolder() {
    return xdgFolder("XDG_DATA_HOME", ".local/share", "data");
}
QString configFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config", "config");
}
QString stateFolder() {
    return xdgFolder("XDG_STATE_HOME", ".local/state", "state");
}

bool ensurePrivateFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    QFileInfo info(folder);
    if (info.isDir()) return true;
    if (!QDir().mkpath(folder)) return false;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

}  // namespace AppFolders

}  // namespace varnolt
