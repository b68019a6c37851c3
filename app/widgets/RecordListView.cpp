#include "widgets/RecordListView.h"

#include <QHeaderView>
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
        initStyleOption(&plain, index);
        plain.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        const QVariant value = index.data(RecordListModel::ScoreRole);
        if (!value.isValid()) return;
        const QString file = skinPictureFile(m_skin, scoreImageKey(value.toInt()));
        const QSize natural = pictureSize(file);
        if (natural.isEmpty()) return;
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

}  // namespace

// ---- RecordListModel --------------------------------------------------------------------------------

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent) {}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_records.size()) return {};
    const ListRecord& record = m_records[index.row()];
    if (role == Qt::ToolTipRole) {
        if (!m_showTips || !m_definition) return {};
        const QString text = m_definition(record.key);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    // Rows without a value in a column draw it empty.
    const QVariant value = record.values.value(index.column());
    if (role == ValueRole) return value;
    if (!value.isValid()) return {};
    switch (m_columns.value(index.column()).kind) {
        case ColumnKind::Text:
            if (role == Qt::DisplayRole) return value.toString();
            break;
        case ColumnKind::Picture:
            if (role == Qt::DecorationRole) {
                bool ok = false;
                const int picture = value.toInt(&ok);
                if (ok && picture >= 0 && picture < m_smallPictures.size())
                    return m_smallPictures[picture];
            }
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
            break;
        case ColumnKind::Progress: {
            bool ok = false;
            const int score = value.toInt(&ok);
            if (!ok) break;
            if (role == ScoreRole) return score;
            if (role == Qt::AccessibleTextRole) return scoreImageHint(score);
            break;
        }
    }
    return {};
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_columns.value(section).caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RecordListModel::setColumns(const QList<ListColumn>& columns) {
    beginResetModel();
    m_records.clear();
    m_columns = columns;
    endResetModel();
}

void RecordListModel::setRecords(const QList<ListRecord>& records) {
    beginResetModel();
    m_records = records;
    endResetModel();
}

void RecordListModel::appendRecords(const QList<ListRecord>& records) {
    if (records.isEmpty()) return;
    const int first = int(m_records.size());
    beginInsertRows(QModelIndex(), first, first + int(records.size()) - 1);
    m_records.append(records);
    endInsertRows();
}

int RecordListModel::rowOfKey(int key) const {
    if (key == -1) return -1;
    for (int row = 0; row < m_records.size(); ++row)
        if (m_records[row].key == key) return row;
    return -1;
}

void RecordListModel::setValue(int row, int column, const QVariant& value) {
    if (row < 0 || row >= m_records.size() || column < 0) return;
    QVariantList& values = m_records[row].values;
    while (values.size() <= column) values.append(QVariant());
    values[column] = value;
    const int last = std::max(column, int(m_columns.size()) - 1);
    emit dataChanged(index(row, 0), index(row, last));
}

// ---- RecordListView ---------------------------------------------------------------------------------

RecordListView::RecordListView(const WidgetStyle& style, QWidget* parent)
    : QFrame(parent), m_style(style) {
    pnlAll = new QFrame(this);
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    paintBackground(pnlAll, m_style.colour(SkinColour::Border));
    pnlMiddle = new QFrame(pnlAll);
    pnlMiddle->setObjectName(QStringLiteral("pnlMiddle"));
    lblCaption = new QLabel(pnlMiddle);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->hide();

    m_model = new RecordListModel(this);
    lvw = new QTableView(pnlMiddle);
    lvw->setObjectName(QStringLiteral("lvw"));
    lvw->setModel(m_model);
    lvw->setItemDelegate(new QStyledItemDelegate(lvw));
    lvw->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvw->setSelectionMode(QAbstractItemView::SingleSelection);
    lvw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvw->setShowGrid(true);
    lvw->setWordWrap(false);
    lvw->setMouseTracking(true);
    lvw->viewport()->setCursor(Qt::PointingHandCursor);
    lvw->verticalHeader()->hide();
    lvw->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvw->horizontalHeader()->setSectionsClickable(false);
    lvw->horizontalHeader()->setHighlightSections(false);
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
    connect(lvw->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { fireSelect(); });
    connect(lvw, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (onActivate) onActivate(keyOfRow(index.row()));
    });
    refreshCaption();
}

void RecordListView::fireSelect() {
    if (m_quiet || !onSelect) return;
    const int row = selectedRow();
    if (row >= 0) onSelect(keyOfRow(row));
}

void RecordListView::setColumns(const QList<ListColumn>& columns, bool stretch) {
    m_stretchLast = stretch;
    m_model->setColumns(columns);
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
    const int pictureWidth =
        (m_model->smallPictures().isEmpty()
             ? kDefaultPictureWidth
             : int(m_model->smallPictures().first().deviceIndependentSize().width())) +
        4;
    const int textWidth = std::max(20, (lvw->width() - 25) / count);
    int others = 0;
    for (int c = 0; c < count; ++c) {
        int w = textWidth;
        if (columns[c].kind == ColumnKind::Picture) w = pictureWidth;
        if (columns[c].kind == ColumnKind::Progress) w = kProgressWidth;
        lvw->setColumnWidth(c, w);
        if (c < count - 1) others += w + (lvw->showGrid() ? 1 : 0);
    }
    if (m_stretchLast) {
        const int thumb = lvw->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lvw);
        const int last = lvw->viewport()->width() - others - thumb;
        if (last > lvw->columnWidth(count - 1)) lvw->setColumnWidth(count - 1, last);
    }
}

void RecordListView::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    applyColumnWidths();
}

void RecordListView::clear() {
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
    lblCaption->setText(count == 1 ? m_captionPrefix + QStringLiteral(" (1 Item)")
                                   : m_captionPrefix + QStringLiteral(" (%1 Items)").arg(count));
}

std::optional<int> RecordListView::selectByKey(int key, bool select) {
    const int row = m_model->rowOfKey(key);
    if (row < 0) return std::nullopt;
    if (select) {
        m_quiet = true;
        const QModelIndex index = m_model->index(row, 0);
        lvw->scrollTo(index);
        lvw->setCurrentIndex(index);
        lvw->selectRow(row);
        lvw->viewport()->update();
        m_quiet = false;
    }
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
    if (row < 0 || row + 1 >= m_model->records().size()) {
        lvw->clearSelection();
        lvw->setCurrentIndex(QModelIndex());
    } else {
        const QModelIndex index = m_model->index(row + 1, 0);
        lvw->setCurrentIndex(index);
        lvw->selectRow(row + 1);
        lvw->scrollTo(index);
    }
    m_quiet = false;
}

void RecordListView::setSelectedValue(int column, const QVariant& value) {
    m_model->setValue(selectedRow(), column, value);
}

void RecordListView::setListEnabled(bool on) {
    lvw->setEnabled(on);
}

void RecordListView::setListFont(const QFont& font, const QColor& colour) {
    lvw->setFont(font);
    lvw->verticalHeader()->setDefaultSectionSize(std::max(QFontMetrics(font).height() + 8, 28));
    if (colour.isValid()) {
        QPalette palette = lvw->palette();
        palette.setColor(QPalette::Text, colour);
        lvw->setPalette(palette);
    }
}

void RecordListView::setSmallPictures(const QList<QPixmap>& pictures) {
    m_model->setSmallPictures(pictures);
    if (!pictures.isEmpty()) lvw->setIconSize(pictures.first().deviceIndependentSize().toSize());
    applyColumnWidths();
    lvw->viewport()->update();
}

}  // namespace varnolt
