/*
 * Keeps the content repository's phoneme rows in memory as PhonemeInfo records and answers
 * (accent, value) lookups by a linear scan that returns the first match. The constructor adds a
 * trailing slash to the pictures folder and loads at once. Every per-phoneme accessor goes through
 * find, so an unknown pair yields an empty string or -1.
 */
#include "PhonemeTable.h"

#include <QFileInfo>
#include <QPainter>

#include "data/ContentRepository.h"

namespace varnolt {

PhonemeTable::PhonemeTable(ContentRepository* content, const QString& picturesFolder)
    : m_content(content), m_folder(picturesFolder) {
    // The trailing slash lets folder + stored name form a path; an empty folder stays empty, so
    // names are kept as stored.
    if (!m_folder.isEmpty() && !m_folder.endsWith('/')) m_folder += '/';
    load();
}

PhonemeTable::~PhonemeTable() = default;

bool PhonemeTable::load() {
    // Cleared first, so a reload replaces the records and a table without content stays empty.
    m_records.clear();
    if (!m_content) return false;
    const QueryResult<PhonemeRow> rows = m_content->listPhonemes();
    for (const PhonemeRow& row : rows.rows) {
        PhonemeInfo rec;
        rec.id = row.id;
        rec.accentId = row.accentId;
        rec.value = row.value;
        rec.name = row.name;
        rec.pictureFile = m_folder + row.fileName;
        rec.mouthFile = m_folder + row.mouthImage;
        // Only a stored vowel flag of exactly 1 counts as a vowel; any other value becomes
        // "Consonant".
        rec.kind = row.vowel == 1 ? QStringLiteral("Vowel") : QStringLiteral("Consonant");
        m_records.append(rec);
    }
    return rows.ok;
}

int PhonemeTable::find(int accent, int value) const {
    for (int i = 0; i < m_records.size(); ++i)
        if (m_records[i].accentId == accent && m_records[i].value == value) return i;
    return -1;
}

QString PhonemeTable::pictureFile(int accent, int value) const {
    const int i = find(accent, value);
    return i < 0 ? QString() : m_records[i].pictureFile;
}

QString PhonemeTable::smallPictureFile(int accent, int value) const {
    const QString file = pictureFile(accent, value);
    if (file.isEmpty()) return {};
    const int cut = file.lastIndexOf('/');
    // "Data/PhonemeImages/a.png" becomes "Data/PhonemeImages/Small/a.png"; a name without "/"
    // gives cut -1 and so "Small/a.png".
    return file.left(cut + 1) + QStringLiteral("Small/") + file.mid(cut + 1);
}

QString PhonemeTable::phonemeName(int accent, int value) const {
    const int i = find(accent, value);
    return i < 0 ? QString() : m_records[i].name;
}

QString PhonemeTable::mouthFile(int accent, int value) const {
    const int i = find(accent, value);
    return i < 0 ? QString() : m_records[i].mouthFile;
}

int PhonemeTable::isVowel(int accent, int value) const {
    const int i = find(accent, value);
    if (i < 0) return -1;
    return m_records[i].kind == QLatin1String("Vowel") ? 1 : 0;
}

void PhonemeTable::phonemesOfAccent(int accent, PhonemeInfoList& out) const {
    for (const PhonemeInfo& rec : m_records)
        if (rec.accentId == accent) out.append(rec);
}

bool PhonemeTable::pictureExists(const QString& fileName) {
    const QFileInfo info(fileName);
    return !fileName.isEmpty() && info.isFile() && info.isReadable();
}

QImage PhonemeTable::loadPicture(const QString& fileName, int placeholderSize) {
    QImage image;
    if (pictureExists(fileName) && image.load(fileName) && !image.isNull()) return image;
    // The size is kept at 2 or more so that the frame's rectangle, drawn at size - 1, has a
    // positive extent.
    const int size = std::max(placeholderSize, 2);
    image = QImage(size, size, QImage::Format_ARGB32);
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter painter(&image);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(0, 0, size - 1, size - 1);
    return image;
}

}  // namespace varnolt
