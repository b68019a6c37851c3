// The syllable tables of the pitch, timing and loudness tabs: for the selected word, each
// syllable's learner value against the teacher's as two bars with a comment, and a click on a
// syllable plays it from the learner's or the teacher's recording.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>

#include "screens/components/CItemListItems.h"
#include "screens/feedback/FeedbackRules.h"

class QLabel;
class TfmeItemList;
class TImageHover;
class TScoreBar;

// Plays (word, syllable, teacherRow, phoneme) — the voice recorder's PlaySection.
using TPlaySectionHandler =
    std::function<void(int word, int syllable, bool teacherRow, int phoneme)>;

// One syllable row.
class TfmeComparisonItem : public TfmeItemListItem {
    Q_OBJECT
  public:
    explicit TfmeComparisonItem(QWidget* parent = nullptr);

    void setRow(const QString& wordText, const QString& syllableText, const QString& comment,
                int teacherValue, int learnerValue);
    // 0 learner, 1 teacher.
    void chooseSide(int side);
    int side() const { return m_side; }
    int syllable = 0;

    QLabel* lblWord;
    QWidget* pnlUserSyllable;
    TImageHover* imgHoverUserSyllable;
    QLabel* lblUserSyllable;
    QWidget* pnlTeacherSyllable;
    TImageHover* imgHoverTeacherSyllable;
    QLabel* lblTeacherSyllable;
    TScoreBar* imgStudent;
    TScoreBar* imgTeacher;
    QLabel* lblComments;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int m_side = 0;
};

// The shared table; the three tabs differ in the value, the captions and the comments.
class TfmeComparisonFrame : public QFrame {
    Q_OBJECT
  public:
    TfmeComparisonFrame(TComparisonKind kind, const TLumeriseResult* result,
                        QWidget* parent = nullptr);

    void showWord(int word);
    void setPlayHandler(TPlaySectionHandler handler) { m_play = std::move(handler); }
    TComparisonKind kind() const { return m_kind; }
    int word() const { return m_word; }

    TfmeItemList* fmeItemList;

  private:
    void itemListSelectionChanged(TfmeItemListItem* row);

    TComparisonKind m_kind;
    const TLumeriseResult* m_result;
    TPlaySectionHandler m_play;
    int m_word = -1;
};

class TfmePitch : public TfmeComparisonFrame {
    Q_OBJECT
  public:
    explicit TfmePitch(const TLumeriseResult* result, QWidget* parent = nullptr)
        : TfmeComparisonFrame(TComparisonKind::Pitch, result, parent) {}
};

class TfmeTiming : public TfmeComparisonFrame {
    Q_OBJECT
  public:
    explicit TfmeTiming(const TLumeriseResult* result, QWidget* parent = nullptr)
        : TfmeComparisonFrame(TComparisonKind::Timing, result, parent) {}
};

class TfmeLoudness : public TfmeComparisonFrame {
    Q_OBJECT
  public:
    explicit TfmeLoudness(const TLumeriseResult* result, QWidget* parent = nullptr)
        : TfmeComparisonFrame(TComparisonKind::Loudness, result, parent) {}
};

// A syllable cell: a small play button and the syllable's text.
QWidget* makeSyllableCell(QWidget* parent, const QString& name, TImageHover** button,
                          QLabel** label);
