/*
 * Checks a pack name in two stages, text rules first and then the file system, and returns only a
 * resolved path that is a regular file under the folder.
 */
#include "PackFolder.h"

#include <QFileInfo>

namespace varnolt::server {

PackFolder::PackFolder(QString folder) {
    // A folder that does not exist also canonicalizes to empty, so resolve then refuses every
    // name.
    if (!folder.isEmpty()) m_folder = QFileInfo(folder).canonicalFilePath();
}

std::optional<QString> PackFolder::resolve(const QString& name) const {
    if (m_folder.isEmpty() || name.isEmpty()) return std::nullopt;
    if (name.startsWith('/') || name.contains('\\') || name.contains(QChar(0))) return std::nullopt;
    for (const QString& part : name.split('/'))
        if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String(".")) return std::nullopt;
    // The canonical path follows every link: what it names must still lie in the folder.
    const QFileInfo info(m_folder + '/' + name);
    const QString real = info.canonicalFilePath();
    // The added '/' keeps a sibling such as "packs-old" from passing as inside "packs".
    if (real.isEmpty() || !real.startsWith(m_folder + '/')) return std::nullopt;
    if (!QFileInfo(real).isFile()) return std::nullopt;
    return real;
}

}  // namespace varnolt::server
