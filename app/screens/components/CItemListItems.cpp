/*
 * Defines the rows the item list holds. A shared base keeps a normal, hovered or selected state,
 * repaints its background to match, and turns mouse presses and moves on itself or its children
 * into select and hover calls. The concrete rows are a caption header, an item with two score
 * bars, a large item with a picture, a line item with one bar, a phoneme picture with a bar, and a
 * role-play line. The base reports through onSelect and onHover callbacks that the owning list
 * connects, and wireChildren must run after a row's children exist. The helper functions fall back
 * to default fonts, black text and the given English text when dtmUtilities is null.
 */
#include "screens/components/CItemListItems.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "screens/components/ImageHover.h"
#include "screens/components/ScoreImages.h"
#include "screens/components/SkinPictures.h"
#include "shell/DUtilitiesDatamodule.h"

#include <algorithm>

namespace {

// Column widths shared with the list's caption row of the home and assessment screens: the
// average-score bar sits under "SCORE" (145) and the completed bar under "COMPLETED" (119).
constexpr int kScoreColumn = 145;
constexpr int kCompletedColumn = 119;
// The common left inset of the caption, item, line and phoneme rows, so their first column of text
// starts at the same x.
constexpr int kLeftMargin = 11;

QFont itemFont() {
    return dtmUtilities ? dtmUtilities->itemFont.toFont() : QFont();
}
QFont titleFont() {
    return dtmUtilities ? dtmUtilities->titleFont.toFont() : QFont();
}
QColor itemColour() {
    return dtmUtilities ? dtmUtilities->itemFont.toColor() : QColor(Qt::black);
}
// Passes the key and its English text to dtmUtilities. Without dtmUtilities the English text is
// returned as it is.
QString text(const char* key, const char* english) {
    return dtmUtilities ? dtmUtilities->text(QString::fromLatin1(key), QString::fromUtf8(english))
                        : QString::fromUtf8(english);
}

QLabel* makeLabel(QWidget* parent, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    // The colour is set through the WindowText palette role, which QLabel uses for its text.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A bar centred in a fixed-width cell, so rows line up under the caption row's columns.
QWidget* barCell(QWidget* parent, TScoreBar* bar, int width) {
    auto* cell = new QWidget(parent);
    cell->setFixedWidth(width);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return cell;
}

}  // namespace

// ---- TfmeItemListItem -------------------------------------------------------------------------

TfmeItemListItem::TfmeItemListItem(QWidget* parent) : QFrame(parent) {
    // Mouse tracking makes MouseMove arrive without a button held, which is what drives hover().
    setMouseTracking(true);
    setAutoFillBackground(false);
}

// Any value other than StateSelected or StateHovered is painted as normal.
void TfmeItemListItem::setState(int newState) {
    m_state = newState;
    switch (m_state) {
        case StateSelected:
            paintBackground(this, skinColour(TSkinColour::Highlight));
            break;
        case StateHovered:
            paintBackground(this, skinColour(TSkinColour::Hover));
            break;
        default:
            // A default QColor is invalid, so only rows that set m_normalColour, such as the
            // caption row, keep a colour of their own in the normal state.
            if (m_normalColour.isValid())
                paintBackground(this, m_normalColour);
            else
                setAutoFillBackground(false);  // the parent's colour shows through
            break;
    }
    update();
}

void TfmeItemListItem::select() {
    // Non-selectable rows neither change state nor fire the callback.
    if (!selectable) return;
    // The state is set before the callback fires, so the list's selectedRow() already finds this
    // row during the handler. Pressing an already selected row fires onSelect again.
    setState(StateSelected);
    if (onSelect) onSelect(this);
}

void TfmeItemListItem::unSelect() {
    setState(StateNormal);
}

void TfmeItemListItem::hover() {
    // A selected row keeps its selection colour under the mouse, and rows with hover turned off
    // never change state here.
    if (!hoverEnabled || m_state == StateSelected) return;
    // The repaint is skipped while the row is already hovered, but onHover still fires on every
    // move, so the list keeps clearing the other rows.
    if (m_state != StateHovered) setState(StateHovered);
    if (onHover) onHover(this);
}

void TfmeItemListItem::leaveHover() {
    if (m_state == StateHovered) setState(StateNormal);
}

void TfmeItemListItem::wireChildren() {
    // findChildren searches recursively, so bars nested inside a bar cell are included. Removing
    // before installing means repeated calls leave one filter per child.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->removeEventFilter(this);
        child->installEventFilter(this);
        child->setMouseTracking(true);
    }
}

