/*
 * Shows five score bars side by side, overall first, each under its caption, inside an inner panel
 * on a skin-coloured frame. The constructor builds the panels. applyColours then sets the colours
 * and caption texts, and clearScores empties the bars; showScores fills them later. The inner
 * panel has no layout: an event filter catches its resizes, and pnlBorderInnerResize places the
 * five panels by hand.
 */
#include "screens/feedback/ScoreSummary.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/ScoreBar.h"
#include "widgets/SkinPictures.h"
#include "screens/feedback/PracticeServices.h"

namespace varnolt {

ScoreSummary::ScoreSummary(const PracticeServices& services, QWidget* parent)
    : QFrame(parent), m_services(services) {
    setObjectName(QStringLiteral("fmeScores"));
    setAutoFillBackground(true);
    setMinimumHeight(64);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    pnlBorderInner =
        makePanel(this, QStringLiteral("pnlBorderInner"), m_services.colour(SkinColour::Control));
    outer->addWidget(pnlBorderInner);
    // This filter is the only way the inner panel's resizes reach pnlBorderInnerResize.
    pnlBorderInner->installEventFilter(this);
    // Index order here (overall, pronunciation, pitch, timing, loudness) is shared by the
    // captions, the bars, applyColours and showScores.
    static const char* const kNames[] = {"Overall", "Pron", "Pitch", "Timing", "Loudness"};
    for (int i = 0; i < 5; ++i) {
        pnlScore[i] = new QWidget(pnlBorderInner);
        pnlScore[i]->setObjectName(QStringLiteral("pnl%1").arg(QLatin1String(kNames[i])));
        auto* layout = new QVBoxLayout(pnlScore[i]);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(2);
        lblCaption[i] = makeLabel(m_services.standardFont(), pnlScore[i],
                                  QStringLiteral("lbl%1").arg(QLatin1String(kNames[i])), QString());
        QFont bold = lblCaption[i]->font();
        // Only the overall caption is bold.
        bold.setBold(i == 0);
        lblCaption[i]->setFont(bold);
        imgScore[i] = new ScoreBar(m_services.skin, pnlScore[i]);
        imgScore[i]->setObjectName(QStringLiteral("img%1").arg(QLatin1String(kNames[i])));
        imgScore[i]->setMinimumHeight(18);
        imgScore[i]->setShowNumber(true);
        layout->addWidget(lblCaption[i]);
        // Stretch 1 lets the bar take the height the caption leaves.
        layout->addWidget(imgScore[i], 1);
    }
    applyColours();
    clearScores();
}

void ScoreSummary::applyColours() {
    QPalette p = palette();
    p.setColor(QPalette::Window, m_services.colour(SkinColour::Background));
    setPalette(p);
    QPalette inner = pnlBorderInner->palette();
    inner.setColor(QPalette::Window, m_services.colour(SkinColour::Control));
    pnlBorderInner->setPalette(inner);
    lblCaption[0]->setText(m_services.text("OVERALL", "Overall"));
    lblCaption[1]->setText(m_services.text("PRON", "Pronunciation"));
    lblCaption[2]->setText(m_services.text("PITCH", "Pitch"));
    lblCaption[3]->setText(m_services.text("TIMING", "Timing"));
    lblCaption[4]->setText(m_services.text("LOUDNESS", "Loudness"));
}

// The parameters come in a different order from the panels, so they are put into panel order
// before use.
void ScoreSummary::showScores(int overall, int pronunciation, int loudness, int timing, int pitch) {
    const int scores[5] = {overall, pronunciation, pitch, timing, loudness};
    for (int i = 0; i < 5; ++i) {
        imgScore[i]->setScore(scores[i]);
        imgScore[i]->setToolTip(scoreImageHint(scores[i]));
    }
}

bool ScoreSummary::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlBorderInner && event->type() == QEvent::Resize) pnlBorderInnerResize();
    // The base result is returned, so the resize still reaches the panel.
    return QFrame::eventFilter(watched, event);
}

void ScoreSummary::pnlBorderInnerResize() {
    // The overall score gets a little more room; pitch and timing give it up.
    const int w = pnlBorderInner->width();
    const int h = pnlBorderInner->height();
    // For example, with w = 500 the widths are 120, 100, 95 and 95, so x reaches 410.
    const int widths[4] = {w / 5 + 20, w / 5, w / 5 - 5, w / 5 - 5};
    int x = 0;
    for (int i = 0; i < 4; ++i) {
        pnlScore[i]->setGeometry(x, 0, widths[i], h);
        x += widths[i];
    }
    // The last panel takes what is left, 90 in that example. std::max keeps its width at zero when
    // the first four already pass w.
    pnlScore[4]->setGeometry(x, 0, std::max(0, w - x), h);
}

}  // namespace varnolt
