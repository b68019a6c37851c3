/*
 * Builds and drives a scrolling list. Rows sit in pnlAll's vertical layout above a trailing
 * stretch, inside a scroll area. The scroll area and the caption strip sit in pnlMiddle, whose
 * one-pixel margin serves as a focus frame. Each add method creates one kind of row and passes it
 * to addRow, which reparents it, names it, places it and connects its callbacks; the add method
 * then fills in the row's fields. Rows report clicks and hovers through onSelect and onHover. The
 * list answers by un-selecting or un-hovering the other rows and storing the selection id and tag.
 * Key presses go through moveSelection, which asks a row to select itself, so they follow the same
 * callback path as clicks.
 */
#include "widgets/ItemList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "widgets/RedrawLock.h"
#include "widgets/SkinPictures.h"
#include "widgets/SkinStyle.h"
#include "widgets/UniqueNames.h"

#include <algorithm>
#include <climits>

namespace varnolt {

ItemList::ItemList(const WidgetStyle& style, QWidget* parent) : QFrame(parent), m_style(style) {
    setFocusPolicy(Qt::StrongFocus);

    pnlMiddle = new QFrame(this);
    pnlMiddle->setObjectName(QStringLiteral("pnlMiddle"));
    paintBackground(pnlMiddle, m_style.colour(SkinColour::Border));

    pnlCaptions = new QFrame(pnlMiddle);
    pnlCaptions->setObjectName(QStringLiteral("pnlCaptions"));
    paintBackground(pnlCaptions, m_style.colour(SkinColour::Control));
    pnlCaptions->hide();
    m_captionLayout = new QHBoxLayout(pnlCaptions);
    m_captionLayout->setContentsMargins(0, 2, 0, 2);
    m_captionLayout->setSpacing(0);
    m_captionLayout->addStretch(1);

    sbox = new QScrollArea(pnlMiddle);
    sbox->setObjectName(QStringLiteral("sbox"));
    sbox->setFrameShape(QFrame::NoFrame);
    sbox->setWidgetResizable(true);
    sbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbox->verticalScrollBar()->setSingleStep(20);
    sbox->setFocusPolicy(Qt::NoFocus);
    sbox->viewport()->setAutoFillBackground(false);

    // pnlAll is created without a parent; setWidget below reparents it into the scroll area.
    pnlAll = new QWidget;
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    paintBackground(pnlAll, m_style.colour(SkinColour::Border));
    m_rowLayout = new QVBoxLayout(pnlAll);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    // The trailing stretch keeps rows packed at the top. Every insert goes at count() - 1, so the
    // stretch stays last.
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

    // The list filters mouse events on its own panels and viewport, not on the rows, so it can
    // drop the hover highlight when the pointer is over empty list space.
    for (QWidget* w : {static_cast<QWidget*>(pnlMiddle), sbox->viewport(), pnlAll}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

// ---- caption row ------------------------------------------------------------------------------

void ItemList::showCaptions() {
    pnlCaptions->show();
}

QLabel* ItemList::addCaption(const QString& text, int width, Qt::Alignment alignment) {
    auto* label = new QLabel(text, pnlCaptions);
    setUniqueName(label, QStringLiteral("lbl"));
    // The alignment argument only chooses the side; the caption text is always centred.
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(width);
    QFont font = m_style.itemFont();
    font.setBold(true);
    label->setFont(font);
    // The caption layout holds the left captions at indices 0..m_leftCaptions-1, then the stretch,
    // then the right captions. Example: left A and B give [A,B,stretch]; right X gives
    // [A,B,stretch,X]; then right Y gives [A,B,stretch,Y,X].
    if (alignment & Qt::AlignRight) {
        // Just after the stretch: before the right captions already there.
        m_captionLayout->insertWidget(m_leftCaptions + 1, label);
    } else {
        m_captionLayout->insertWidget(m_leftCaptions, label);
        ++m_leftCaptions;
    }
    return label;
}

// ---- rows -------------------------------------------------------------------------------------

void ItemList::clear() {
    RedrawLock lock(this);
    // The panel is hidden while its rows are deleted and shown again at the end.
    pnlAll->hide();
    // The loop runs backwards so removing an item does not shift the indices still to visit. The
    // stretch item has no widget and is skipped, so it survives.
    for (int i = m_rowLayout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = m_rowLayout->itemAt(i);
        if (!item->widget()) continue;
        QWidget* widget = item->widget();
        m_rowLayout->removeWidget(widget);
        delete widget;
    }
    // A selection of freed rows means nothing any more.
    m_selectedId = -1;
    m_selectedTag = 0;
    pnlAll->show();
}

QWidget* ItemList::addDivider() {
    auto* divider = new QFrame(pnlAll);
    setUniqueName(divider, QStringLiteral("pnlSpacer"));
    divider->setFixedHeight(2);
    paintBackground(divider, m_style.colour(SkinColour::Divider));
    // Inserting at count() - 1 puts the divider just above the trailing stretch, at the bottom of
    // the rows.
    m_rowLayout->insertWidget(m_rowLayout->count() - 1, divider);
    divider->show();
    return divider;
}

void ItemList::addRow(ItemListEntry* row, const QString& namePrefix) {
    if (!row) return;
    // Reparenting to pnlAll makes the row a child of the list's panel, so clear() or the panel's
    // destruction frees it.
    row->setParent(pnlAll);
    setUniqueName(row, namePrefix);
    m_rowLayout->insertWidget(m_rowLayout->count() - 1, row);
    // This wires only the children the row already has, so the row must be fully built before it
    // is added. The add methods construct the row first, then call addRow.
    row->wireChildren();
    // This overwrites any onSelect the row already had, so a selection always reaches
    // itemSelected.
    row->onSelect = [this](ItemListEntry* r) { itemSelected(r); };
    // hoverEnabled is read only here. Changing it after the row is added does not connect or
    // disconnect hover.
    if (row->hoverEnabled) row->onHover = [this](ItemListEntry* r) { hoverActivated(r); };
    row->show();
}

template <class Row>
Row* ItemList::addKind(const QString& prefix) {
    // The row is built with the list's style. addRow then gives it a unique name from the prefix.
    auto* row = new Row(m_style, pnlAll);
    addRow(row, prefix);
    return row;
}

CaptionEntry* ItemList::addCaptionRow(const QString& text) {
    auto* row = addKind<CaptionEntry>(QStringLiteral("itemCaption"));
    row->setCaption(text);
    return row;
}

ItemEntry* ItemList::addItem(qint32 id, const QString& caption, quint8 tag, int completed,
                                int average) {
    auto* row = addKind<ItemEntry>(QStringLiteral("fmeItem"));
    row->id = id;
    row->tag = tag;
    row->setCaption(caption);
    row->setProgress(completed, average);
    return row;
}

LargeItemEntry* ItemList::addLargeItem(qint32 id, const QString& caption, int completed,
                                          int average, const QString& hint,
                                          const QString& pictureFile) {
    auto* row = addKind<LargeItemEntry>(QStringLiteral("fmeLargeItem"));
    row->id = id;
    row->setCaption(caption);
    row->setProgress(completed, average);
    row->setPicture(pictureFile, hint);
    return row;
}

LineEntry* ItemList::addLineItem(qint32 id, const QString& caption, quint8 tag, int score) {
    auto* row = addKind<LineEntry>(QStringLiteral("fmeLineItem"));
    row->id = id;
    row->tag = tag;
    row->setCaption(caption);
    row->setScore(score);
    return row;
}

PhonemeEntry* ItemList::addPhonemeItem(int phonemeValue, const QString& pictureFile,
                                              int score) {
    auto* row = addKind<PhonemeEntry>(QStringLiteral("fmePhonemeItem"));
    // The phoneme value serves as the row's id, so findRow and selectById look phoneme rows up by
    // it.
    row->id = phonemeValue;
    row->setPicture(pictureFile);
    row->setScore(score);
    return row;
}

RolePlayEntry* ItemList::addRolePlayItem(qint32 id, const QString& speaker, bool teacher,
                                                const QString& text) {
    auto* row = addKind<RolePlayEntry>(QStringLiteral("fmeRolePlayItem"));
    row->id = id;
    row->setLine(speaker, teacher, text);
    return row;
}

// ---- updates by id ----------------------------------------------------------------------------

void ItemList::setLargeItemProgress(qint32 id, int completed, int average) {
    // This updates every large row with a matching id, not only the first one.
    for (ItemListEntry* row : rows())
        if (auto* large = qobject_cast<LargeItemEntry*>(row); large && large->id == id)
            large->setProgress(completed, average);
}

void ItemList::setRolePlayScore(qint32 id, int score) {
    for (ItemListEntry* row : rows())
        if (auto* line = qobject_cast<RolePlayEntry*>(row); line && line->id == id)
            line->setScore(score);
}

// ---- selection --------------------------------------------------------------------------------

QList<ItemListEntry*> ItemList::rows() const {
    QList<ItemListEntry*> rows;
    // qobject_cast skips dividers, which are plain frames, and the stretch item, which has no
    // widget, so only entries come back.
    for (int i = 0; i < m_rowLayout->count(); ++i)
        if (auto* row = qobject_cast<ItemListEntry*>(m_rowLayout->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

// This returns the first row, in list order, whose selectionId() matches, or null when none does.
ItemListEntry* ItemList::findRow(qint32 id) const {
    for (ItemListEntry* row : rows())
        if (row->selectionId() == id) return row;
    return nullptr;
}

ItemListEntry* ItemList::selectedRow() const {
    for (ItemListEntry* row : rows())
        if (row->state() == ItemListEntry::StateSelected) return row;
    return nullptr;
}

void ItemList::selectById(qint32 id) {
    // An unknown id does nothing and leaves the current selection as it is.
    if (ItemListEntry* row = findRow(id)) row->selectFirstPart();
}

qint32 ItemList::firstSelectableId() const {
    for (ItemListEntry* row : rows())
        if (row->selectable) return row->selectionId();
    return -1;
}

void ItemList::itemSelected(ItemListEntry* row) {
    if (!row) return;
    // Rows are compared by object name, so the chosen row keeps its selected state while the
    // others are reset.
    for (ItemListEntry* other : rows())
        if (other->objectName() != row->objectName()) other->unSelect();
    // The id and tag are stored before the callback runs, so a handler can read selectedId() and
    // selectedTag().
    m_selectedId = row->selectionId();
    m_selectedTag = row->tag;
    // Zero margins scroll only as far as needed to bring the row into view.
    sbox->ensureWidgetVisible(row, 0, 0);
    if (onItemSelected) onItemSelected(row);
}

void ItemList::hoverActivated(ItemListEntry* row) {
    for (ItemListEntry* other : rows())
        if (other != row) other->leaveHover();
}

void ItemList::clearHover() {
    for (ItemListEntry* row : rows()) row->leaveHover();
}

void ItemList::clearSelection() {
    for (ItemListEntry* row : rows()) row->unSelect();
    m_selectedId = -1;
    m_selectedTag = 0;
}

// ---- mouse and keyboard -----------------------------------------------------------------------

bool ItemList::eventFilter(QObject* watched, QEvent* event) {
    // The mouse over the list's own panels (not over a row) takes the highlight off every row.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) clearHover();
    // The event is never consumed, so the watched widget still handles it normally.
    return QFrame::eventFilter(watched, event);
}

void ItemList::moveSelection(int step) {
    QList<ItemListEntry*> selectable;
    for (ItemListEntry* row : rows())
        if (row->selectable) selectable.append(row);
    if (selectable.isEmpty()) return;
    // current is -1 when nothing is selected or when the selected row is not selectable.
    const int current = selectable.indexOf(selectedRow());
    int next = 0;
    // INT_MIN and INT_MAX stand for Home and End: they jump to the first or last selectable row
    // instead of stepping.
    if (step == INT_MIN)
        next = 0;
    else if (step == INT_MAX)
        next = int(selectable.size()) - 1;
    else if (current < 0)
        next = step > 0 ? 0 : int(selectable.size()) - 1;
    else
        next = std::clamp(current + step, 0, int(selectable.size()) - 1);
    // Example: with 3 selectable rows and the last one selected, Down clamps to index 2, which is
    // the current row, so the selection stays and onItemSelected does not fire again.
    if (next == current) return;
    selectable[next]->selectFirstPart();
}

void ItemList::keyPressEvent(QKeyEvent* event) {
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
            QFrame::keyPressEvent(event);
            return;
    }
    // Only the four navigation keys are accepted. Any other key goes to QFrame.
    event->accept();
}

void ItemList::focusInEvent(QFocusEvent* event) {
    // pnlMiddle's colour shows through its one-pixel layout margin, so the list appears framed in
    // the highlight colour while it has focus.
    paintBackground(pnlMiddle, palette().color(QPalette::Highlight));
    QFrame::focusInEvent(event);
}

void ItemList::focusOutEvent(QFocusEvent* event) {
    paintBackground(pnlMiddle, m_style.colour(SkinColour::Border));
    QFrame::focusOutEvent(event);
}

}  // namespace varnolt
