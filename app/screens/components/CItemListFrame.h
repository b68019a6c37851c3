// TfmeItemList: a scrolling vertical list of row frames with an optional caption row, single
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

#include "screens/components/CItemListItems.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

class TfmeItemList : public QFrame {
    Q_OBJECT
  public:
    explicit TfmeItemList(QWidget* parent = nullptr);

    // ---- caption row ----
    void ShowCaptions();
    // A caption label named "lbl" + the smallest free number; centred text of the given width.
    // Left-aligned captions go after the existing left ones, right-aligned ones before the
    // existing right ones (so the first right caption added ends up rightmost).
    QLabel* AddCaption(const QString& text, int width, Qt::Alignment alignment);

    // ---- rows ----
    // Hides the row panel, frees every row and divider, shows the panel again.
    void Clear();
    // A two-pixel line in DEF_DIVIDER_COLOR named "pnlSpacer" + a number.
    QWidget* AddDivider();
    TfmeItemCaption* AddCaptionRow(const QString& text);
    TfmeItem* AddItem(qint32 id, const QString& caption, quint8 tag, int completed, int average);
    TfmeLargeItem* AddLargeItem(qint32 id, const QString& caption, int completed, int average,
                                const QString& hint, const QString& pictureFile);
    TfmeLineItem* AddLineItem(qint32 id, const QString& caption, quint8 tag, int score);
    TfmePhonemeItem* AddPhonemeItem(int phonemeValue, const QString& pictureFile, int score);
    TfmeRolePlayItem* AddRolePlayItem(qint32 id, const QString& speaker, bool teacher,
                                      const QString& text);
    // The generic hook for rows made elsewhere (prefixes "phonemeScore", "fmeComparisonItem"):
    // the list takes ownership, names the row prefix + the smallest free number, puts it at the
    // bottom, wires its children and connects its selection, and its hover when hover-enabled.
    void AddRow(TfmeItemListItem* row, const QString& namePrefix);

    // ---- updates by id ----
    void SetLargeItemProgress(qint32 id, int completed, int average);
    void SetRolePlayScore(qint32 id, int score);

    // ---- selection ----
    // Selects the first row with that id (rows made of parts: their first part).
    void SelectById(qint32 id);
    // The id of the selectable row nearest the top; -1 when there is none.
    qint32 FirstSelectableId() const;
    // Un-selects every other row, remembers the row's selection id and tag, fires OnItemSelected.
    void ItemSelected(TfmeItemListItem* row);
    // Removes the hover state from every other row.
    void HoverActivated(TfmeItemListItem* row);
    // Removes the hover state from every row (the mouse left the rows).
    void ClearHover();
    // Un-selects every row; the selected id becomes -1.
    void ClearSelection();

    qint32 SelectedId() const { return selectedId; }
    quint8 SelectedTag() const { return selectedTag; }
    TfmeItemListItem* SelectedRow() const;
    // The rows in list order (dividers excluded).
    QList<TfmeItemListItem*> Rows() const;
    TfmeItemListItem* FindRow(qint32 id) const;

    std::function<void(TfmeItemListItem*)> OnItemSelected;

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

    QVBoxLayout* rowLayout;
    QHBoxLayout* captionLayout;
    int leftCaptions = 0;
    qint32 selectedId = -1;
    quint8 selectedTag = 0;
};
