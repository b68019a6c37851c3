// The rows of ItemList: the base row ItemListEntry and its kinds.
//
// A row is a frame with a state (0 normal, 1 selected, 2 hovered), an id, a selectable flag, a
// tag byte handed to the list on selection and a hover-enabled flag. Every panel, label and
// picture inside the row takes part: a click anywhere selects the row, the mouse entering it
// hovers it. Rows of other screens (the phoneme-score and comparison rows) derive from
// ItemListEntry and join a list through ItemList::AddRow.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>

#include "widgets/PictureButton.h"
#include "widgets/ScoreBar.h"
#include "widgets/WidgetStyle.h"

class QLabel;

namespace varnolt {

class ItemListEntry : public QFrame {
    Q_OBJECT
  public:
    enum { StateNormal = 0, StateSelected = 1, StateHovered = 2 };

    explicit ItemListEntry(const WidgetStyle& style, QWidget* parent = nullptr);

    int state() const { return m_state; }

    qint32 id = 0;
    bool selectable = true;
    quint8 tag = 0;
    bool hoverEnabled = true;

    // Events the owner (normally the list) sets; argument: this row.
    std::function<void(ItemListEntry*)> onSelect;
    std::function<void(ItemListEntry*)> onHover;

    // Only when selectable: state 1, highlight colour, OnSelect.
    virtual void select();
    // State 0, the parent's colour.
    virtual void unSelect();
    // Only when hover-enabled and not selected: state 2, hover colour, OnHover.
    virtual void hover();
    // From state 2 back to 0 with the parent's colour.
    virtual void leaveHover();
    // What SelectById does with a row: plain rows Select(); rows made of parts choose their first
    // part (ChoosePart 0).
    virtual void selectFirstPart() { select(); }
    // The id the list remembers when this row is selected (rows of parts report their list id).
    virtual qint32 selectionId() const { return id; }

    // Lets every child widget select and hover the row. Called by the list when the row is
    // added, after the row has built its children; a row that adds children later calls it again.
    void wireChildren();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void setState(int newState);
    WidgetStyle m_style;
    // The colour of the normal state; invalid: the parent's colour shows through.
    QColor m_normalColour;

  private:
    int m_state = StateNormal;
};

// A caption row: the text in the title font on the DEF_CONTROL_CONTRAST colour; never selected.
class CaptionEntry : public ItemListEntry {
    Q_OBJECT
  public:
    explicit CaptionEntry(const WidgetStyle& style, QWidget* parent = nullptr);
    void setCaption(const QString& text);
    QString caption() const;
    QLabel* lblCaption;
};

// Caption, a completed bar and an average-score bar, each with its percentage hint.
class ItemEntry : public ItemListEntry {
    Q_OBJECT
  public:
    explicit ItemEntry(const WidgetStyle& style, QWidget* parent = nullptr);
    void setCaption(const QString& text);
    void setProgress(int completed, int average);
    QLabel* lblCaption;
    ScoreBar* imgCompleted;
    ScoreBar* imgAverage;
};

// A picture with its hint, a caption and the completed and average bars under the captions
// "PERC_COMP" and "AVG_SCORE". Used for themes and lesson types.
class LargeItemEntry : public ItemListEntry {
    Q_OBJECT
  public:
    explicit LargeItemEntry(const WidgetStyle& style, QWidget* parent = nullptr);
    void setCaption(const QString& text);
    // The picture file (placeholders resolved); a missing file clears it.
    void setPicture(const QString& fileName, const QString& hint);
    void setProgress(int completed, int average);
    QLabel* lblCaption;
    QLabel* lblCompleted;
    QLabel* lblAverage;
    PictureButton* imgPicture;
    ScoreBar* imgCompleted;
    ScoreBar* imgAverage;
};

// A caption and one score bar.
class LineEntry : public ItemListEntry {
    Q_OBJECT
  public:
    explicit LineEntry(const WidgetStyle& style, QWidget* parent = nullptr);
    void setCaption(const QString& text);
    void setScore(int score);
    QLabel* lblCaption;
    ScoreBar* imgScore;
};

// A phoneme picture and one score bar; the id is the phoneme value.
class PhonemeEntry : public ItemListEntry {
    Q_OBJECT
  public:
    explicit PhonemeEntry(const WidgetStyle& style, QWidget* parent = nullptr);
    void setPicture(const QString& fileName);
    void setScore(int score);
    PictureButton* imgPhoneme;
    ScoreBar* imgScore;
};

// One line of a role play: the speaker's picture ("THEMES_RP_TEACHER_SMALL" or
// "THEMES_RP_YOU_SMALL"), the speaker + ": ", the line's text, and a score bar on learner lines
// only. Not hover-enabled; the score starts at 0.
class RolePlayEntry : public ItemListEntry {
    Q_OBJECT
  public:
    explicit RolePlayEntry(const WidgetStyle& style, QWidget* parent = nullptr);
    void setLine(const QString& speaker, bool teacher, const QString& text);
    void setScore(int score);
    bool isTeacher() const { return m_teacher; }
    PictureButton* imgSpeaker;
    QLabel* lblSpeaker;
    QLabel* lblText;
    ScoreBar* imgScore;

  private:
    bool m_teacher = true;
};

}  // namespace varnolt
