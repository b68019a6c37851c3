// The user management wizard's first step: create, edit or (where deleting is offered) delete a
// profile.
#pragma once

#include <QFrame>

#include "widgets/WidgetStyle.h"

class QButtonGroup;

namespace varnolt {

class ChooseTaskPage : public QFrame {
    Q_OBJECT
  public:
    ChooseTaskPage(const WidgetStyle& style, bool offerDelete, QWidget* parent = nullptr);
    int choice() const;  // 0 create, 1 edit, 2 delete
    void setChoice(int choice);
    QButtonGroup* rgrpTask;

  private:
    WidgetStyle m_style;
};

}  // namespace varnolt
