/*
 * Defines the row widgets that ItemList stacks, and their shared hover and selection state.
 * ItemListEntry holds a state that setState turns into a background colour. Mouse presses and
 * moves, on the row itself or, through its event filter, on the children that wireChildren hooked
 * up, call select() or hover(). These update the state and then call the onSelect or onHover
 * callback that the list installed. Each subclass builds its labels, picture buttons and score
 * bars in its constructor and exposes setters that fill them in. Caption rows and role-play rows
 * switch off selection or hover in their constructors.
 */
#include "widgets/ItemListEntry.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "widgets/PictureButton.h"
#include "widgets/ScoreBar.h"
#include "widgets/SkinPictures.h"
#include "widgets/SkinStyle.h"

#include <algorithm>

namespace varnolt {

namespace {

// Column widths shared with the list's caption row of the home and assessment screens: the
// average-score bar sits under "SCORE" (145) and the completed bar under "COMPLETED" (119).
constexpr int kScoreColumn = 145;
constexpr int kCompletedColumn = 119;
// The left inset shared by caption, item, line and phoneme rows. Large rows and role-play rows use
// 8 instead.
constexpr int kLeftMargin = 11;

QLabel* makeLabel(QWidget* parent, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    QPalette palette = label->palette();
    // The text colour is set through the palette's WindowText role, which is the role a QLabel
    // draws its text with.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A bar centred in a fixed-width cell, so rows line up under the caption row's columns.
QWidget* barCell(QWidget* parent, ScoreBar* bar, int width) {
    auto* cell = new QWidget(parent);
    cell->setFixedWidth(width);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return cell;
}

}  // namespace

// ---- ItemListEntry -------------------------------------------------------------------------

ItemListEntry::ItemListEntry(const WidgetStyle& style, QWidget* parent)
    : QFrame(parent), m_style(style) {
    // Mouse tracking makes moves without a pressed button arrive as MouseMove, which drives the
    // hover highlight.
    setMouseTracking(true);
    setAutoFillBackground(false);
}

// Selected and hovered states take skin colours. Any other value counts as normal.
void ItemListEntry::setState(int newState) {
    m_state = newState;
    switch (m_state) {
        case StateSelected:
            paintBackground(this, m_style.colour(SkinColour::Highlight));
            break;
        case StateHovered:
            paintBackground(this, m_style.colour(SkinColour::Hover));
            break;
        default:
            // Only rows that set m_normalColour, such as CaptionEntry, get their own colour back.
            // The others turn background fill off.
            if (m_normalColour.isValid())
                paintBackground(this, m_normalColour);
            else
                setAutoFillBackground(false);  // the parent's colour shows through
            break;
    }
    update();
}

void ItemListEntry::select() {
    // Non-selectable rows ignore clicks and keys entirely and never call onSelect.
    if (!selectable) return;
    setState(StateSelected);
    // The state is set before the callback runs, so the list sees this row as selected when it
    // un-selects the others. Selecting an already selected row fires the callback again.
    if (onSelect) onSelect(this);
}

void ItemListEntry::unSelect() {
    setState(StateNormal);
}

void ItemListEntry::hover() {
    // A selected row keeps its highlight instead of switching to the hover colour.
    if (!hoverEnabled || m_state == StateSelected) return;
    if (m_state != StateHovered) setState(StateHovered);
    // The callback fires on every move, not only on the first one, so the list keeps clearing
    // hover from other rows.
    if (onHover) onHover(this);
}

void ItemListEntry::leaveHover() {
    // A selected row is left alone, so leaving it does not drop the selection colour.
    if (m_state == StateHovered) setState(StateNormal);
}

void ItemListEntry::wireChildren() {
    // findChildren is recursive, so nested children are hooked up too. Removing the filter before
    // installing it keeps one filter per child when this is called again. Children created after
    // this call are not hooked up.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->removeEventFilter(this);
        child->installEventFilter(this);
        child->setMouseTracking(true);
    }
}

bool ItemListEntry::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A left press on any wired child selects the whole row.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) select();
            break;
        case QEvent::Enter:
        case QEvent::MouseMove:
            hover();
            break;
        default:
            break;
    }
    // Returning the base result lets the child still get the event, so buttons inside a row keep
    // working.
    return QFrame::eventFilter(watched, event);
}

