// The user management wizard's last step: what was done, and how to go on.
#pragma once

#include <QFrame>

#include "widgets/WidgetStyle.h"

class QLabel;

namespace varnolt {

class StartAgainPage : public QFrame {
    Q_OBJECT
  public:
    StartAgainPage(const WidgetStyle& style, QWidget* parent = nullptr);
    QLabel* lblMessage;
    QLabel* lblIns;

  private:
    WidgetStyle m_style;
};

}  // namespace varnolt
