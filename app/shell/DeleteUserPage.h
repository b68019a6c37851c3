// The user management wizard's delete step (HOME only): the list of profiles, and the deletion of
// the one picked.
#pragma once

#include <QFrame>

#include "shell/UserAccounts.h"
#include "widgets/WidgetStyle.h"

namespace varnolt {

class RecordListView;

class DeleteUserPage : public QFrame {
    Q_OBJECT
  public:
    DeleteUserPage(const WidgetStyle& style, UserAccounts& accounts, QWidget* parent = nullptr);
    void fillDeleteList();
    bool deleteSelectedUser();
    RecordListView* lvwUsers;

  private:
    UserAccounts& m_accounts;
    WidgetStyle m_style;
};

}  // namespace varnolt
