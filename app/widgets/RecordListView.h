// RecordListView: the list of every database-driven screen. The screen hands it typed rows
// (ListRecord: a key and one value per column) through its model and shows them in a read-only
// report list drawn on demand (a Qt model and view). Screens work with keys, never with row
// positions.
#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

#include "widgets/RecordListModel.h"
#include "widgets/WidgetStyle.h"

class QLabel;
class QTableView;

namespace varnolt {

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
    // scrolled into view, focused, selected and chosen (without OnSelect).
    std::optional<int> selectByKey(int key, bool select);
    // The row's key; -1 for no row.
    int keyOfRow(int row) const;
    int selectedCount() const;
    // The selected row, -1 for none.
    int selectedRow() const;
    int selectedKey() const { return keyOfRow(selectedRow()); }
    // The key of the row last chosen (by the user, selectByKey or selectNext); -1 for none. It can
    // differ from the selected row's while the learner walks the list with the keys.
    int chosenKey() const { return m_chosenKey; }
    // Selects the row after the selected one; after the last row the selection is cleared.
    void selectNext();
    // Stores the value in a column of the selected row and repaints it.
    void setSelectedValue(int column, const QVariant& value);
    // For lists where the highlighted row is the one in use (a game typing into its word): keys
    // that move the highlight choose the row they reach.
    void setMovingChooses(bool on) { m_movingChooses = on; }
    void setListEnabled(bool on);
    // Copies size, name and style; a valid colour becomes the text colour.
    void setListFont(const QFont& font, const QColor& colour = QColor());
    // The pictures that picture columns draw from (set by the screen).
    void setSmallPictures(const QList<QPixmap>& pictures);

    // Fired when the user chooses a row: a click, or Enter on the highlighted row (keys that only
    // move the highlight choose nothing); not again for the row already chosen. Argument: the
    // row's key.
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
    void choose(int row);
    void applyColumnWidths();

    WidgetStyle m_style;
    RecordListModel* m_model;
    QString m_captionPrefix;
    bool m_stretchLast = false;
    bool m_quiet = false;    // selection changed by the program: no OnSelect
    bool m_keyMove = false;  // selection moved by a key: no OnSelect before Enter
    int m_chosenKey = -1;
    bool m_movingChooses = false;
};

}  // namespace varnolt
