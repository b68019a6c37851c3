/*
 * Serves ListRecord rows to a table view, turning each cell's stored value into what the requested
 * role needs according to its column's kind. setColumns, setRecords and appendRecords announce
 * their changes through the model's reset and insert signals, so attached views and listeners
 * refresh; setValue edits one cell in place and signals its row. Pictures come from the
 * small-picture list by index, and tooltips from the optional definition lookup.
 */
#include "widgets/RecordListModel.h"

#include "widgets/ScoreBar.h"

namespace varnolt {

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent) {}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    // Rows past the end yield an empty value instead of reading outside m_records.
    if (!index.isValid() || index.row() >= m_records.size()) return {};
    const ListRecord& record = m_records[index.row()];
    if (role == Qt::ToolTipRole) {
        // Tooltips belong to the row: every column of a record shows the same definition, and an
        // empty text shows none.
        if (!m_showTips || !m_definition) return {};
        const QString text = m_definition(record.key);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    // Rows without a value in a column draw it empty.
    const QVariant value = record.values.value(index.column());
    // ValueRole hands back even an invalid value, because it is answered before the validity
    // check.
    if (role == ValueRole) return value;
    if (!value.isValid()) return {};
    // A column index past m_columns yields a default ListColumn, so such a cell is treated as
    // text.
    switch (m_columns.value(index.column()).kind) {
        case ColumnKind::Text: {
            if (role == Qt::DisplayRole) return value.toString();
            const QString& spoken = m_columns.value(index.column()).spokenName;
            if (role == Qt::AccessibleTextRole && !spoken.isEmpty())
                return spoken + QLatin1Char(' ') + value.toString();
            break;
        }
        case ColumnKind::Picture:
            if (role == Qt::DecorationRole) {
                bool ok = false;
                const int picture = value.toInt(&ok);
                // A non-numeric or out-of-range index draws no picture.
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
            // Screen readers get the score's hint text in place of the bar picture.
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
    // Rows go with the old columns because their values are laid out column by column.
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
    // Example: with three rows present, appending two announces rows 3 to 4.
    beginInsertRows(QModelIndex(), first, first + int(records.size()) - 1);
    m_records.append(records);
    endInsertRows();
}

int RecordListModel::rowOfKey(int key) const {
    // Key -1 marks a row without a key, so it matches nothing.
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
    // The repaint covers every known column, or reaches the new column when it lies beyond them.
    const int last = std::max(column, int(m_columns.size()) - 1);
    emit dataChanged(index(row, 0), index(row, last));
}

}  // namespace varnolt
