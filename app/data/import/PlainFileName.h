// Names a content pack gives to files that the program later opens.
#pragma once

#include <QString>

namespace varnolt {

// One plain file name as an item of a pack may name its recording: not empty, no folder
// separators ("/" or "\"), not "." or "..", no ":" and no control characters. The program
// builds paths from such names, so anything else could reach outside the speaker's folder.
inline bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            return false;
    return true;
}

}  // namespace varnolt