// The row installs this filter only on its children. A left press on any child selects the row,
// and entering or moving over a child hovers it.
bool TfmeItemListItem::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) select();
            break;
        case QEvent::Enter:
        case QEvent::MouseMove:
            hover();
            break;
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}

// childAt returns null when the press lands on the row's own background rather than on a child.
void TfmeItemListItem::mousePressEvent(QMouseEvent* event) {
    // A press on a child was handled by the filter already; a child that ignores it passes it on
    // here, and selecting again would report the one click twice.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint())) select();
    QFrame::mousePressEvent(event);
}

void TfmeItemListItem::enterEvent(QEnterEvent* event) {
    hover();
    QFrame::enterEvent(event);
}

void TfmeItemListItem::leaveEvent(QEvent* event) {
    // Leaving the row for one of its own children is not leaving it.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) leaveHover();
    QFrame::leaveEvent(event);
}

// ---- TfmeItemCaption --------------------------------------------------------------------------

TfmeItemCaption::TfmeItemCaption(QWidget* parent) : TfmeItemListItem(parent) {
    // Caption rows cannot be selected or hovered. The list's keyboard moves skip them, and addRow
    // connects no hover callback for them.
    selectable = false;
    hoverEnabled = false;
    // Setting m_normalColour keeps this colour when setState returns the row to normal.
    m_normalColour = skinColour(TSkinColour::ControlContrast);
    paintBackground(this, m_normalColour);
    lblCaption = makeLabel(this, titleFont(),
                           dtmUtilities ? dtmUtilities->titleFont.toColor() : QColor(Qt::black));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeftMargin, 3, 6, 3);
    layout->addWidget(lblCaption, 1);
}

void TfmeItemCaption::setCaption(const QString& value) {
    lblCaption->setText(value);
}
QString TfmeItemCaption::caption() const {
    return lblCaption->text();
}

// ---- TfmeItem ---------------------------------------------------------------------------------

TfmeItem::TfmeItem(QWidget* parent) : TfmeItemListItem(parent) {
    lblCaption = makeLabel(this, itemFont(), itemColour());
    imgCompleted = new TScoreBar(this);
    imgAverage = new TScoreBar(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeftMargin, 4, 0, 4);
    layout->setSpacing(0);
    layout->addWidget(lblCaption, 1);
    // The average bar comes first and the completed bar second, matching the caption columns
    // described above.
    layout->addWidget(barCell(this, imgAverage, kScoreColumn));
    layout->addWidget(barCell(this, imgCompleted, kCompletedColumn));
    // Keeps plain item rows at least 30 pixels tall.
    setMinimumHeight(30);
}

void TfmeItem::setCaption(const QString& value) {
    lblCaption->setText(value);
}

void TfmeItem::setProgress(int completed, int average) {
    imgCompleted->setScore(completed);
    imgAverage->setScore(average);
}

// ---- TfmeLargeItem ----------------------------------------------------------------------------

