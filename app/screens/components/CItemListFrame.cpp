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
    setFocusPolicy(Qt::StrongFocus);

    pnlMiddle = new QFrame(this);
    pnlMiddle->setObjectName(QStringLiteral("pnlMiddle"));
    PaintBackground(pnlMiddle, SkinColour(TSkinColour::Border));

    pnlCaptions = new QFrame(pnlMiddle);
    pnlCaptions->setObjectName(QStringLiteral("pnlCaptions"));
    PaintBackground(pnlCaptions, SkinColour(TSkinColour::Control));
    pnlCaptions->hide();
    captionLayout = new QHBoxLayout(pnlCaptions);
    captionLayout->setContentsMargins(0, 2, 0, 2);
    captionLayout->setSpacing(0);
    captionLayout->addStretch(1);

    sbox = new QScrollArea(pnlMiddle);
    sbox->setObjectName(QStringLiteral("sbox"));
    sbox->setFrameShape(QFrame::NoFrame);
    sbox->setWidgetResizable(true);
    sbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbox->verticalScrollBar()->setSingleStep(20);
    sbox->setFocusPolicy(Qt::NoFocus);
    sbox->viewport()->setAutoFillBackground(false);

    pnlAll = new QWidget;
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    PaintBackground(pnlAll, SkinColour(TSkinColour::Border));
    rowLayout = new QVBoxLayout(pnlAll);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowLayout->addStretch(1);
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

    for (QWidget* w : {static_cast<QWidget*>(pnlMiddle), sbox->viewport(), pnlAll}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

// ---- caption row ------------------------------------------------------------------------------

void TfmeItemList::ShowCaptions() {
    pnlCaptions->show();
}

QLabel* TfmeItemList::AddCaption(const QString& text, int width, Qt::Alignment alignment) {
    auto* label = new QLabel(text, pnlCaptions);
    SetUniqueName(label, QStringLiteral("lbl"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(width);
    if (dtmUtilities) {
        QFont font = dtmUtilities->ItemFont.ToFont();
        font.setBold(true);
        label->setFont(font);
    }
    if (alignment & Qt::AlignRight) {
        // Just after the stretch: before the right captions already there.
        captionLayout->insertWidget(leftCaptions + 1, label);
    } else {
        captionLayout->insertWidget(leftCaptions, label);
        ++leftCaptions;
    }
    return label;
}

// ---- rows -------------------------------------------------------------------------------------

void TfmeItemList::Clear() {
    TRedrawLock lock(this);
    pnlAll->hide();
    for (int i = rowLayout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = rowLayout->itemAt(i);
        if (!item->widget()) continue;
        QWidget* widget = item->widget();
        rowLayout->removeWidget(widget);
        delete widget;
    }
    // A selection of freed rows means nothing any more.
    selectedId = -1;
    selectedTag = 0;
    pnlAll->show();
}

QWidget* TfmeItemList::AddDivider() {
    auto* divider = new QFrame(pnlAll);
    SetUniqueName(divider, QStringLiteral("pnlSpacer"));
    divider->setFixedHeight(2);
    PaintBackground(divider, SkinColour(TSkinColour::Divider));
    rowLayout->insertWidget(rowLayout->count() - 1, divider);
    divider->show();
    return divider;
}

void TfmeItemList::AddRow(TfmeItemListItem* row, const QString& namePrefix) {
    if (!row) return;
    row->setParent(pnlAll);
    SetUniqueName(row, namePrefix);
    rowLayout->insertWidget(rowLayout->count() - 1, row);
    row->WireChildren();
    row->OnSelect = [this](TfmeItemListItem* r) { ItemSelected(r); };
    if (row->HoverEnabled) row->OnHover = [this](TfmeItemListItem* r) { HoverActivated(r); };
    row->show();
}

template <class Row>
Row* TfmeItemList::addKind(const QString& prefix) {
    auto* row = new Row(pnlAll);
    AddRow(row, prefix);
    return row;
}

TfmeItemCaption* TfmeItemList::AddCaptionRow(const QString& text) {
    auto* row = addKind<TfmeItemCaption>(QStringLiteral("itemCaption"));
    row->SetCaption(text);
    return row;
}

TfmeItem* TfmeItemList::AddItem(qint32 id, const QString& caption, quint8 tag, int completed,
                                int average) {
    auto* row = addKind<TfmeItem>(QStringLiteral("fmeItem"));
    row->Id = id;
    row->Tag = tag;
    row->SetCaption(caption);
    row->SetProgress(completed, average);
    return row;
}

TfmeLargeItem* TfmeItemList::AddLargeItem(qint32 id, const QString& caption, int completed,
                                          int average, const QString& hint,
                                          const QString& pictureFile) {
    auto* row = addKind<TfmeLargeItem>(QStringLiteral("fmeLargeItem"));
    row->Id = id;
    row->SetCaption(caption);
    row->SetProgress(completed, average);
    row->SetPicture(pictureFile, hint);
    return row;
}

TfmeLineItem* TfmeItemList::AddLineItem(qint32 id, const QString& caption, quint8 tag, int score) {
    auto* row = addKind<TfmeLineItem>(QStringLiteral("fmeLineItem"));
    row->Id = id;
    row->Tag = tag;
    row->SetCaption(caption);
    row->SetScore(score);
    return row;
}

TfmePhonemeItem* TfmeItemList::AddPhonemeItem(int phonemeValue, const QString& pictureFile,
                                              int score) {
    auto* row = addKind<TfmePhonemeItem>(QStringLiteral("fmePhonemeItem"));
    row->Id = phonemeValue;
    row->SetPicture(pictureFile);
    row->SetScore(score);
    return row;
}

TfmeRolePlayItem* TfmeItemList::AddRolePlayItem(qint32 id, const QString& speaker, bool teacher,
                                                const QString& text) {
    auto* row = addKind<TfmeRolePlayItem>(QStringLiteral("fmeRolePlayItem"));
    row->Id = id;
    row->SetLine(speaker, teacher, text);
    return row;
}

// ---- updates by id ----------------------------------------------------------------------------

void TfmeItemList::SetLargeItemProgress(qint32 id, int completed, int average) {
    for (TfmeItemListItem* row : Rows())
        if (auto* large = qobject_cast<TfmeLargeItem*>(row); large && large->Id == id)
            large->SetProgress(completed, average);
}

void TfmeItemList::SetRolePlayScore(qint32 id, int score) {
    for (TfmeItemListItem* row : Rows())
        if (auto* line = qobject_cast<TfmeRolePlayItem*>(row); line && line->Id == id)
            line->SetScore(score);
}

// ---- selection --------------------------------------------------------------------------------

QList<TfmeItemListItem*> TfmeItemList::Rows() const {
    QList<TfmeItemListItem*> rows;
    for (int i = 0; i < rowLayout->count(); ++i)
        if (auto* row = qobject_cast<TfmeItemListItem*>(rowLayout->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

TfmeItemListItem* TfmeItemList::FindRow(qint32 id) const {
    for (TfmeItemListItem* row : Rows())
        if (row->SelectionId() == id) return row;
    return nullptr;
}

TfmeItemListItem* TfmeItemList::SelectedRow() const {
    for (TfmeItemListItem* row : Rows())
        if (row->State() == TfmeItemListItem::StateSelected) return row;
    return nullptr;
}

void TfmeItemList::SelectById(qint32 id) {
    if (TfmeItemListItem* row = FindRow(id)) row->SelectFirstPart();
}

qint32 TfmeItemList::FirstSelectableId() const {
    for (TfmeItemListItem* row : Rows())
        if (row->Selectable) return row->SelectionId();
    return -1;
}

void TfmeItemList::ItemSelected(TfmeItemListItem* row) {
    if (!row) return;
    for (TfmeItemListItem* other : Rows())
        if (other->objectName() != row->objectName()) other->UnSelect();
    selectedId = row->SelectionId();
    selectedTag = row->Tag;
    sbox->ensureWidgetVisible(row, 0, 0);
    if (OnItemSelected) OnItemSelected(row);
}

void TfmeItemList::HoverActivated(TfmeItemListItem* row) {
    for (TfmeItemListItem* other : Rows())
        if (other != row) other->LeaveHover();
}

void TfmeItemList::ClearHover() {
    for (TfmeItemListItem* row : Rows()) row->LeaveHover();
}

void TfmeItemList::ClearSelection() {
    for (TfmeItemListItem* row : Rows()) row->UnSelect();
    selectedId = -1;
    selectedTag = 0;
}

// ---- mouse and keyboard -----------------------------------------------------------------------

bool TfmeItemList::eventFilter(QObject* watched, QEvent* event) {
    // The mouse over the list's own panels (not over a row) takes the highlight off every row.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) ClearHover();
    return QFrame::eventFilter(watched, event);
}

void TfmeItemList::moveSelection(int step) {
    QList<TfmeItemListItem*> selectable;
    for (TfmeItemListItem* row : Rows())
        if (row->Selectable) selectable.append(row);
    if (selectable.isEmpty()) return;
    const int current = selectable.indexOf(SelectedRow());
    int next = 0;
    if (step == INT_MIN)
        next = 0;
    else if (step == INT_MAX)
        next = int(selectable.size()) - 1;
    else if (current < 0)
        next = step > 0 ? 0 : int(selectable.size()) - 1;
    else
        next = std::clamp(current + step, 0, int(selectable.size()) - 1);
    if (next == current) return;
    selectable[next]->SelectFirstPart();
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
            QFrame::keyPressEvent(event);
            return;
    }
    event->accept();
}

void TfmeItemList::focusInEvent(QFocusEvent* event) {
    PaintBackground(pnlMiddle, palette().color(QPalette::Highlight));
    QFrame::focusInEvent(event);
}

void TfmeItemList::focusOutEvent(QFocusEvent* event) {
    PaintBackground(pnlMiddle, SkinColour(TSkinColour::Border));
    QFrame::focusOutEvent(event);
}
