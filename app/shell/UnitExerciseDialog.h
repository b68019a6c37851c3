// UnitExerciseDialog: "Select Exercise". In the units edition a unit is a short course of
// themes, each theme one exercise of the unit; the dialog lists the unit's exercises with the
// learner's progress in each, and the learner picks the one to open. The first exercise is
// chosen when the dialog opens, so Enter opens it at once; OK is offered only while an exercise
// is chosen, and Escape or Cancel chooses nothing.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "widgets/WidgetStyle.h"

class QLabel;
class QPushButton;

namespace varnolt {

class ItemList;

class UnitExerciseDialog : public QDialog {
    Q_OBJECT
  public:
    struct Exercise {
        int themeId = -1;
        QString name;
        int completion = 0;
        int average = 0;
    };

    UnitExerciseDialog(const WidgetStyle& style, const QString& unitName,
                       const QList<Exercise>& exercises, QWidget* parent = nullptr);

    // The theme of the exercise chosen; -1 while none is.
    int chosenThemeId() const;

    ItemList* exerciseList() const { return m_list; }
    QPushButton* okButton() const { return m_ok; }

  private:
    ItemList* m_list;
    QLabel* m_heading;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace varnolt
