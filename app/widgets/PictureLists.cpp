/*
 * Keeps the status and phoneme pictures that lists draw, each rendered at the stored device pixel
 * ratio and the 24-pixel logical size. The constructor fills the status list; phoneme pictures
 * arrive through loadPhonemeImageFiles, whose file list is kept so that setDevicePixelRatio can
 * render both lists again.
 */
#include "widgets/PictureLists.h"

#include "widgets/SkinPictures.h"

namespace varnolt {

PictureLists::PictureLists(const Skin& skin, MessagePresenter& messages)
    : m_skin(skin), m_messages(messages) {
    loadStatus();
}

PictureLists::~PictureLists() = default;

int PictureLists::statusImage(int score) {
    // Example: 59 gives 2 (failed), 60 gives 1 (passed).
    return score < kPassMark ? 2 : 1;
}

QPixmap PictureLists::load(const QString& file) const {
    return loadPicture(file, m_dpr, QSize(kSmallSize, kSmallSize));
}

void PictureLists::loadStatus() {
    imgLstStatus.clear();
    // Index 0 is a transparent picture sized in device pixels, which keeps passed at 1 and failed
    // at 2.
    QPixmap empty(QSize(kSmallSize, kSmallSize) * m_dpr);
    empty.fill(Qt::transparent);
    empty.setDevicePixelRatio(m_dpr);
    imgLstStatus << empty
                 << skinPicture(m_skin, QStringLiteral("STATUS_PASSED"), m_dpr,
                                QSize(kSmallSize, kSmallSize))
                 << skinPicture(m_skin, QStringLiteral("STATUS_FAILED"), m_dpr,
                                QSize(kSmallSize, kSmallSize));
}

int PictureLists::loadPhonemeImageFiles(const QStringList& files) {
    imgLstPhonemes.clear();
    m_phonemeFiles = files;
    int loaded = 0;
    for (const QString& file : files) {
        QPixmap picture = load(file);
        if (picture.isNull()) {
            m_messages.showWarning(QStringLiteral("Unable to load ") + file);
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

void PictureLists::setDevicePixelRatio(qreal ratio) {
    // A non-positive or unchanged ratio does nothing.
    if (ratio <= 0 || ratio == m_dpr) return;
    m_dpr = ratio;
    loadStatus();
    for (int i = 0; i < m_phonemeFiles.size() && i < imgLstPhonemes.size(); ++i) {
        const QPixmap picture = load(m_phonemeFiles[i]);
        // A file that fails to load now keeps its earlier picture rather than becoming an empty
        // place.
        if (!picture.isNull()) imgLstPhonemes[i] = picture;
    }
}

}  // namespace varnolt
