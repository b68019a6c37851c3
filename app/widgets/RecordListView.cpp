/*
 * Wraps a QTableView over a RecordListModel inside bordered frames with a caption that counts the
 * rows, and turns the view's selection into one chosen key reported through onSelect. Clicks and
 * selection changes choose a row at once, while arrow keys only move the highlight until Enter;
 * m_keyMove and m_quiet silence the selection handler during key moves and during selection made
 * by this class's own code. m_chosenKey remembers the key last reported so the same row is not
 * reported twice, and is reset whenever the model resets. Column widths are worked out again from
 * the column kinds on each column change, resize and picture change.
 */
#include "widgets/RecordListView.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "widgets/ScoreBar.h"
#include "widgets/SkinPictures.h"
#include "widgets/SkinStyle.h"

namespace varnolt {

namespace {

// Fixed widths for progress columns, and for picture columns while no small pictures are set.
constexpr int kProgressWidth = 125;
constexpr int kDefaultPictureWidth = 24;

// Progress columns: the score's PB_COLOUR picture across the cell, kept in proportion.
class ProgressDelegate : public QStyledItemDelegate {
  public:
    ProgressDelegate(const Skin& skin, QObject* parent)
        : QStyledItemDelegate(parent), m_skin(skin) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        // The style draws the background, selection and focus with the text removed, so only the
        // bar picture appears over them.
        initStyleOption(&plain, index);
        plain.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        const QVariant value = index.data(RecordListModel::ScoreRole);
        // A missing score, as for an item never tried, leaves just the cell background.
        if (!value.isValid()) return;
        const QString file = skinPictureFile(m_skin, scoreImageKey(value.toInt()));
        const QSize natural = pictureSize(file);
        if (natural.isEmpty()) return;
        // Example: in a 125x28 cell the room is 119x24; a 238x20 picture is drawn at 119x10, seven
        // pixels below the room's top.
        const QRect room = option.rect.adjusted(3, 2, -3, -2);
        const QSize target = natural.scaled(room.size(), Qt::KeepAspectRatio);
        const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = loadPicture(file, dpr, target);
        painter->drawPixmap(room.left(), room.top() + (room.height() - target.height()) / 2,
                            pixmap);
    }

  private:
    const Skin& m_skin;
};

// The table of the list. Keys that move in it only move the highlight: a learner walking down
// the list with the arrow keys must not have every row he passes acted on (an item loaded, its
// teacher played, the last results thrown away). Enter acts on the highlighted row, and so does
// a click.
class ListTable : public QTableView {
  public:
    explicit ListTable(QWidget* parent) : QTableView(parent) {}

    std::function<void()> onEnter;
    std::function<void(bool moving)> onKeyMove;
    std::function<void(Qt::FocusReason)> onFocusLeft;

  protected:
    // Return or Enter without modifiers first chooses the highlighted row through onEnter, then
    // lets the view handle the key as well.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier) {
            if (onEnter) onEnter();
            QTableView::keyPressEvent(event);  // also the view's own activation
            return;
        }
        // Every other key is bracketed by onKeyMove(true) and onKeyMove(false), so selection
        // changes made while the base handler moves the cursor are recognised as key moves.
        if (onKeyMove) onKeyMove(true);
        QTableView::keyPressEvent(event);
        if (onKeyMove) onKeyMove(false);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QTableView::focusOutEvent(event);
        // The focus reason lets the owner ignore window switches and popups.
        if (onFocusLeft) onFocusLeft(event->reason());
    }
};

}  // namespace

