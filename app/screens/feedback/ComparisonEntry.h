// ComparisonEntry: one syllable row of the pitch, timing and loudness tables: the word (first row
// only), the syllable as said by the learner and by the teacher with a play button each, both
// values as bars, and the comment.
#pragma once

#include <QString>

#include "widgets/ItemListEntry.h"
#include "screens/feedback/PracticeServices.h"

class QLabel;

namespace varnolt {

class PictureButton;
class ScoreBar;

class ComparisonEntry : public ItemListEntry {
    Q_OBJECT
  public:
    explicit ComparisonEntry(const PracticeServices& services, QWidget* parent = nullptr);

    void setRow(const QString& wordText, const QString& syllableText, const QString& comment,
                int teacherValue, int learnerValue);
    // 0 learner, 1 teacher.
    void chooseSide(int side);
    int side() const { return m_side; }
    int syllable = 0;

    QLabel* lblWord;
    QWidget* pnlUserSyllable;
    PictureButton* imgHoverUserSyllable;
    QLabel* lblUserSyllable;
    QWidget* pnlTeacherSyllable;
    PictureButton* imgHoverTeacherSyllable;
    QLabel* lblTeacherSyllable;
    ScoreBar* imgLearner;
    ScoreBar* imgTeacher;
    QLabel* lblComments;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int m_side = 0;
    PracticeServices m_services;
};

// A syllable cell: a small play button and the syllable's text.
QWidget* makeSyllableCell(const PracticeServices& services, QWidget* parent, const QString& name,
                          PictureButton** button, QLabel** label);

}  // namespace varnolt
