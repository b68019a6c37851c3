#include "data/AccentCache.h"

#include "data/ContentRepository.h"

namespace varnolt {

int AccentCache::accentIdOf(ContentRepository& content, const QString& name, bool* failed) {
    if (failed) *failed = false;
    for (const auto& pair : m_pairs)
        if (pair.second == name) return pair.first;
    const int id = content.findAccentId(name);
    // A failed lookup is not an answer: asking again later may succeed.
    if (content.database().lastFailed()) {
        if (failed) *failed = true;
        return -1;
    }
    m_pairs.append({id, name});
    return id;
}

}  // namespace varnolt
