// The score-to-picture rule of every score bar, and the bar itself.
//
// A score 0..100 shows the skin picture "PB_COLOUR_" + its band of ten as three digits
// ("PB_NEUTRAL_" for comparison bars): <= 0 is 000, 1..10 is 010, ..., 91..100 is 100. Scores
// above 100 have no picture. The bar's hint is "0%" for scores <= 0, the score + "%" for 1..99
// and "100%" from 100 up.
#pragma once

#include <QString>
#include <QWidget>

namespace varnolt {

class Skin;

// The skin key of a score's picture; empty when the score is above 100.
QString scoreImageKey(int score, bool neutral = false);
// The hint text shown over a score picture.
QString scoreImageHint(int score);

// A score bar: the score's skin picture, rendered sharp at the widget's size, with the
// percentage as its hint. A missing picture file (or a score above 100) clears the picture.
class ScoreBar : public QWidget {
    Q_OBJECT
  public:
    explicit ScoreBar(const Skin& skin, QWidget* parent = nullptr);

    void setScore(int score, bool neutral = false);
    // Whether the bar writes its score over the picture (off: the number is only its hint). A
    // score of 0 (nothing scored yet) is not written.
    void setShowNumber(bool on);
    bool showsNumber() const { return m_showNumber; }
    int score() const { return m_score; }
    bool neutral() const { return m_neutral; }
    // The file shown now; empty when the picture is cleared.
    QString pictureFile() const { return m_file; }
    bool hasPicture() const { return !m_file.isEmpty(); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    const Skin& m_skin;
    int m_score = 0;
    bool m_neutral = false;
    bool m_showNumber = false;
    QString m_file;
};

}  // namespace varnolt
