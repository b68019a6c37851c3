// PictureLists: the program's picture lists, owned by the program and handed to the screens that
// show them.
//
// imgLstStatus holds the status pictures: index 1 passed, 2 failed (index 0 is an empty picture,
// so the indexes are those the lists use). imgLstPhonemes holds the current accent's phoneme
// pictures in phoneme-table order.
#pragma once

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include "config/MessagePresenter.h"

namespace varnolt {

class Skin;

class PictureLists {
  public:
    static constexpr int kPassMark = 60;
    // The logical size of the small pictures of both lists.
    static constexpr int kSmallSize = 24;

    // Loads the status pictures from the skin keys "STATUS_PASSED" and "STATUS_FAILED". Pictures
    // that cannot be loaded are reported to messages.
    PictureLists(const Skin& skin, MessagePresenter& messages);
    ~PictureLists();
    PictureLists(const PictureLists&) = delete;
    PictureLists& operator=(const PictureLists&) = delete;

    // 2 when the score is below the pass mark, else 1.
    static int statusImage(int score);

    // Empties imgLstPhonemes and adds the picture of every file (what the accent's phonemes
    // name, in phoneme-table order). A picture that cannot be loaded shows "Unable to load " +
    // the file name as a warning and takes an empty place so that indexes stay in table order.
    // Returns how many were loaded.
    int loadPhonemeImageFiles(const QStringList& files);

    // Renders both lists again for a device pixel ratio (after a screen change).
    void setDevicePixelRatio(qreal dpr);
    qreal devicePixelRatio() const { return m_dpr; }

    QList<QPixmap> imgLstStatus;
    QList<QPixmap> imgLstPhonemes;
    QStringList phonemeFiles() const { return m_phonemeFiles; }

  private:
    void loadStatus();
    QPixmap load(const QString& file) const;

    const Skin& m_skin;
    MessagePresenter& m_messages;
    qreal m_dpr = 1.0;
    QStringList m_phonemeFiles;
};

}  // namespace varnolt