RecordListView::RecordListView(const WidgetStyle& style, QWidget* parent)
    : QFrame(parent), m_style(style) {
    // pnlAll's background in the border colour shows through the margins set below and forms the
    // list's border.
    pnlAll = new QFrame(this);
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    paintBackground(pnlAll, m_style.colour(SkinColour::Border));
    pnlMiddle = new QFrame(pnlAll);
    pnlMiddle->setObjectName(QStringLiteral("pnlMiddle"));
    lblCaption = new QLabel(pnlMiddle);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->hide();

    m_model = new RecordListModel(this);
    auto* table = new ListTable(pnlMiddle);
    lvw = table;
    lvw->setObjectName(QStringLiteral("lvw"));
    lvw->setModel(m_model);
    // Columns without a ProgressDelegate use this plain delegate.
    lvw->setItemDelegate(new QStyledItemDelegate(lvw));
    lvw->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvw->setSelectionMode(QAbstractItemView::SingleSelection);
    lvw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvw->setShowGrid(true);
    lvw->setWordWrap(false);
    lvw->setMouseTracking(true);
    lvw->viewport()->setCursor(Qt::PointingHandCursor);
    lvw->verticalHeader()->hide();
    // Row heights are fixed; setListFont sets them.
    lvw->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvw->horizontalHeader()->setSectionsClickable(false);
    lvw->horizontalHeader()->setHighlightSections(false);
    // Header sections do not resize themselves; widths come only from applyColumnWidths.
    lvw->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvw->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvw->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Keep the selected row marked while another control has the keyboard.
    QPalette palette = lvw->palette();
    palette.setColor(QPalette::Base, m_style.colour(SkinColour::Control));
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    lvw->setPalette(palette);
    setListFont(m_style.itemFont(), m_style.itemColour());

    auto* middle = new QVBoxLayout(pnlMiddle);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(2);
    middle->addWidget(lblCaption);
    middle->addWidget(lvw, 1);

    // A negative skin value counts as no border.
    const int border =
        std::max(0, m_style.skin.skinInteger(QStringLiteral("LIST_BORDER_WIDTH"), 0));
    auto* all = new QVBoxLayout(pnlAll);
    all->setContentsMargins(border, border, border, border);
    all->addWidget(pnlMiddle);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnlAll);

    // Whoever changes the rows, the caption counts them.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { refreshCaption(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { refreshCaption(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { refreshCaption(); });
    // Selection changes reach fireSelect, which ignores those caused by key moves or by this
    // class's own selection calls.
    connect(lvw->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { fireSelect(); });
    // A click on the highlighted row chooses it too (the selection does not change then).
    connect(lvw, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { choose(index.row()); });
    // With m_movingChooses set, key moves choose like clicks; otherwise m_keyMove is true only
    // while a key is being handled.
    table->onKeyMove = [this](bool moving) { m_keyMove = moving && !m_movingChooses; };
    table->onEnter = [this] {
        const QModelIndex current = lvw->currentIndex();
        if (!current.isValid()) return;
        // The current row can differ from the selected one after a key walk; it is selected
        // quietly first so that choose is the only report.
        if (selectedRow() != current.row()) {
            m_quiet = true;
            lvw->selectRow(current.row());
            m_quiet = false;
        }
        choose(current.row());
    };
    // Leaving the list after walking in it without choosing: the highlight goes back to the row
    // that is in use, so that what is marked is what is being practised.
    table->onFocusLeft = [this](Qt::FocusReason reason) {
        // Switching windows or opening a popup is not leaving the list, so the highlight stays
        // where the learner put it.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
        const int chosen = m_model->rowOfKey(m_chosenKey);
        // With no row in use, or the row in use already highlighted, there is nothing to restore.
        if (chosen < 0 || chosen == selectedRow()) return;
        m_quiet = true;
        const QModelIndex index = m_model->index(chosen, 0);
        lvw->setCurrentIndex(index);
        lvw->selectRow(chosen);
        lvw->scrollTo(index);
        m_quiet = false;
    };
    // After a reset no row is in use, so the next choice is reported even if its key matches the
    // old one.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_chosenKey = -1; });
    // The view's activation reports the row's key through onActivate, whether or not choose
    // reported it.
    connect(lvw, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (onActivate) onActivate(keyOfRow(index.row()));
    });
    // Before any caption is set this shows the bare count, " (0 Items)".
    refreshCaption();
}

void RecordListView::fireSelect() {
    // Quiet or key-driven selection changes are not choices.
    if (m_quiet || m_keyMove) return;
    const int row = selectedRow();
    // An empty selection forgets the chosen key, so selecting the same row again reports it again.
    if (row < 0) {
        m_chosenKey = -1;
        return;
    }
    choose(row);
}

void RecordListView::choose(int row) {
    const int key = keyOfRow(row);
    // Choosing the row already in use is not reported again; e.g. a click on a new row reports
    // once through the selection change, and the click's own choose call then finds the same key.
    if (row < 0 || row >= m_model->rowCount() || key == m_chosenKey) return;
    m_chosenKey = key;
    if (onSelect) onSelect(key);
}

void RecordListView::setColumns(const QList<ListColumn>& columns, bool stretch) {
    m_stretchLast = stretch;
    // Resetting the model also clears the rows, recounts the caption and forgets the chosen key
    // through the reset connections.
    m_model->setColumns(columns);
    // A progress column gets a new ProgressDelegate owned by the table; other columns go back to
    // the default delegate.
    for (int c = 0; c < columns.size(); ++c)
        lvw->setItemDelegateForColumn(c, columns[c].kind == ColumnKind::Progress
                                             ? new ProgressDelegate(m_style.skin, lvw)
                                             : nullptr);
    applyColumnWidths();
}

