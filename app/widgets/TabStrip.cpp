/*
 * Draws a row of three or four tab captions over one skin picture chosen by the current tab.
 * Clicks and arrow keys become selectTab calls that repaint and fire onTabClick. Four labels
 * always exist; the tab count decides how many are laid out and clickable. The count is fixed at
 * construction or taken from whether the fourth caption is empty. showTab changes only the look,
 * while selectTab also notifies. ThreeTabStrip fixes the count at three and starts on tab 1.
 */
#include "widgets/TabStrip.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "widgets/SkinPictures.h"
#include "widgets/SkinStyle.h"

namespace varnolt {

namespace {
constexpr int kDefaultHeight = 36;
}

TabStrip::TabStrip(const WidgetStyle& style, QWidget* parent) : TabStrip(style, 0, parent) {}

TabStrip::TabStrip(const WidgetStyle& style, int fixed, QWidget* parent)
    : QFrame(parent), m_style(style), m_fixedTabs(fixed) {
    paintBackground(this, m_style.colour(SkinColour::Control));
    setFocusPolicy(Qt::StrongFocus);
    // A strip without a fixed count starts with four tabs until setCaptions sees an empty fourth
    // caption.
    m_tabCount = m_fixedTabs ? m_fixedTabs : 4;
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("lbl%1").arg(i + 1));
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
        // The tag is the 1-based tab number that eventFilter reads back.
        label->setProperty("tag", i + 1);
        label->installEventFilter(this);
        lbl[i] = label;
    }
    if (m_fixedTabs) lbl[3]->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    styleLabels();
}

void TabStrip::setCaptions(const QString& t1, const QString& t2, const QString& t3,
                               const QString& t4) {
    lbl[0]->setText(t1);
    lbl[1]->setText(t2);
    lbl[2]->setText(t3);
    lbl[3]->setText(t4);
    if (!m_fixedTabs) {
        m_tabCount = t4.isEmpty() ? 3 : 4;
        lbl[3]->setVisible(m_tabCount == 4);
    }
    // Keeps the current tab in range when the fourth tab goes away.
    if (m_currentTab > m_tabCount) m_currentTab = m_tabCount;
    layoutLabels();
    styleLabels();
    update();
}

void TabStrip::showTab(int n) {
    m_currentTab = n;
    styleLabels();
    update();
}

void TabStrip::selectTab(int n) {
    showTab(n);
    if (onTabClick) onTabClick(n);
}

QString TabStrip::pictureKey() const {
    const bool four = !m_fixedTabs && m_tabCount == 4;
    // Fixed strips always use the HTAB3_ pictures. The key ends in the current tab number, for
    // example HTAB4_2.
    return (four ? QStringLiteral("HTAB4_") : QStringLiteral("HTAB3_")) +
           QString::number(m_currentTab);
}

QSize TabStrip::sizeHint() const {
    const QSize picture = pictureSize(m_style.pictureFile(pictureKey()));
    if (picture.isEmpty()) return QSize(120 * m_tabCount, kDefaultHeight);
    return picture;
}

QSize TabStrip::minimumSizeHint() const {
    int widest = 0;
    for (int i = 0; i < m_tabCount; ++i) widest = std::max(widest, lbl[i]->sizeHint().width());
    // Every tab gets the widest caption plus 16 pixels: captions of 60, 80 and 70 pixels need 3 x
    // 96 = 288.
    return QSize((widest + 16) * m_tabCount, sizeHint().height());
}

void TabStrip::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The strip is vector art: rendered at the strip's own width so that tabs and labels line up.
    const QPixmap strip =
        loadPicture(m_style.pictureFile(pictureKey()), devicePixelRatioF(), size());
    if (!strip.isNull()) painter.drawPixmap(0, 0, strip);
    if (hasFocus() && m_currentTab >= 1 && m_currentTab <= m_tabCount) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Inset by 4 pixels so the focus frame sits inside the current tab's label.
        option.rect = lbl[m_currentTab - 1]->geometry().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TabStrip::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutLabels();
}

void TabStrip::layoutLabels() {
    const int w = width();
    for (int i = 0; i < m_tabCount; ++i) {
        // Edges come from integer division of the full width, so tabs tile without gaps: 400
        // pixels in three tabs gives 0-133, 133-266 and 266-400.
        const int left = w * i / m_tabCount;
        const int right = w * (i + 1) / m_tabCount;
        lbl[i]->setGeometry(left, 0, right - left, height());
    }
}

void TabStrip::styleLabels() {
    const QFont base = m_style.itemFont();
    const QColor colour = m_style.itemColour();
    for (int i = 0; i < 4; ++i) {
        QFont f = base;
        f.setBold(i + 1 == m_currentTab);
        lbl[i]->setFont(f);
        QPalette palette = lbl[i]->palette();
        palette.setColor(QPalette::WindowText, colour);
        lbl[i]->setPalette(palette);
    }
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Left releases on any label are consumed, but only tabs within the count are selected, so
        // a hidden fourth label does nothing.
        const int tag = watched->property("tag").toInt();
        if (tag >= 1 && tag <= m_tabCount) lblClick(tag);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TabStrip::lblClick(int tag) {
    selectTab(tag);
}

void TabStrip::keyPressEvent(QKeyEvent* event) {
    int next = m_currentTab;
    switch (event->key()) {
        case Qt::Key_Left:
            next = m_currentTab - 1;
            break;
        case Qt::Key_Right:
            next = m_currentTab + 1;
            break;
        case Qt::Key_Home:
            next = 1;
            break;
        case Qt::Key_End:
            next = m_tabCount;
            break;
        default:
            QFrame::keyPressEvent(event);
            return;
    }
    // Arrow, Home and End are accepted even when they reach past the first or last tab, where
    // nothing changes.
    event->accept();
    if (next >= 1 && next <= m_tabCount && next != m_currentTab) selectTab(next);
}

ThreeTabStrip::ThreeTabStrip(const WidgetStyle& style, QWidget* parent)
    : TabStrip(style, 3, parent) {
    selectTab(1);
}

void ThreeTabStrip::setCaptions(const QString& t1, const QString& t2, const QString& t3) {
    TabStrip::setCaptions(t1, t2, t3, QString());
}

}  // namespace varnolt
