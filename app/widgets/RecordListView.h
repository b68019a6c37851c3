// RecordListView: the list of every database-driven screen. It takes a query's result text (rows
// joined by "|", fields by "~"), keeps the rows as records with a key, and shows them in a
// read-only report list drawn on demand (a Qt model and view). Screens work with keys, never with
// row positions.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class QLabel;
class QTableView;

namespace varnolt {

struct ListRecord {
    int key = -1;
    QStringList values;
};

enum class ColumnKind { Text = 0, Picture = 1, Progress = 2 };

// The rows as a table model: display texts for text columns, the small picture for picture
// columns, and the score (Qt::UserRole) for progress columns, which a delegate draws as the
// score's PB_COLOUR picture. Tooltips come from the frame's definition lookup when switched on.
class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit RecordListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QVector<ListRecord> records;
    QList<ColumnKind> kinds;
    QStringList captions;
    QList<QPixmap> smallPictures;
    bool showTips = false;
    std::function<QString(int key)> definition;

    void reset();
    void rowChanged(int row);

  private:
    friend class RecordListView;  // resets the model around its own changes of the records
};

class RecordListView : public QFrame {
    Q_OBJECT
  public:
    explicit RecordListView(QWidget* parent = nullptr);

    // Clears rows and columns and adds one column per ";"-separated part: "[IMAGE]caption" a
    // picture column as wide as the small pictures + 4, "[CLR_PROGRESS]caption" a progress
    // column of 125 pixels, anything else a text column of (list width - 25) / parts. With
    // stretchLast the last column takes the rest of the list's width.
    void setColumns(const QString& columns, bool stretchLast);
    // Adds the rows of a result text. firstIsKey: the first field is the key (-1 when not a
    // number), the rest are the values. Empty rows add nothing. showTips switches the definition
    // tooltip on or off for the list.
    void loadRows(const QString& resultText, bool firstIsKey, bool showTips, bool clearFirst);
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
    // Stores text as Values[index] of the selected row (growing Values) and repaints it.
    void setSelectedValue(int index, const QString& text);
    void setListEnabled(bool on);
    // Copies size, name and style; a valid colour becomes the text colour.
    void setListFont(const QFont& font, const QColor& colour = QColor());
    // The pictures that picture columns draw from (set by the screen).
    void setSmallPictures(const QList<QPixmap>& pictures);
    // The tooltip text of a key when tips are on; by default the item definition of the
    // database operations.
    void setDefinitionLookup(std::function<QString(int key)> lookup);

    const QVector<ListRecord>& records() const { return model->records; }
    QList<ColumnKind> columnKinds() const { return model->kinds; }

    // Fired when the user picks a row (click, keyboard); argument: the row's key.
    std::function<void(int key)> onSelect;
    // Fired on a double click or Enter; argument: the row's key.
    std::function<void(int key)> onActivate;

    QFrame* pnlAll;
    QFrame* pnlMiddle;
    QLabel* lblCaption;
    QTableView* lvw;
    RecordListModel* model;

  protected:
    void resizeEvent(QResizeEvent*) override;

  private:
    void refreshCaption();
    void fireSelect();
    void applyColumnWidths();

    QString m_captionPrefix;
    QString m_columnSpec;
    bool m_stretchLast = false;
    bool m_quiet = false;  // selection changed by the program: no OnSelect
};

}  // namespace varnolt
