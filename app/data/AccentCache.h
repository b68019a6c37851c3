// Accent names and their ids, asked of the database once per name, so that importing a pack
// of thousands of items does not look the same few accents up again for every line.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace varnolt {

class ContentRepository;

// A name the database does not know is remembered with -1.
class AccentCache {
  public:
    // Exact, case-sensitive match. -1 for an unknown accent, and when the lookup failed (then
    // *failed, when given, is set and nothing is remembered).
    int accentIdOf(ContentRepository& content, const QString& name, bool* failed = nullptr);
    void clear() { m_pairs.clear(); }
    int count() const { return int(m_pairs.size()); }

  private:
    QList<QPair<int, QString>> m_pairs;
};

}  // namespace varnolt
