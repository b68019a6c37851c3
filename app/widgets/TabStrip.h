// The tab strips drawn from skin pictures: TabStrip (four or three tabs) and ThreeTabStrip.
//
// The labels lbl1..lbl4 (tags 1..4) lie over the strip picture imgTabs on DEF_CONTROL_COLOR. The
// picture of tab n selected is "HTAB4_" + n on a four-tab strip and "HTAB3_" + n on a three-tab
// strip; it is rendered at the strip's width. Clicking a label selects its tab. The strip takes
// keyboard focus: Left and Right move the selected tab, Home and End go to the first and last.
#pragma once

#include <QFrame>
#include <QString>

#include <array>
#include <functional>

#include "widgets/WidgetStyle.h"

class QLabel;

namespace varnolt {

class TabStrip : public QFrame {
    Q_OBJECT
  public:
    explicit TabStrip(const WidgetStyle& style, QWidget* parent = nullptr);

    // Four captions in order; the strip has four tabs when t4 is not empty, else three (lbl4
    // hidden).
    void setCaptions(const QString& t1, const QString& t2, const QString& t3, const QString& t4);
    // Remembers n and shows its picture; no event.
    void showTab(int n);
    // ShowTab, then OnTabClick.
    void selectTab(int n);

    int currentTab() const { return m_currentTab; }
    int tabCount() const { return m_tabCount; }
    // The skin key of the picture shown now ("HTAB4_2").
    QString pictureKey() const;

    // Argument: the tab number (1-based).
    std::function<void(int)> onTabClick;

    std::array<QLabel*, 4> lbl{};

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    TabStrip(const WidgetStyle& style, int fixedTabs, QWidget* parent);
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void lblClick(int tag);

  private:
    void layoutLabels();
    void styleLabels();

    WidgetStyle m_style;
    int m_fixedTabs = 0;  // 3 for ThreeTabStrip: always the "HTAB3_" pictures
    int m_tabCount = 4;
    int m_currentTab = 1;
};

// Three labels and always the "HTAB3_" pictures; tab 1 is selected at creation.
class ThreeTabStrip : public TabStrip {
    Q_OBJECT
  public:
    explicit ThreeTabStrip(const WidgetStyle& style, QWidget* parent = nullptr);
    void setCaptions(const QString& t1, const QString& t2, const QString& t3);
};

}  // namespace varnolt
