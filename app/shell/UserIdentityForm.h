// UserIdentityForm: the small frame that identifies a user, on the log-on screen and in the user
// management wizard's "which profile" step. HOME lists the log-on names to pick from; SERVER and
// WEB ask for the log-on name (typed in capitals) and the password.
#pragma once

#include <QFrame>
#include <QWidget>

#include <functional>

#include "data/Records.h"
#include "shell/UserAccounts.h"
#include "widgets/WidgetStyle.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace varnolt {

class UserIdentityForm : public QFrame {
    Q_OBJECT
  public:
    UserIdentityForm(const WidgetStyle& style, UserAccounts& accounts, QWidget* parent = nullptr);

    void fillLogonList();
    int countLogons() const;
    // Shows the first failure (ShowError) and returns false; on success the identified user is
    // kept (User()).
    bool checkLogon();
    // Everything a successful log-on sets up (speakers, values, models, server).
    void completeLogon();
    const User& user() const { return m_user; }

    QLabel* lblChoose;  // the list's heading (HOME)
    QLabel* lblUserName;
    QLineEdit* edtUserName;
    QLabel* lblPassword;
    QLineEdit* edtPassword;
    QListWidget* lboxNames;

    // Enter in the edits or a double click in the list.
    std::function<void()> onSubmit;

  private:
    UserAccounts& m_accounts;
    User m_user;
    WidgetStyle m_style;
};

}  // namespace varnolt