void ItemListEntry::mousePressEvent(QMouseEvent* event) {
    // A press on a child was handled by the filter already; a child that ignores it passes it on
    // here, and selecting again would report the one click twice.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint())) select();
    QFrame::mousePressEvent(event);
}

void ItemListEntry::enterEvent(QEnterEvent* event) {
    hover();
    QFrame::enterEvent(event);
}

void ItemListEntry::leaveEvent(QEvent* event) {
    // Leaving the row for one of its own children is not leaving it.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) leaveHover();
    QFrame::leaveEvent(event);
}

// ---- CaptionEntry --------------------------------------------------------------------------

CaptionEntry::CaptionEntry(const WidgetStyle& style, QWidget* parent)
    : ItemListEntry(style, parent) {
    // Caption rows act as headings: they cannot be selected or hovered, and their contrast colour
    // also serves as the normal colour that setState restores.
    selectable = false;
    hoverEnabled = false;
    m_normalColour = m_style.colour(SkinColour::ControlContrast);
    paintBackground(this, m_normalColour);
    lblCaption = makeLabel(this, m_style.titleFont(), m_style.titleColour());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeftMargin, 3, 6, 3);
    layout->addWidget(lblCaption, 1);
}

void CaptionEntry::setCaption(const QString& value) {
    lblCaption->setText(value);
}
QString CaptionEntry::caption() const {
    return lblCaption->text();
}

// ---- ItemEntry ---------------------------------------------------------------------------------

ItemEntry::ItemEntry(const WidgetStyle& style, QWidget* parent) : ItemListEntry(style, parent) {
    lblCaption = makeLabel(this, m_style.itemFont(), m_style.itemColour());
    imgCompleted = new ScoreBar(m_style.skin, this);
    imgAverage = new ScoreBar(m_style.skin, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeftMargin, 4, 0, 4);
    layout->setSpacing(0);
    layout->addWidget(lblCaption, 1);
    // The average bar comes before the completed bar, and the right margin is 0, so the two cells
    // line up under caption columns 145 and 119 pixels wide.
    layout->addWidget(barCell(this, imgAverage, kScoreColumn));
    layout->addWidget(barCell(this, imgCompleted, kCompletedColumn));
    setMinimumHeight(30);
}

void ItemEntry::setCaption(const QString& value) {
    lblCaption->setText(value);
}

void ItemEntry::setProgress(int completed, int average) {
    imgCompleted->setScore(completed);
    imgAverage->setScore(average);
}

// ---- LargeItemEntry ----------------------------------------------------------------------------

