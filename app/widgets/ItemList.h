// ItemList: a scrolling vertical list of row frames with an optional caption row, single
// selection and a hover highlight.
//
// pnlMiddle (DEF_BORDER_COLOR) holds the caption row pnlCaptions (hidden until used) and the
// scroll box sbox, whose panel pnlAll holds the rows top to bottom. Rows are named by their kind's
// prefix plus the smallest free number ("fmeItem1", ...). Selecting a row un-selects every other
// row and fires OnItemSelected. The list takes keyboard focus: Up and Down move the selection over
// the selectable rows, Home and End go to the first and last.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>

#include "widgets/ItemListEntry.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace varnolt {

class ItemList : public QFrame {
    Q_OBJECT
  public:
    explicit ItemList(const WidgetStyle& style, QWidget* parent = nullptr);

    const WidgetStyle& style() const { return m_style; }

    // ---- caption row ----
    void showCaptions();
    // A caption label named "lbl" + the smallest free number; centred text of the given width.
    // Left-aligned captions go after the existing left ones, right-aligned ones before the
    // existing right ones (so the first right caption added ends up rightmost).
    QLabel* addCaption(const QString& text, int width, Qt::Alignment alignment);

    // ---- rows ----
    // Hides the row panel, frees every row and divider, shows the panel again.
    void clear();
    // A two-pixel line in DEF_DIVIDER_COLOR named "pnlSpacer" + a number.
    QWidget* addDivider();
    CaptionEntry* addCaptionRow(const QString& text);
    ItemEntry* addItem(qint32 id, const QString& caption, quint8 tag, int completed, int average);
    LargeItemEntry* addLargeItem(qint32 id, const QString& caption, int completed, int average,
                                const QString& hint, const QString& pictureFile);
    LineEntry* addLineItem(qint32 id, const QString& caption, quint8 tag, int score);
    PhonemeEntry* addPhonemeItem(int phonemeValue, const QString& pictureFile, int score);
    RolePlayEntry* addRolePlayItem(qint32 id, const QString& speaker, bool teacher,
                                      const QString& text);
    // The generic hook for rows made elsewhere (prefixes "phonemeScore", "fmeComparisonItem"):
    // the list takes ownership, names the row prefix + the smallest free number, puts it at the
    // bottom, wires its children and connects its selection, and its hover when hover-enabled.
    void addRow(ItemListEntry* row, const QString& namePrefix);

    // ---- updates by id ----
    void setLargeItemProgress(qint32 id, int completed, int average);
    void setRolePlayScore(qint32 id, int score);

    // ---- selection ----
    // Selects the first row with that id (rows made of parts: their first part).
    void selectById(qint32 id);
    // The id of the selectable row nearest the top; -1 when there is none.
    qint32 firstSelectableId() const;
    // Un-selects every other row, remembers the row's selection id and tag, fires OnItemSelected.
    void itemSelected(ItemListEntry* row);
    // Removes the hover state from every other row.
    void hoverActivated(ItemListEntry* row);
    // Removes the hover state from every row (the mouse left the rows).
    void clearHover();
    // Un-selects every row; the selected id becomes -1.
    void clearSelection();

    qint32 selectedId() const { return m_selectedId; }
    quint8 selectedTag() const { return m_selectedTag; }
    ItemListEntry* selectedRow() const;
    // The rows in list order (dividers excluded).
    QList<ItemListEntry*> rows() const;
    ItemListEntry* findRow(qint32 id) const;

    std::function<void(ItemListEntry*)> onItemSelected;

    QFrame* pnlMiddle;
    QFrame* pnlCaptions;
    QScrollArea* sbox;
    QWidget* pnlAll;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    template <class Row>
    Row* addKind(const QString& prefix);
    void moveSelection(int step);

    WidgetStyle m_style;
    QVBoxLayout* m_rowLayout;
    QHBoxLayout* m_captionLayout;
    int m_leftCaptions = 0;
    qint32 m_selectedId = -1;
    quint8 m_selectedTag = 0;
};

}  // namespace varnolt
