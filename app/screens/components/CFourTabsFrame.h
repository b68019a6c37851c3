// The tab strips drawn from skin pictures: TfmeFourTabs (four or three tabs) and TfmeThreeTabs.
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

class QLabel;

class TfmeFourTabs : public QFrame {
    Q_OBJECT
  public:
    explicit TfmeFourTabs(QWidget* parent = nullptr);

    // Four captions in order; the strip has four tabs when t4 is not empty, else three (lbl4
    // hidden).
    void SetCaptions(const QString& t1, const QString& t2, const QString& t3, const QString& t4);
    // Remembers n and shows its picture; no event.
    void ShowTab(int n);
    // ShowTab, then OnTabClick.
    void SelectTab(int n);

    int CurrentTab() const { return currentTab; }
    int TabCount() const { return tabCount; }
    // The skin key of the picture shown now ("HTAB4_2").
    QString PictureKey() const;

    // Argument: the tab number (1-based).
    std::function<void(int)> OnTabClick;

    std::array<QLabel*, 4> lbl{};

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    TfmeFourTabs(int fixedTabs, QWidget* parent);
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void lblClick(int tag);

  private:
    void layoutLabels();
    void styleLabels();

    int fixedTabs = 0;  // 3 for TfmeThreeTabs: always the "HTAB3_" pictures
    int tabCount = 4;
    int currentTab = 1;
};

// Three labels and always the "HTAB3_" pictures; tab 1 is selected at creation.
class TfmeThreeTabs : public TfmeFourTabs {
    Q_OBJECT
  public:
    explicit TfmeThreeTabs(QWidget* parent = nullptr);
    void SetCaptions(const QString& t1, const QString& t2, const QString& t3);
};
