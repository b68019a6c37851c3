// RecordListView: the list of every database-driven screen. The screen hands it typed rows
// (ListRecord: a key and one value per column) through its model and shows them in a read-only
// report list drawn on demand (a Qt model and view). Screens work with keys, never with row
// positions.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QLabel;
class QTableView;

#include "widgets/WidgetStyle.h"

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

class RecordListView : public QFrame {
    Q_OBJECT
  public:
    explicit RecordListView(const WidgetStyle& style, QWidget* parent = nullptr);

    // Clears rows and sets the columns: a picture column is as wide as the small pictures + 4, a
    // progress column 125 pixels, a text column (list width - 25) / columns. With stretchLast
    // the last column takes the rest of the list's width.
    void setColumns(const QList<ListColumn>& columns, bool stretchLast);
    // The rows go through the model; the caption follows its row count.
    RecordListModel* model() const { return m_model; }
    void setRecords(const QList<ListRecord>& records) { m_model->setRecords(records); }
    void clear();
    // Caption = prefix + " (1 Item)" for one row, else prefix + " (" + count + " Items)".
    void setCaption(const QString& prefix);
    QString captionText() const;
    // The first row with the key; none for key -1 or when absent. With select the row is
    // scrolled into view, focused and selected.
    std::optional<int> selectByKey(int key, bool select);
    // The row's key; -1 for no row.
    int keyOfRow(int row) const;
    int selectedCount() const;
    // The selected row, -1 for none.
    int selectedRow() const;
    int selectedKey() const { return keyOfRow(selectedRow()); }
    // Selects the row after the selected one; after the last row the selection is cleared.
    void selectNext();
    // Stores the value in a column of the selected row and repaints it.
    void setSelectedValue(int column, const QVariant& value);
    void setListEnabled(bool on);
    // Copies size, name and style; a valid colour becomes the text colour.
    void setListFont(const QFont& font, const QColor& colour = QColor());
    // The pictures that picture columns draw from (set by the screen).
    void setSmallPictures(const QList<QPixmap>& pictures);

    // Fired when the user picks a row (click, keyboard); argument: the row's key.
    std::function<void(int key)> onSelect;
    // Fired on a double click or Enter; argument: the row's key.
    std::function<void(int key)> onActivate;

    QFrame* pnlAll;
    QFrame* pnlMiddle;
    QLabel* lblCaption;
    QTableView* lvw;

  protected:
    void resizeEvent(QResizeEvent*) override;

  private:
    void refreshCaption();
    void fireSelect();
    void applyColumnWidths();

    WidgetStyle m_style;
    RecordListModel* m_model;
    QString m_captionPrefix;
    bool m_stretchLast = false;
    bool m_quiet = false;  // selection changed by the program: no OnSelect
};

}  // namespace varnolt