TfmeLargeItem::TfmeLargeItem(QWidget* parent) : TfmeItemListItem(parent) {
    imgPicture = new TImageHover(this);
    imgPicture->setFixedSize(68, 68);
    imgPicture->setFocusPolicy(Qt::NoFocus);  // the list, not the picture, takes the keys
    imgPicture->setCursor(Qt::ArrowCursor);
    lblCaption = makeLabel(this, titleFont(), itemColour());
    lblCompleted = makeLabel(this, itemFont(), itemColour());
    lblCompleted->setText(text("PERC_COMP", "Completed"));
    lblAverage = makeLabel(this, itemFont(), itemColour());
    lblAverage->setText(text("AVG_SCORE", "Average Score"));
    imgCompleted = new TScoreBar(this);
    imgAverage = new TScoreBar(this);

    auto* bars = new QGridLayout;
    bars->setHorizontalSpacing(10);
    bars->setVerticalSpacing(2);
    bars->addWidget(lblCompleted, 0, 0);
    bars->addWidget(imgCompleted, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    bars->addWidget(lblAverage, 1, 0);
    bars->addWidget(imgAverage, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // The empty third column takes all the spare width, so the labels and bars stay packed on the
    // left.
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

void TfmeLargeItem::setCaption(const QString& value) {
    lblCaption->setText(value);
}

void TfmeLargeItem::setPicture(const QString& fileName, const QString& hint) {
    imgPicture->setImages(fileName, QString());
    // The hint appears as the picture's tooltip.
    imgPicture->setToolTip(hint);
}

void TfmeLargeItem::setProgress(int completed, int average) {
    imgCompleted->setScore(completed);
    imgAverage->setScore(average);
}

// ---- TfmeLineItem -----------------------------------------------------------------------------

TfmeLineItem::TfmeLineItem(QWidget* parent) : TfmeItemListItem(parent) {
    lblCaption = makeLabel(this, itemFont(), itemColour());
    imgScore = new TScoreBar(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeftMargin, 4, 6, 4);
    layout->setSpacing(8);
    layout->addWidget(lblCaption, 1);
    layout->addWidget(imgScore, 0, Qt::AlignVCenter);
    setMinimumHeight(28);
}

void TfmeLineItem::setCaption(const QString& value) {
    lblCaption->setText(value);
}
void TfmeLineItem::setScore(int score) {
    imgScore->setScore(score);
}

// ---- TfmePhonemeItem --------------------------------------------------------------------------

TfmePhonemeItem::TfmePhonemeItem(QWidget* parent) : TfmeItemListItem(parent) {
    imgPhoneme = new TImageHover(this);
    imgPhoneme->setFixedSize(40, 36);
    imgPhoneme->setFocusPolicy(Qt::NoFocus);
    imgPhoneme->setCursor(Qt::ArrowCursor);
    imgScore = new TScoreBar(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeftMargin, 2, 6, 2);
    layout->setSpacing(8);
    layout->addWidget(imgPhoneme);
    layout->addStretch(1);
    layout->addWidget(imgScore, 0, Qt::AlignVCenter);
}

void TfmePhonemeItem::setPicture(const QString& fileName) {
    imgPhoneme->setImages(fileName, QString());
}
void TfmePhonemeItem::setScore(int score) {
    imgScore->setScore(score);
    // The phoneme picture's tooltip follows the score through scoreImageHint.
    imgPhoneme->setToolTip(scoreImageHint(score));
}

// ---- TfmeRolePlayItem -------------------------------------------------------------------------

TfmeRolePlayItem::TfmeRolePlayItem(QWidget* parent) : TfmeItemListItem(parent) {
    // Role-play rows never take the hover colour, and the list connects no hover callback for
    // them.
    hoverEnabled = false;
    imgSpeaker = new TImageHover(this);
    imgSpeaker->setFixedSize(36, 36);
    imgSpeaker->setFocusPolicy(Qt::NoFocus);
    imgSpeaker->setCursor(Qt::ArrowCursor);
    QFont bold = itemFont();
    bold.setBold(true);
    lblSpeaker = makeLabel(this, bold, itemColour());
    lblText = makeLabel(this, itemFont(), itemColour());
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgScore = new TScoreBar(this);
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
    // New rows show a score of 0 until the caller sets one.
    setScore(0);
}

void TfmeRolePlayItem::setLine(const QString& speaker, bool isTeacher, const QString& line) {
    m_teacher = isTeacher;
    // The skin key chooses the teacher picture or the learner picture.
    imgSpeaker->setSkinImages(isTeacher ? QStringLiteral("THEMES_RP_TEACHER_SMALL")
                                        : QStringLiteral("THEMES_RP_YOU_SMALL"),
                              QString());
    imgSpeaker->setToolTip(speaker);
    lblSpeaker->setText(speaker + QStringLiteral(": "));
    lblText->setText(line);
    // Teacher lines hide the score bar. setScore still updates the hidden bar.
    imgScore->setVisible(!isTeacher);
}

void TfmeRolePlayItem::setScore(int score) {
    imgScore->setScore(score);
}