void RecordListView::applyColumnWidths() {
    const QList<ListColumn>& columns = m_model->columns();
    const int count = int(columns.size());
    if (count == 0) return;
    // A picture column is the first small picture's logical width plus 4, or 28 when there are no
    // pictures.
    const int pictureWidth =
        (m_model->smallPictures().isEmpty()
             ? kDefaultPictureWidth
             : int(m_model->smallPictures().first().deviceIndependentSize().width())) +
        4;
    // Example: a 525-pixel table with 5 columns gives text columns (525 - 25) / 5 = 100 pixels
    // each, never less than 20.
    const int textWidth = std::max(20, (lvw->width() - 25) / count);
    int others = 0;
    for (int c = 0; c < count; ++c) {
        int w = textWidth;
        if (columns[c].kind == ColumnKind::Picture) w = pictureWidth;
        if (columns[c].kind == ColumnKind::Progress) w = kProgressWidth;
        lvw->setColumnWidth(c, w);
        // others adds up the widths of all columns but the last, plus one pixel each for the grid
        // line.
        if (c < count - 1) others += w + (lvw->showGrid() ? 1 : 0);
    }
    if (m_stretchLast) {
        const int thumb = lvw->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lvw);
        const int last = lvw->viewport()->width() - others - thumb;
        // The last column only grows, to fill what the viewport leaves after the other columns and
        // a scroll bar's width; it does not shrink below its computed width.
        if (last > lvw->columnWidth(count - 1)) lvw->setColumnWidth(count - 1, last);
    }
}

void RecordListView::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Text-column widths follow the table's width, so they are worked out again on every resize.
    applyColumnWidths();
}

void RecordListView::clear() {
    // The model reset also recounts the caption and forgets the chosen key.
    m_model->clear();
}

void RecordListView::setCaption(const QString& prefix) {
    m_captionPrefix = prefix;
    // The table takes the focus, so a screen reader names it by what the caption says it holds.
    lvw->setAccessibleName(prefix);
    refreshCaption();
}

QString RecordListView::captionText() const {
    return lblCaption->text();
}

void RecordListView::refreshCaption() {
    const int count = int(m_model->records().size());
    // Example: prefix "Words" with one row reads "Words (1 Item)", with three rows "Words (3
    // Items)".
    lblCaption->setText(count == 1 ? m_captionPrefix + QStringLiteral(" (1 Item)")
                                   : m_captionPrefix + QStringLiteral(" (%1 Items)").arg(count));
}

std::optional<int> RecordListView::selectByKey(int key, bool select) {
    // When keys repeat, the first row with the key is used.
    const int row = m_model->rowOfKey(key);
    if (row < 0) return std::nullopt;
    if (select) {
        // Selection requested by the caller does not go through onSelect; setting m_chosenKey
        // afterwards keeps a later click on that row from reporting it.
        m_quiet = true;
        const QModelIndex index = m_model->index(row, 0);
        lvw->scrollTo(index);
        lvw->setCurrentIndex(index);
        lvw->selectRow(row);
        lvw->viewport()->update();
        m_quiet = false;
        m_chosenKey = key;
    }
    // The row comes back whether or not it was selected, so callers can also use this to test
    // whether a key is listed.
    return row;
}

int RecordListView::keyOfRow(int row) const {
    if (row < 0 || row >= m_model->records().size()) return -1;
    return m_model->records()[row].key;
}

int RecordListView::selectedCount() const {
    return int(lvw->selectionModel()->selectedRows().size());
}

int RecordListView::selectedRow() const {
    const QModelIndexList rows = lvw->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void RecordListView::selectNext() {
    const int row = selectedRow();
    m_quiet = true;
    // Past the last row, or with nothing selected, the selection is cleared and no key is in use;
    // otherwise the next row becomes current, selected and scrolled into view, all without
    // onSelect.
    if (row < 0 || row + 1 >= m_model->records().size()) {
        lvw->clearSelection();
        lvw->setCurrentIndex(QModelIndex());
        m_chosenKey = -1;
    } else {
        const QModelIndex index = m_model->index(row + 1, 0);
        lvw->setCurrentIndex(index);
        lvw->selectRow(row + 1);
        lvw->scrollTo(index);
        m_chosenKey = keyOfRow(row + 1);
    }
    m_quiet = false;
}

void RecordListView::setSelectedValue(int column, const QVariant& value) {
    // With no selected row, row -1 makes setValue do nothing.
    m_model->setValue(selectedRow(), column, value);
}

void RecordListView::setListEnabled(bool on) {
    lvw->setEnabled(on);
}

void RecordListView::setListFont(const QFont& font, const QColor& colour) {
    lvw->setFont(font);
    // Row height is the font height plus 8, at least 28: a 16-pixel font gives 28, a 24-pixel font
    // gives 32.
    lvw->verticalHeader()->setDefaultSectionSize(std::max(QFontMetrics(font).height() + 8, 28));
    // An invalid colour keeps the current text colour.
    if (colour.isValid()) {
        QPalette palette = lvw->palette();
        palette.setColor(QPalette::Text, colour);
        lvw->setPalette(palette);
    }
}

void RecordListView::setSmallPictures(const QList<QPixmap>& pictures) {
    m_model->setSmallPictures(pictures);
    // Icons are drawn at the first picture's logical size, and the picture columns are widened to
    // match.
    if (!pictures.isEmpty()) lvw->setIconSize(pictures.first().deviceIndependentSize().toSize());
    applyColumnWidths();
    lvw->viewport()->update();
}

}  // namespace varnolt
