/*
 * A tab strip drawn from a skin picture, with up to four clickable labels laid out evenly over it.
 * The selected tab number (1-based) picks the picture key, bolds its label and places the focus
 * rectangle. Label clicks go through the event filter and keys through keyPressEvent; both end in
 * SelectTab, which stores the tab, restyles, repaints and calls OnTabClick. A fixed count of 3
 * hides the fourth label and keeps the three-tab pictures; otherwise an empty fourth caption
 * switches the strip between four and three tabs.
 */
#include "screens/components/CFourTabsFrame.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "screens/components/SkinPictures.h"
#include "shell/DUtilitiesDatamodule.h"

namespace {
// Height used when the skin has no picture for the current key; the width is then 120 per tab.
constexpr int kDefaultHeight = 36;
}

// A fixed count of 0 lets the captions decide between three and four tabs.
TfmeFourTabs::TfmeFourTabs(QWidget* parent) : TfmeFourTabs(0, parent) {}

TfmeFourTabs::TfmeFourTabs(int fixed, QWidget* parent) : QFrame(parent), fixedTabs(fixed) {
    PaintBackground(this, SkinColour(TSkinColour::Control));
    setFocusPolicy(Qt::StrongFocus);
    // All four labels are always created; only the first tabCount are laid out and reachable by
    // click or key.
    tabCount = fixedTabs ? fixedTabs : 4;
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("lbl%1").arg(i + 1));
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
        // eventFilter reads this tag to know which tab was clicked.
        label->setProperty("tag", i + 1);
        label->installEventFilter(this);
        lbl[i] = label;
    }
    if (fixedTabs) lbl[3]->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    styleLabels();
}

void TfmeFourTabs::SetCaptions(const QString& t1, const QString& t2, const QString& t3,
                               const QString& t4) {
    lbl[0]->setText(t1);
    lbl[1]->setText(t2);
    lbl[2]->setText(t3);
    lbl[3]->setText(t4);
    if (!fixedTabs) {
        // Only a strip whose count is not fixed changes its count with the captions.
        tabCount = t4.isEmpty() ? 3 : 4;
        lbl[3]->setVisible(tabCount == 4);
    }
    // Keeps the selection within the count, e.g. tab 4 selected and an empty t4 leaves tab 3
    // selected.
    if (currentTab > tabCount) currentTab = tabCount;
    layoutLabels();
    styleLabels();
    update();
}

void TfmeFourTabs::ShowTab(int n) {
    currentTab = n;
    styleLabels();
    update();
}

void TfmeFourTabs::SelectTab(int n) {
    ShowTab(n);
    if (OnTabClick) OnTabClick(n);
}

QString TfmeFourTabs::PictureKey() const {
    const bool four = !fixedTabs && tabCount == 4;
    return (four ? QStringLiteral("HTAB4_") : QStringLiteral("HTAB3_")) +
           QString::number(currentTab);
}

QSize TfmeFourTabs::sizeHint() const {
    const QSize picture = PictureSize(SkinPictureFile(PictureKey()));
    if (picture.isEmpty()) return QSize(120 * tabCount, kDefaultHeight);
    return picture;
}

QSize TfmeFourTabs::minimumSizeHint() const {
    int widest = 0;
    for (int i = 0; i < tabCount; ++i) widest = std::max(widest, lbl[i]->sizeHint().width());
    // Each tab gets the widest label plus 16 px, e.g. a widest label of 60 px on three tabs gives
    // 228 px.
    return QSize((widest + 16) * tabCount, sizeHint().height());
}

void TfmeFourTabs::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The strip is vector art: rendered at the strip's own width so that tabs and labels line up.
    const QPixmap strip = LoadPicture(SkinPictureFile(PictureKey()), devicePixelRatioF(), size());
    if (!strip.isNull()) painter.drawPixmap(0, 0, strip);
    // The focus rectangle is drawn only when the current tab is a valid one.
    if (hasFocus() && currentTab >= 1 && currentTab <= tabCount) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = lbl[currentTab - 1]->geometry().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TfmeFourTabs::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutLabels();
}

void TfmeFourTabs::layoutLabels() {
    const int w = width();
    for (int i = 0; i < tabCount; ++i) {
        // Edges computed as w·i/count keep the widths within 1 px of each other and summing to w,
        // e.g. w = 100 on three tabs gives 33, 33 and 34.
        const int left = w * i / tabCount;
        const int right = w * (i + 1) / tabCount;
        lbl[i]->setGeometry(left, 0, right - left, height());
    }
}

void TfmeFourTabs::styleLabels() {
    // Without the utilities module, the widget's own font and black are used.
    const QFont base = dtmUtilities ? dtmUtilities->ItemFont.ToFont() : font();
    const QColor colour = dtmUtilities ? dtmUtilities->ItemFont.ToColor() : QColor(Qt::black);
    // Styles all four labels, hidden ones included, so a label shown later is already styled.
    for (int i = 0; i < 4; ++i) {
        QFont f = base;
        f.setBold(i + 1 == currentTab);
        lbl[i]->setFont(f);
        QPalette palette = lbl[i]->palette();
        palette.setColor(QPalette::WindowText, colour);
        lbl[i]->setPalette(palette);
    }
}

bool TfmeFourTabs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const int tag = watched->property("tag").toInt();
        if (tag >= 1 && tag <= tabCount) lblClick(tag);
        // Every left release on a watched label is consumed, even when its tag is out of range.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TfmeFourTabs::lblClick(int tag) {
    SelectTab(tag);
}

void TfmeFourTabs::keyPressEvent(QKeyEvent* event) {
    int next = currentTab;
    switch (event->key()) {
        case Qt::Key_Left:
            next = currentTab - 1;
            break;
        case Qt::Key_Right:
            next = currentTab + 1;
            break;
        case Qt::Key_Home:
            next = 1;
            break;
        case Qt::Key_End:
            next = tabCount;
            break;
        default:
            QFrame::keyPressEvent(event);
            return;
    }
    event->accept();
    // There is no wrapping: Left on tab 1 or Right on the last tab does nothing, and the current
    // tab is never selected again.
    if (next >= 1 && next <= tabCount && next != currentTab) SelectTab(next);
}

TfmeThreeTabs::TfmeThreeTabs(QWidget* parent) : TfmeFourTabs(3, parent) {
    // OnTabClick is still empty here, so this selection only shows tab 1.
    SelectTab(1);
}

void TfmeThreeTabs::SetCaptions(const QString& t1, const QString& t2, const QString& t3) {
    TfmeFourTabs::SetCaptions(t1, t2, t3, QString());
}
