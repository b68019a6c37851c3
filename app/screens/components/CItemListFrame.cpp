/*
 * Builds a scrolling vertical list of row widgets. The outer frame holds pnlMiddle, which stacks
 * an optional caption bar above a scroll area; the scroll area's panel pnlAll lays rows out in a
 * vertical layout that ends in a stretch. Every typed add method goes through addRow, which
 * parents and places the row and connects its onSelect and onHover callbacks back to itemSelected
 * and hoverActivated. The list stores the selected row's id and tag and un-selects the other rows
 * when one reports a selection. Keyboard focus stays on the list: arrow keys, Home and End move
 * the selection among selectable rows, and gaining or losing focus recolours the border.
 */
#include "screens/components/CItemListFrame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "screens/components/RedrawLock.h"
#include "screens/components/SkinPictures.h"
#include "screens/components/UniqueNames.h"
#include "shell/DUtilitiesDatamodule.h"

#include <algorithm>
#include <climits>

TfmeItemList::TfmeItemList(QWidget* parent) : QFrame(parent) {
    // StrongFocus lets the list take key presses, and the scroll area is set to NoFocus below, so
    // Up, Down, Home and End reach keyPressEvent instead of scrolling the scroll area.
    setFocusPolicy(Qt::StrongFocus);

    pnlMiddle = new QFrame(this);
    pnlMiddle->setObjectName(QStringLiteral("pnlMiddle"));
    paintBackground(pnlMiddle, skinColour(TSkinColour::Border));

    pnlCaptions = new QFrame(pnlMiddle);
    pnlCaptions->setObjectName(QStringLiteral("pnlCaptions"));
    paintBackground(pnlCaptions, skinColour(TSkinColour::Control));
    pnlCaptions->hide();
    m_captionLayout = new QHBoxLayout(pnlCaptions);
    m_captionLayout->setContentsMargins(0, 2, 0, 2);
    m_captionLayout->setSpacing(0);
    // The stretch separates left captions from right ones, and m_leftCaptions counts the widgets
    // before it, so index m_leftCaptions is always the stretch's position.
    m_captionLayout->addStretch(1);

    sbox = new QScrollArea(pnlMiddle);
    sbox->setObjectName(QStringLiteral("sbox"));
    sbox->setFrameShape(QFrame::NoFrame);
    // A resizable widget lets pnlAll follow the viewport's width, so rows span the full width and
    // no horizontal scrolling is needed.
    sbox->setWidgetResizable(true);
    sbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbox->verticalScrollBar()->setSingleStep(20);
    sbox->setFocusPolicy(Qt::NoFocus);
    sbox->viewport()->setAutoFillBackground(false);

    // Created without a parent; setWidget below reparents it into the scroll area.
    pnlAll = new QWidget;
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    paintBackground(pnlAll, skinColour(TSkinColour::Border));
    m_rowLayout = new QVBoxLayout(pnlAll);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    // This stretch stays the last layout item. Rows and dividers are inserted at count() - 1, just
    // before it, so rows pack to the top and the stretch takes up any spare height.
    m_rowLayout->addStretch(1);
    sbox->setWidget(pnlAll);

    auto* middle = new QVBoxLayout(pnlMiddle);
    // One pixel of frame that turns to the highlight colour while the list has the keyboard.
    middle->setContentsMargins(1, 1, 1, 1);
    middle->setSpacing(0);
    middle->addWidget(pnlCaptions);
    middle->addWidget(sbox, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnlMiddle);

    // Without mouse tracking these panels would get MouseMove only while a button is held. With
    // tracking, moving over empty space between or below rows reaches eventFilter and clears the
    // hover highlight.
    for (QWidget* w : {static_cast<QWidget*>(pnlMiddle), sbox->viewport(), pnlAll}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

// ---- caption row ------------------------------------------------------------------------------

void TfmeItemList::showCaptions() {
    pnlCaptions->show();
}

QLabel* TfmeItemList::addCaption(const QString& text, int width, Qt::Alignment alignment) {
    auto* label = new QLabel(text, pnlCaptions);
    setUniqueName(label, QStringLiteral("lbl"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(width);
    // When dtmUtilities is null the label keeps the default font.
    if (dtmUtilities) {
        QFont font = dtmUtilities->itemFont.toFont();
        font.setBold(true);
        label->setFont(font);
    }
    if (alignment & Qt::AlignRight) {
        // Just after the stretch: before the right captions already there.
        m_captionLayout->insertWidget(m_leftCaptions + 1, label);
    } else {
        // Example: left captions A and B give [A, B, stretch] with m_leftCaptions 2. Adding right
        // R1 inserts at 3 and gives [A, B, stretch, R1]. Adding right R2 also inserts at 3 and
        // gives [A, B, stretch, R2, R1]. Adding left C inserts at 2, before the stretch, and the
        // counter becomes 3.
        m_captionLayout->insertWidget(m_leftCaptions, label);
        ++m_leftCaptions;
    }
    return label;
}

// ---- rows -------------------------------------------------------------------------------------

void TfmeItemList::clear() {
    TRedrawLock lock(this);
    pnlAll->hide();
    // The loop walks backwards so the indices not yet visited stay valid as widgets are removed.
    // The stretch has no widget and is skipped, so it survives for later inserts.
    for (int i = m_rowLayout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = m_rowLayout->itemAt(i);
        if (!item->widget()) continue;
        QWidget* widget = item->widget();
        m_rowLayout->removeWidget(widget);
        // Rows and dividers alike are deleted immediately. Any row pointer held elsewhere dangles
        // after this call.
        delete widget;
    }
    // A selection of freed rows means nothing any more.
    m_selectedId = -1;
    m_selectedTag = 0;
    pnlAll->show();
}

QWidget* TfmeItemList::addDivider() {
    auto* divider = new QFrame(pnlAll);
    setUniqueName(divider, QStringLiteral("pnlSpacer"));
    divider->setFixedHeight(2);
    paintBackground(divider, skinColour(TSkinColour::Divider));
    m_rowLayout->insertWidget(m_rowLayout->count() - 1, divider);
    divider->show();
    return divider;
}

void TfmeItemList::addRow(TfmeItemListItem* row, const QString& namePrefix) {
    // A null row is ignored.
    if (!row) return;
    // Once pnlAll is its parent, the row lives and dies with the list through Qt's parent-child
    // ownership.
    row->setParent(pnlAll);
    setUniqueName(row, namePrefix);
    m_rowLayout->insertWidget(m_rowLayout->count() - 1, row);
    // This must run after the row's child widgets exist. It installs the row's filter on them, so
    // presses and moves over labels and bars select and hover the row. Children added to the row
    // later are not covered.
    row->wireChildren();
    // The lambdas capture this. That is sound only while the rows are children of the list, which
    // the reparenting above ensures.
    row->onSelect = [this](TfmeItemListItem* r) { itemSelected(r); };
    // Rows that turn hoverEnabled off in their constructors, such as the caption and role-play
    // rows, get no hover callback.
    if (row->hoverEnabled) row->onHover = [this](TfmeItemListItem* r) { hoverActivated(r); };
    row->show();
}

template <class Row>
Row* TfmeItemList::addKind(const QString& prefix) {
    // The row is built with pnlAll as its parent. addRow sets the same parent again and does the
    // naming, placing and wiring.
    auto* row = new Row(pnlAll);
    addRow(row, prefix);
    return row;
}

TfmeItemCaption* TfmeItemList::addCaptionRow(const QString& text) {
    auto* row = addKind<TfmeItemCaption>(QStringLiteral("itemCaption"));
    row->setCaption(text);
    return row;
}

TfmeItem* TfmeItemList::addItem(qint32 id, const QString& caption, quint8 tag, int completed,
                                int average) {
    auto* row = addKind<TfmeItem>(QStringLiteral("fmeItem"));
    row->id = id;
    row->tag = tag;
    row->setCaption(caption);
    row->setProgress(completed, average);
    return row;
}

TfmeLargeItem* TfmeItemList::addLargeItem(qint32 id, const QString& caption, int completed,
                                          int average, const QString& hint,
                                          const QString& pictureFile) {
    auto* row = addKind<TfmeLargeItem>(QStringLiteral("fmeLargeItem"));
    row->id = id;
    row->setCaption(caption);
    row->setProgress(completed, average);
    row->setPicture(pictureFile, hint);
    return row;
}

TfmeLineItem* TfmeItemList::addLineItem(qint32 id, const QString& caption, quint8 tag, int score) {
    auto* row = addKind<TfmeLineItem>(QStringLiteral("fmeLineItem"));
    row->id = id;
    row->tag = tag;
    row->setCaption(caption);
    row->setScore(score);
    return row;
}

TfmePhonemeItem* TfmeItemList::addPhonemeItem(int phonemeValue, const QString& pictureFile,
                                              int score) {
    auto* row = addKind<TfmePhonemeItem>(QStringLiteral("fmePhonemeItem"));
    // The phoneme value is stored as the row id, so findRow and selectById can find phoneme rows
    // by it.
    row->id = phonemeValue;
    row->setPicture(pictureFile);
    row->setScore(score);
    return row;
}

TfmeRolePlayItem* TfmeItemList::addRolePlayItem(qint32 id, const QString& speaker, bool teacher,
                                                const QString& text) {
    auto* row = addKind<TfmeRolePlayItem>(QStringLiteral("fmeRolePlayItem"));
    row->id = id;
    row->setLine(speaker, teacher, text);
    return row;
}

// ---- updates by id ----------------------------------------------------------------------------

void TfmeItemList::setLargeItemProgress(qint32 id, int completed, int average) {
    // Every large row with a matching id is updated, not just the first one. Rows of other kinds
    // with the same id are skipped by the cast.
    for (TfmeItemListItem* row : rows())
        if (auto* large = qobject_cast<TfmeLargeItem*>(row); large && large->id == id)
            large->setProgress(completed, average);
}

void TfmeItemList::setRolePlayScore(qint32 id, int score) {
    for (TfmeItemListItem* row : rows())
        if (auto* line = qobject_cast<TfmeRolePlayItem*>(row); line && line->id == id)
            line->setScore(score);
}

// ---- selection --------------------------------------------------------------------------------

QList<TfmeItemListItem*> TfmeItemList::rows() const {
    // Rebuilt by scanning the layout on each call. qobject_cast returns null both for dividers,
    // which are plain frames, and for the stretch, which has no widget, so only real rows are
    // collected.
    QList<TfmeItemListItem*> rows;
    for (int i = 0; i < m_rowLayout->count(); ++i)
        if (auto* row = qobject_cast<TfmeItemListItem*>(m_rowLayout->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

TfmeItemListItem* TfmeItemList::findRow(qint32 id) const {
    for (TfmeItemListItem* row : rows())
        if (row->selectionId() == id) return row;
    return nullptr;
}

TfmeItemListItem* TfmeItemList::selectedRow() const {
    for (TfmeItemListItem* row : rows())
        if (row->state() == TfmeItemListItem::StateSelected) return row;
    return nullptr;
}

void TfmeItemList::selectById(qint32 id) {
    // An id with no row does nothing.
    if (TfmeItemListItem* row = findRow(id)) row->selectFirstPart();
}

qint32 TfmeItemList::firstSelectableId() const {
    for (TfmeItemListItem* row : rows())
        if (row->selectable) return row->selectionId();
    return -1;
}

void TfmeItemList::itemSelected(TfmeItemListItem* row) {
    if (!row) return;
    for (TfmeItemListItem* other : rows())
        if (other->objectName() != row->objectName()) other->unSelect();
    m_selectedId = row->selectionId();
    m_selectedTag = row->tag;
    // With zero margins, the scroll area moves only as far as needed to show the row. This keeps
    // keyboard moves in view.
    sbox->ensureWidgetVisible(row, 0, 0);
    // The callback fires after the id and tag are stored, so a handler that calls SelectedId sees
    // the new value.
    if (onItemSelected) onItemSelected(row);
}

void TfmeItemList::hoverActivated(TfmeItemListItem* row) {
    for (TfmeItemListItem* other : rows())
        if (other != row) other->leaveHover();
}

void TfmeItemList::clearHover() {
    for (TfmeItemListItem* row : rows()) row->leaveHover();
}

void TfmeItemList::clearSelection() {
    // Only changes state. onItemSelected is not fired.
    for (TfmeItemListItem* row : rows()) row->unSelect();
    m_selectedId = -1;
    m_selectedTag = 0;
}

// ---- mouse and keyboard -----------------------------------------------------------------------

bool TfmeItemList::eventFilter(QObject* watched, QEvent* event) {
    // The mouse over the list's own panels (not over a row) takes the highlight off every row.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) clearHover();
    // The filter never consumes events; it only reacts to them.
    return QFrame::eventFilter(watched, event);
}

void TfmeItemList::moveSelection(int step) {
    QList<TfmeItemListItem*> selectable;
    for (TfmeItemListItem* row : rows())
        if (row->selectable) selectable.append(row);
    if (selectable.isEmpty()) return;
    // current is -1 when no row is selected, including when the list is empty or the selected row
    // is not selectable.
    const int current = selectable.indexOf(selectedRow());
    int next = 0;
    // INT_MIN and INT_MAX mark Home and End. Example with 5 selectable rows: current 3 and step +1
    // gives clamp(4, 0, 4) = 4. Pressing Down again at 4 gives 4, equal to current, and nothing
    // happens. With no selection, Down picks 0 and Up picks 4.
    if (step == INT_MIN)
        next = 0;
    else if (step == INT_MAX)
        next = int(selectable.size()) - 1;
    else if (current < 0)
        next = step > 0 ? 0 : int(selectable.size()) - 1;
    else
        next = std::clamp(current + step, 0, int(selectable.size()) - 1);
    // Returning early avoids re-selecting the same row, which would fire onItemSelected again.
    if (next == current) return;
    // Selecting through the row fires its onSelect. That runs itemSelected, which un-selects the
    // other rows and scrolls the new row into view.
    selectable[next]->selectFirstPart();
}

void TfmeItemList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Down:
            moveSelection(1);
            break;
        case Qt::Key_Up:
            moveSelection(-1);
            break;
        case Qt::Key_Home:
            moveSelection(INT_MIN);
            break;
        case Qt::Key_End:
            moveSelection(INT_MAX);
            break;
        default:
            // Unhandled keys go to the base class, and the early return leaves their accepted
            // state as the base class set it.
            QFrame::keyPressEvent(event);
            return;
    }
    // Handled keys are accepted so they do not propagate to the parent widget.
    event->accept();
}

void TfmeItemList::focusInEvent(QFocusEvent* event) {
    // The visible border is pnlMiddle's one-pixel margin showing its background colour, so
    // repainting pnlMiddle recolours the frame.
    paintBackground(pnlMiddle, palette().color(QPalette::Highlight));
    QFrame::focusInEvent(event);
}

void TfmeItemList::focusOutEvent(QFocusEvent* event) {
    paintBackground(pnlMiddle, skinColour(TSkinColour::Border));
    QFrame::focusOutEvent(event);
}
