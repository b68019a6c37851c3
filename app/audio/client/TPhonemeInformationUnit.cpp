#include "TPhonemeInformationUnit.h"

#include <QFileInfo>
#include <QPainter>

#include "data/DatabaseOperations.h"
#include "shell/DUtilitiesDatamodule.h"

TPhonemeInformation* PhonemeInformation = nullptr;

namespace {

QString defaultPicturesFolder() {
    const QString program = dtmUtilities ? dtmUtilities->ProgramFolder : QString();
    return program + QStringLiteral("Data/PhonemeImages/");
}

}  // namespace

TPhonemeInformation::TPhonemeInformation(TDatabaseOperations* operations,
                                         const QString& picturesFolder)
    : ops(operations ? operations : dtmOperations),
      folder(picturesFolder.isEmpty() ? defaultPicturesFolder() : picturesFolder) {
    if (!folder.endsWith('/')) folder += '/';
    if (!PhonemeInformation) PhonemeInformation = this;
    Load();
}

TPhonemeInformation::~TPhonemeInformation() {
    if (PhonemeInformation == this) PhonemeInformation = nullptr;
}

bool TPhonemeInformation::Load() {
    records.clear();
    if (!ops) return false;
    const TRows<TPhonemeRow> rows = ops->ListPhonemes();
    for (const TPhonemeRow& row : rows.Rows) {
        TPhonemeRec rec;
        rec.Id = row.Id;
        rec.AccentId = row.AccentId;
        rec.Value = row.Value;
        rec.Name = row.Name;
        rec.PictureFile = folder + row.FileName;
        rec.MouthFile = folder + row.MouthImage;
        rec.Kind = row.Vowel == 1 ? QStringLiteral("Vowel") : QStringLiteral("Consonant");
        records.append(rec);
    }
    return rows.Ok;
}

int TPhonemeInformation::Find(int accent, int value) const {
    for (int i = 0; i < records.size(); ++i)
        if (records[i].AccentId == accent && records[i].Value == value) return i;
    return -1;
}

QString TPhonemeInformation::PictureFile(int accent, int value) const {
    const int i = Find(accent, value);
    return i < 0 ? QString() : records[i].PictureFile;
}

QString TPhonemeInformation::SmallPictureFile(int accent, int value) const {
    const QString file = PictureFile(accent, value);
    if (file.isEmpty()) return {};
    const int cut = file.lastIndexOf('/');
    return file.left(cut + 1) + QStringLiteral("Small/") + file.mid(cut + 1);
}

QString TPhonemeInformation::PhonemeName(int accent, int value) const {
    const int i = Find(accent, value);
    return i < 0 ? QString() : records[i].Name;
}

QString TPhonemeInformation::MouthFile(int accent, int value) const {
    const int i = Find(accent, value);
    return i < 0 ? QString() : records[i].MouthFile;
}

int TPhonemeInformation::IsVowel(int accent, int value) const {
    const int i = Find(accent, value);
    if (i < 0) return -1;
    return records[i].Kind == QLatin1String("Vowel") ? 1 : 0;
}

void TPhonemeInformation::PhonemesOfAccent(int accent, TPhonemeRecs& out) const {
    for (const TPhonemeRec& rec : records)
        if (rec.AccentId == accent) out.append(rec);
}

bool TPhonemeInformation::PictureExists(const QString& fileName) {
    const QFileInfo info(fileName);
    return !fileName.isEmpty() && info.isFile() && info.isReadable();
}

QImage TPhonemeInformation::LoadPicture(const QString& fileName, int placeholderSize) {
    QImage image;
    if (PictureExists(fileName) && image.load(fileName) && !image.isNull()) return image;
    const int size = std::max(placeholderSize, 2);
    image = QImage(size, size, QImage::Format_ARGB32);
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter painter(&image);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(0, 0, size - 1, size - 1);
    return image;
}
