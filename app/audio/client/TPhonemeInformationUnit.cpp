/*
 * Keeps the phoneme rows of the database in memory and answers lookups by an (accent, value) pair.
 * The constructor chooses the operations and the pictures folder, registers the first instance in
 * the global pointer, then loads. Each per-phoneme accessor goes through a linear find that
 * returns the first matching index, and gives an empty string or -1 when nothing matches. The
 * static picture helpers either load an image file or draw a grey placeholder, so callers always
 * get a usable image.
 */
#include "TPhonemeInformationUnit.h"

#include <QFileInfo>
#include <QPainter>

#include "data/DatabaseOperations.h"
#include "shell/DUtilitiesDatamodule.h"

// Set by the first table constructed and cleared only by that same table's destructor, so later
// instances never replace it.
TPhonemeInformation* phonemeInformation = nullptr;

namespace {

QString defaultPicturesFolder() {
    const QString program = dtmUtilities ? dtmUtilities->programFolder : QString();
    return program + QStringLiteral("Data/PhonemeImages/");
}

}  // namespace

TPhonemeInformation::TPhonemeInformation(TDatabaseOperations* operations,
                                         const QString& picturesFolder)
    : m_ops(operations ? operations : dtmOperations),
      m_folder(picturesFolder.isEmpty() ? defaultPicturesFolder() : picturesFolder) {
    // Load joins file names directly onto the folder, so a folder of "/tmp/pics" must become
    // "/tmp/pics/" to give "/tmp/pics/ih.png".
    if (!m_folder.endsWith('/')) m_folder += '/';
    if (!phonemeInformation) phonemeInformation = this;
    load();
}

TPhonemeInformation::~TPhonemeInformation() {
    if (phonemeInformation == this) phonemeInformation = nullptr;
}

bool TPhonemeInformation::load() {
    // The table is cleared before the null check, so a reload without operations leaves it empty
    // instead of stale.
    m_records.clear();
    if (!m_ops) return false;
    const TRows<TPhonemeRow> rows = m_ops->listPhonemes();
    for (const TPhonemeRow& row : rows.rows) {
        TPhonemeRec rec;
        rec.id = row.id;
        rec.accentId = row.accentId;
        rec.value = row.value;
        rec.name = row.name;
        rec.pictureFile = m_folder + row.fileName;
        rec.mouthFile = m_folder + row.mouthImage;
        // Only a vowel flag of exactly 1 makes a vowel; every other value, including 0 or -1,
        // gives "Consonant".
        rec.kind = row.vowel == 1 ? QStringLiteral("Vowel") : QStringLiteral("Consonant");
        m_records.append(rec);
    }
    // The rows are converted whatever the status, and the listing's ok flag is returned as is.
    return rows.ok;
}

// A linear scan where duplicates resolve to the earliest record in table order.
int TPhonemeInformation::find(int accent, int value) const {
    for (int i = 0; i < m_records.size(); ++i)
        if (m_records[i].accentId == accent && m_records[i].value == value) return i;
    return -1;
}

QString TPhonemeInformation::pictureFile(int accent, int value) const {
    const int i = find(accent, value);
    return i < 0 ? QString() : m_records[i].pictureFile;
}

QString TPhonemeInformation::smallPictureFile(int accent, int value) const {
    const QString file = pictureFile(accent, value);
    if (file.isEmpty()) return {};
    // For "/p/ih.png", cut is 2 and the result is "/p/Small/ih.png"; with no slash, cut is -1 and
    // the result is "Small/ih.png".
    const int cut = file.lastIndexOf('/');
    return file.left(cut + 1) + QStringLiteral("Small/") + file.mid(cut + 1);
}

QString TPhonemeInformation::phonemeName(int accent, int value) const {
    const int i = find(accent, value);
    return i < 0 ? QString() : m_records[i].name;
}

QString TPhonemeInformation::mouthFile(int accent, int value) const {
    const int i = find(accent, value);
    return i < 0 ? QString() : m_records[i].mouthFile;
}

int TPhonemeInformation::isVowel(int accent, int value) const {
    const int i = find(accent, value);
    if (i < 0) return -1;
    // This matches the exact kind string that load stores.
    return m_records[i].kind == QLatin1String("Vowel") ? 1 : 0;
}

// The output list is not cleared, so records are added after whatever the caller already put in
// it.
void TPhonemeInformation::phonemesOfAccent(int accent, TPhonemeRecs& out) const {
    for (const TPhonemeRec& rec : m_records)
        if (rec.accentId == accent) out.append(rec);
}

bool TPhonemeInformation::pictureExists(const QString& fileName) {
    const QFileInfo info(fileName);
    // An empty name is rejected, and the path must be a readable regular file, not a folder.
    return !fileName.isEmpty() && info.isFile() && info.isReadable();
}

QImage TPhonemeInformation::loadPicture(const QString& fileName, int placeholderSize) {
    QImage image;
    // The placeholder is used when the file is missing, when decoding fails, or when the decoded
    // image is null.
    if (pictureExists(fileName) && image.load(fileName) && !image.isNull()) return image;
    // The size is clamped to at least 2 so the frame drawn from 0 to size-1 keeps a visible
    // inside.
    const int size = std::max(placeholderSize, 2);
    image = QImage(size, size, QImage::Format_ARGB32);
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter painter(&image);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(0, 0, size - 1, size - 1);
    return image;
}
