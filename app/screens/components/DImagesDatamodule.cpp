/*
 * Holds the small picture tables other code draws from. There is a three-entry status table (a
 * transparent blank, passed, failed) and a phoneme picture table. Every picture is rendered
 * kSmallSize square at the current device pixel ratio. The first instance built registers itself
 * in the global dtmImages and clears it when destroyed. loadPhonemeImages collects picture file
 * names for an accent and hands them to loadPhonemeImageFiles, which remembers the names so
 * setDevicePixelRatio can re-render both tables at a new scale.
 */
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

int TdtmImages::statusImage(int score) {
    // Returns an index into imgLstStatus: a score below kPassMark gives 2 (the failed picture),
    // anything else gives 1 (passed); the blank at 0 is never chosen here.
    return score < kPassMark ? 2 : 1;
}

QPixmap TdtmImages::load(const QString& file) const {
    return loadPicture(file, m_dpr, QSize(kSmallSize, kSmallSize));
}

void TdtmImages::loadStatus() {
    imgLstStatus.clear();
    // Sized in device pixels, then tagged with the ratio so its logical size stays kSmallSize; a
    // ratio of 2 doubles both device dimensions.
    QPixmap empty(QSize(kSmallSize, kSmallSize) * m_dpr);
    empty.fill(Qt::transparent);
    empty.setDevicePixelRatio(m_dpr);
    imgLstStatus << empty
                 << skinPicture(QStringLiteral("STATUS_PASSED"), m_dpr, QSize(kSmallSize, kSmallSize))
                 << skinPicture(QStringLiteral("STATUS_FAILED"), m_dpr,
                                QSize(kSmallSize, kSmallSize));
}

int TdtmImages::loadPhonemeImages(int accent) {
    QStringList files;
    // Without phonemeInformation the list stays empty, so the phoneme table is cleared and 0 is
    // returned.
    if (phonemeInformation) {
        TPhonemeRecs recs;
        phonemeInformation->phonemesOfAccent(accent, recs);
        for (const TPhonemeRec& rec : recs) files << rec.pictureFile;
    }
    return loadPhonemeImageFiles(files);
}

int TdtmImages::loadPhonemeImageFiles(const QStringList& files) {
    imgLstPhonemes.clear();
    m_phonemeFiles = files;
    // Counts only pictures that loaded; a failed file still takes a table slot.
    int loaded = 0;
    for (const QString& file : files) {
        QPixmap picture = load(file);
        if (picture.isNull()) {
            if (dtmUtilities) dtmUtilities->showWarning(QStringLiteral("Unable to load ") + file);
            // An empty place keeps the other pictures at their table index.
            picture = QPixmap(QSize(kSmallSize, kSmallSize) * m_dpr);
            picture.fill(Qt::transparent);
            picture.setDevicePixelRatio(m_dpr);
        } else {
            ++loaded;
        }
        imgLstPhonemes.append(picture);
    }
    return loaded;
}

void TdtmImages::setDevicePixelRatio(qreal ratio) {
    // A non-positive or unchanged ratio is ignored, so no reload happens.
    if (ratio <= 0 || ratio == m_dpr) return;
    m_dpr = ratio;
    loadStatus();
    // Bounded by both lists; a file that fails at the new ratio keeps its slot's previous picture.
    for (int i = 0; i < m_phonemeFiles.size() && i < imgLstPhonemes.size(); ++i) {
        const QPixmap picture = load(m_phonemeFiles[i]);
        if (!picture.isNull()) imgLstPhonemes[i] = picture;
    }
}
