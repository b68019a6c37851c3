// RecordListModel: the rows of a RecordListView as a Qt table model. Each row is a ListRecord (a
// key and one value per column); the columns say how each value is shown.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariant>

#include <functional>

namespace varnolt {

// One row: its key (-1 for none) and one value per column. A text column shows its value as
// text, a picture column takes an int (the index of a small picture), a progress column an int
// score. An invalid value draws nothing: an item never tried has no score.
struct ListRecord {
    int key = -1;
    QVariantList values;
};

enum class ColumnKind { Text = 0, Picture = 1, Progress = 2 };

struct ListColumn {
    ColumnKind kind = ColumnKind::Text;
    QString caption;
    int width = 0;  // a text column's own width in pixels; 0: a share of the list's width
    // Said before a text cell's value by screen readers (e.g. "best score" before "82"); empty:
    // the value alone.
    QString spokenName = {};
    bool operator==(const ListColumn&) const = default;
};

// The rows as a table model: display texts for text columns, the small picture for picture
// columns, and the score (ScoreRole) for progress columns, which a delegate draws as the
// score's PB_COLOUR picture. Tooltips come from the definition lookup when switched on.
class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Role {
        ScoreRole = Qt::UserRole,      // progress columns: the score to draw
        ValueRole = Qt::UserRole + 1,  // any column: the value as it was given
    };

    explicit RecordListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // New columns clear the rows.
    void setColumns(const QList<ListColumn>& columns);
    const QList<ListColumn>& columns() const { return m_columns; }
    void setRecords(const QList<ListRecord>& records);
    void appendRecords(const QList<ListRecord>& records);
    void clear() { setRecords({}); }
    const QList<ListRecord>& records() const { return m_records; }
    // The first row with the key, -1 when absent (or for key -1).
    int rowOfKey(int key) const;
    // Stores the value in the row's column (the row grows to it) and repaints the row.
    void setValue(int row, int column, const QVariant& value);

    void setSmallPictures(const QList<QPixmap>& pictures) { m_smallPictures = pictures; }
    const QList<QPixmap>& smallPictures() const { return m_smallPictures; }
    void setShowTips(bool on) { m_showTips = on; }
    void setDefinitionLookup(std::function<QString(int key)> lookup) {
        m_definition = std::move(lookup);
    }

  private:
    QList<ListRecord> m_records;
    QList<ListColumn> m_columns;
    QList<QPixmap> m_smallPictures;
    bool m_showTips = false;
    std::function<QString(int key)> m_definition;
};

}  // namespace varnolt
