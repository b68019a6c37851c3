// The folder of content packs the server hands out. A requested name is served only when it
// names a regular file inside the folder: "..", absolute names, and symbolic links that lead
// out of the folder are refused.
#pragma once

#include <QString>

#include <optional>

namespace varnolt::server {

class PackFolder {
public:
    explicit PackFolder(QString folder);

    bool isConfigured() const { return !m_folder.isEmpty(); }

    // The file's absolute path for a name taken from a URL path (already percent-decoded),
    // or nullopt when it is refused or missing.
    std::optional<QString> resolve(const QString& name) const;

private:
    QString m_folder;  // canonical, empty when there is none
};

}  // namespace varnolt::server