LargeItemEntry::LargeItemEntry(const WidgetStyle& style, QWidget* parent)
    : ItemListEntry(style, parent) {
    // The picture is fixed at 68 by 68, and the text column takes the rest of the width.
    imgPicture = new PictureButton(this);
    imgPicture->setFixedSize(68, 68);
    imgPicture->setFocusPolicy(Qt::NoFocus);  // the list, not the picture, takes the keys
    imgPicture->setCursor(Qt::ArrowCursor);
    lblCaption = makeLabel(this, m_style.titleFont(), m_style.itemColour());
    lblCompleted = makeLabel(this, m_style.itemFont(), m_style.itemColour());
    lblCompleted->setText(m_style.text("PERC_COMP", "Completed"));
    lblAverage = makeLabel(this, m_style.itemFont(), m_style.itemColour());
    lblAverage->setText(m_style.text("AVG_SCORE", "Average Score"));
    imgCompleted = new ScoreBar(m_style.skin, this);
    imgAverage = new ScoreBar(m_style.skin, this);

    auto* bars = new QGridLayout;
    bars->setHorizontalSpacing(10);
    bars->setVerticalSpacing(2);
    bars->addWidget(lblCompleted, 0, 0);
    bars->addWidget(imgCompleted, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    bars->addWidget(lblAverage, 1, 0);
    bars->addWidget(imgAverage, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // The empty stretching column 2 keeps the labels and bars packed to the left.
    bars->setColumnStretch(2, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(lblCaption);
    right->addLayout(bars);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(10);
    layout->addWidget(imgPicture);
    layout->addLayout(right, 1);
}

void LargeItemEntry::setCaption(const QString& value) {
    lblCaption->setText(value);
}

void LargeItemEntry::setPicture(const QString& fileName, const QString& hint) {
    // Only the first image file is given; the second argument is left empty.
    imgPicture->setImages(fileName, QString());
    imgPicture->setToolTip(hint);
}

void LargeItemEntry::setProgress(int completed, int average) {
    imgCompleted->setScore(completed);
    imgAverage->setScore(average);
}

// ---- LineEntry -----------------------------------------------------------------------------

LineEntry::LineEntry(const WidgetStyle& style, QWidget* parent) : ItemListEntry(style, parent) {
    lblCaption = makeLabel(this, m_style.itemFont(), m_style.itemColour());
    imgScore = new ScoreBar(m_style.skin, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeftMargin, 4, 6, 4);
    layout->setSpacing(8);
    layout->addWidget(lblCaption, 1);
    layout->addWidget(imgScore, 0, Qt::AlignVCenter);
    setMinimumHeight(28);
}

void LineEntry::setCaption(const QString& value) {
    lblCaption->setText(value);
}
void LineEntry::setScore(int score) {
    imgScore->setScore(score);
}

// ---- PhonemeEntry --------------------------------------------------------------------------

PhonemeEntry::PhonemeEntry(const WidgetStyle& style, QWidget* parent)
    : ItemListEntry(style, parent) {
    imgPhoneme = new PictureButton(this);
    imgPhoneme->setFixedSize(40, 36);
    imgPhoneme->setFocusPolicy(Qt::NoFocus);
    imgPhoneme->setCursor(Qt::ArrowCursor);
    imgScore = new ScoreBar(m_style.skin, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeftMargin, 2, 6, 2);
    layout->setSpacing(8);
    layout->addWidget(imgPhoneme);
    layout->addStretch(1);
    layout->addWidget(imgScore, 0, Qt::AlignVCenter);
}

void PhonemeEntry::setPicture(const QString& fileName) {
    imgPhoneme->setImages(fileName, QString());
}
void PhonemeEntry::setScore(int score) {
    imgScore->setScore(score);
    // The tooltip is refreshed on every score change, so it always matches the score shown.
    imgPhoneme->setToolTip(scoreImageHint(score));
}

// ---- RolePlayEntry -------------------------------------------------------------------------

RolePlayEntry::RolePlayEntry(const WidgetStyle& style, QWidget* parent)
    : ItemListEntry(style, parent) {
    // Role-play rows can still be selected; only the hover highlight is switched off.
    hoverEnabled = false;
    imgSpeaker = new PictureButton(this);
    imgSpeaker->setFixedSize(36, 36);
    imgSpeaker->setFocusPolicy(Qt::NoFocus);
    imgSpeaker->setCursor(Qt::ArrowCursor);
    QFont bold = m_style.itemFont();
    bold.setBold(true);
    lblSpeaker = makeLabel(this, bold, m_style.itemColour());
    lblText = makeLabel(this, m_style.itemFont(), m_style.itemColour());
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgScore = new ScoreBar(m_style.skin, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 6, 4);
    layout->setSpacing(6);
    layout->addWidget(imgSpeaker, 0, Qt::AlignTop);
    layout->addWidget(lblSpeaker, 0, Qt::AlignTop);
    layout->addWidget(lblText, 1, Qt::AlignTop);
    layout->addWidget(imgScore, 0, Qt::AlignVCenter);
    // Speaker and text share one first line beside the picture's middle.
    const int nudge = std::max(0, (36 - QFontMetrics(bold).height()) / 2);
    lblSpeaker->setContentsMargins(0, nudge, 0, 0);
    lblText->setContentsMargins(0, nudge, 0, 0);
    // The score starts at 0 until setRolePlayScore supplies a value.
    setScore(0);
}

void RolePlayEntry::setLine(const QString& speaker, bool isTeacher, const QString& line) {
    m_teacher = isTeacher;
    // The small teacher or learner image comes from the skin, chosen by isTeacher.
    imgSpeaker->setSkinImages(m_style.skin,
                              isTeacher ? QStringLiteral("THEMES_RP_TEACHER_SMALL")
                                        : QStringLiteral("THEMES_RP_YOU_SMALL"),
                              QString());
    imgSpeaker->setToolTip(speaker);
    lblSpeaker->setText(speaker + QStringLiteral(": "));
    lblText->setText(line);
    // Teacher lines hide the score bar; only the learner's lines show a score.
    imgScore->setVisible(!isTeacher);
}

void RolePlayEntry::setScore(int score) {
    imgScore->setScore(score);
}

}  // namespace varnolt
