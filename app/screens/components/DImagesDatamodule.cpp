#include "screens/components/DImagesDatamodule.h"

#include "audio/client/TPhonemeInformationUnit.h"
#include "screens/components/SkinPictures.h"
#include "shell/DUtilitiesDatamodule.h"

TdtmImages* dtmImages = nullptr;

TdtmImages::TdtmImages() {
    if (!dtmImages) dtmImages = this;
    loadStatus();
}

TdtmImages::~TdtmImages() {
    if (dtmImages == this) dtmImages = nullptr;
}

int TdtmImages::StatusImage(int score) {
    return score < kPassMark ? 2 : 1;
}

QPixmap TdtmImages::load(const QString& file) const {
    return LoadPicture(file, dpr, QSize(kSmallSize, kSmallSize));
}

void TdtmImages::loadStatus() {
    imgLstStatus.clear();
    QPixmap empty(QSize(kSmallSize, kSmallSize) * dpr);
    empty.fill(Qt::transparent);
    empty.setDevicePixelRatio(dpr);
    imgLstStatus << empty
                 << SkinPicture(QStringLiteral("STATUS_PASSED"), dpr, QSize(kSmallSize, kSmallSize))
                 << SkinPicture(QStringLiteral("STATUS_FAILED"), dpr,
                                QSize(kSmallSize, kSmallSize));
}

int TdtmImages::LoadPhonemeImages(int accent) {
    QStringList files;
    if (PhonemeInformation) {
        TPhonemeRecs recs;
        PhonemeInformation->PhonemesOfAccent(accent, recs);
        for (const TPhonemeRec& rec : recs) files << rec.PictureFile;
    }
    return LoadPhonemeImageFiles(files);
}

int TdtmImages::LoadPhonemeImageFiles(const QStringList& files) {
    imgLstPhonemes.clear();
    phonemeFiles = files;
    int loaded = 0;
    for (const QString& file : files) {
        QPixmap picture = load(file);
        if (picture.isNull()) {
            if (dtmUtilities) dtmUtilities->ShowWarning(QStringLiteral("Unable to load ") + file);
            // An empty place keeps the other pictures at their table index.
            picture = QPixmap(QSize(kSmallSize, kSmallSize) * dpr);
            picture.fill(Qt::transparent);
            picture.setDevicePixelRatio(dpr);
        } else {
            ++loaded;
        }
        imgLstPhonemes.append(picture);
    }
    return loaded;
}

void TdtmImages::SetDevicePixelRatio(qreal ratio) {
    if (ratio <= 0 || ratio == dpr) return;
    dpr = ratio;
    loadStatus();
    for (int i = 0; i < phonemeFiles.size() && i < imgLstPhonemes.size(); ++i) {
        const QPixmap picture = load(phonemeFiles[i]);
        if (!picture.isNull()) imgLstPhonemes[i] = picture;
    }
}
