// ScoreSummary: the score bar over the practice screens: overall, pronunciation, pitch, timing and
// loudness, each a caption over a coloured bar picture with its percentage as hint.
#pragma once

#include <QFrame>

#include <array>
#include <functional>

class QLabel;

#include "screens/feedback/PracticeServices.h"

namespace varnolt {

class ScoreBar;

class ScoreSummary : public QFrame {
    Q_OBJECT
  public:
    explicit ScoreSummary(const PracticeServices& services, QWidget* parent = nullptr);

    void showScores(int overall, int pronunciation, int loudness, int timing, int pitch);
    void clearScores() { showScores(0, 0, 0, 0, 0); }
    void applyColours();
    void itemSelected() {
        if (onSelect) onSelect(this);
    }

    std::function<void(ScoreSummary*)> onSelect;

    // In order: overall, pronunciation, pitch, timing, loudness.
    std::array<QWidget*, 5> pnlScore{};
    std::array<QLabel*, 5> lblCaption{};
    std::array<ScoreBar*, 5> imgScore{};
    QWidget* pnlBorderInner;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void pnlBorderInnerResize();
    PracticeServices m_services;
};

}  // namespace varnolt
