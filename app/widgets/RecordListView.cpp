#include "widgets/RecordListView.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "data/DatabaseOperations.h"
#include "widgets/ScoreBar.h"
#include "widgets/SkinPictures.h"
#include "config/AppUtilities.h"
#include "widgets/SkinStyle.h"

namespace varnolt {

namespace {

constexpr int kProgressWidth = 125;
constexpr int kDefaultPictureWidth = 24;

// Progress columns: the score's PB_COLOUR picture across the cell, kept in proportion.
class ProgressDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        const QVariant value = index.data(Qt::UserRole);
        if (!value.isValid()) return;
        const QString file = skinPictureFile(scoreImageKey(value.toInt()));
        const QSize natural = pictureSize(file);
        if (natural.isEmpty()) return;
        const QRect room = option.rect.adjusted(3, 2, -3, -2);
        const QSize target = natural.scaled(room.size(), Qt::KeepAspectRatio);
        const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = loadPicture(file, dpr, target);
        painter->drawPixmap(room.left(), room.top() + (room.height() - target.height()) / 2,
                            pixmap);
    }
};

}  // namespace

// ---- RecordListModel --------------------------------------------------------------------------------

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent) {}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(records.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(kinds.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= records.size()) return {};
    const ListRecord& record = records[index.row()];
    if (role == Qt::ToolTipRole) {
        if (!showTips || !definition) return {};
        const QString text = definition(record.key);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    // Rows without values are drawn empty.
    if (record.values.isEmpty() || index.column() >= record.values.size()) return {};
    const QString& value = record.values[index.column()];
    const ColumnKind kind = kinds.value(index.column(), ColumnKind::Text);
    switch (kind) {
        case ColumnKind::Text:
            if (role == Qt::DisplayRole) return value;
            break;
        case ColumnKind::Picture:
            if (role == Qt::DecorationRole) {
                bool ok = false;
                const int picture = value.toInt(&ok);
                if (ok && picture >= 0 && picture < smallPictures.size())
                    return smallPictures[picture];
            }
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
            break;
        case ColumnKind::Progress:
            if (role == Qt::UserRole) {
                bool ok = false;
                const int score = value.toInt(&ok);
                if (ok) return score;
            }
            if (role == Qt::AccessibleTextRole) return scoreImageHint(value.toInt());
            break;
    }
    return {};
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return captions.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RecordListModel::reset() {
    beginResetModel();
    endResetModel();
}

void RecordListModel::rowChanged(int row) {
    if (row < 0 || row >= records.size() || kinds.isEmpty()) return;
    emit dataChanged(index(row, 0), index(row, int(kinds.size()) - 1));
}

// ---- RecordListView ---------------------------------------------------------------------------------

RecordListView::RecordListView(QWidget* parent) : QFrame(parent) {
    pnlAll = new QFrame(this);
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    paintBackground(pnlAll, skinColour(SkinColour::Border));
    pnlMiddle = new QFrame(pnlAll);
    pnlMiddle->setObjectName(QStringLiteral("pnlMiddle"));
    lblCaption = new QLabel(pnlMiddle);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->hide();

    model = new RecordListModel(this);
    model->definition = [](int key) {
        return appOperations ? appOperations->getItemDefinition(key) : QString();
    };
    lvw = new QTableView(pnlMiddle);
    lvw->setObjectName(QStringLiteral("lvw"));
    lvw->setModel(model);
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
    palette.setColor(QPalette::Base, skinColour(SkinColour::Control));
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    lvw->setPalette(palette);
    if (appUtilities) setListFont(toFont(appUtilities->itemFont), toColor(appUtilities->itemFont));

    auto* middle = new QVBoxLayout(pnlMiddle);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(2);
    middle->addWidget(lblCaption);
    middle->addWidget(lvw, 1);

    const int border =
        appUtilities
            ? std::max(0, appUtilities->skinInteger(QStringLiteral("LIST_BORDER_WIDTH"), 0))
            : 0;
    auto* all = new QVBoxLayout(pnlAll);
    all->setContentsMargins(border, border, border, border);
    all->addWidget(pnlMiddle);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnlAll);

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

void RecordListView::setColumns(const QString& columns, bool stretch) {
    m_columnSpec = columns;
    m_stretchLast = stretch;
    model->beginResetModel();
    model->records.clear();
    model->kinds.clear();
    model->captions.clear();
    const QStringList parts = columns.split(';');
    for (const QString& part : parts) {
        if (part.startsWith(QLatin1String("[IMAGE]"))) {
            model->kinds << ColumnKind::Picture;
            model->captions << part.mid(7);
        } else if (part.startsWith(QLatin1String("[CLR_PROGRESS]"))) {
            model->kinds << ColumnKind::Progress;
            model->captions << part.mid(14);
        } else {
            model->kinds << ColumnKind::Text;
            model->captions << part;
        }
    }
    model->endResetModel();
    for (int c = 0; c < model->kinds.size(); ++c)
        lvw->setItemDelegateForColumn(
            c, model->kinds[c] == ColumnKind::Progress ? new ProgressDelegate(lvw) : nullptr);
    applyColumnWidths();
    refreshCaption();
}

void RecordListView::applyColumnWidths() {
    const int count = int(model->kinds.size());
    if (count == 0) return;
    const int pictureWidth =
        (model->smallPictures.isEmpty()
             ? kDefaultPictureWidth
             : int(model->smallPictures.first().deviceIndependentSize().width())) +
        4;
    const int textWidth = std::max(20, (lvw->width() - 25) / count);
    int others = 0;
    for (int c = 0; c < count; ++c) {
        int w = textWidth;
        if (model->kinds[c] == ColumnKind::Picture) w = pictureWidth;
        if (model->kinds[c] == ColumnKind::Progress) w = kProgressWidth;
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

void RecordListView::loadRows(const QString& resultText, bool firstIsKey, bool showTips,
                        bool clearFirst) {
    model->beginResetModel();
    if (clearFirst) model->records.clear();
    model->showTips = showTips;
    const QStringList rows = resultText.split('|');
    for (const QString& row : rows) {
        if (row.isEmpty()) continue;
        ListRecord record;
        QStringList fields = row.split('~');
        if (firstIsKey) {
            bool ok = false;
            const int key = fields.takeFirst().toInt(&ok);
            record.key = ok ? key : -1;
        }
        record.values = fields;
        model->records.append(record);
    }
    model->endResetModel();
    refreshCaption();
}

void RecordListView::clear() {
    model->beginResetModel();
    model->records.clear();
    model->endResetModel();
    refreshCaption();
}

void RecordListView::setCaption(const QString& prefix) {
    m_captionPrefix = prefix;
    refreshCaption();
}

QString RecordListView::captionText() const {
    return lblCaption->text();
}

void RecordListView::refreshCaption() {
    const int count = int(model->records.size());
    lblCaption->setText(count == 1 ? m_captionPrefix + QStringLiteral(" (1 Item)")
                                   : m_captionPrefix + QStringLiteral(" (%1 Items)").arg(count));
}

std::optional<int> RecordListView::selectByKey(int key, bool select) {
    if (key == -1) return std::nullopt;
    for (int row = 0; row < model->records.size(); ++row) {
        if (model->records[row].key != key) continue;
        if (select) {
            m_quiet = true;
            const QModelIndex index = model->index(row, 0);
            lvw->scrollTo(index);
            lvw->setCurrentIndex(index);
            lvw->selectRow(row);
            lvw->viewport()->update();
            m_quiet = false;
        }
        return row;
    }
    return std::nullopt;
}

int RecordListView::keyOfRow(int row) const {
    if (row < 0 || row >= model->records.size()) return -1;
    return model->records[row].key;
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
    if (row < 0 || row + 1 >= model->records.size()) {
        lvw->clearSelection();
        lvw->setCurrentIndex(QModelIndex());
    } else {
        const QModelIndex index = model->index(row + 1, 0);
        lvw->setCurrentIndex(index);
        lvw->selectRow(row + 1);
        lvw->scrollTo(index);
    }
    m_quiet = false;
}

void RecordListView::setSelectedValue(int index, const QString& text) {
    const int row = selectedRow();
    if (row < 0 || index < 0) return;
    QStringList& values = model->records[row].values;
    while (values.size() <= index) values.append(QString());
    values[index] = text;
    model->rowChanged(row);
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
    model->smallPictures = pictures;
    if (!pictures.isEmpty()) lvw->setIconSize(pictures.first().deviceIndependentSize().toSize());
    applyColumnWidths();
    lvw->viewport()->update();
}

void RecordListView::setDefinitionLookup(std::function<QString(int key)> lookup) {
    model->definition = std::move(lookup);
}

}  // namespace varnolt
