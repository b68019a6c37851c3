// The log-on screen (frame "fmeLogon"): the program's logo, the form that identifies the user
// (UserIdentityForm.h) and the log-on and create-user buttons.
//
// HOME lists the log-on names to pick from and asks no password; SERVER and WEB ask for the
// log-on name (typed in capitals) and the password. A failed check shows its message and leaves
// everything as it was, so the learner can correct the entry.
#pragma once

#include <QFrame>
#include <QWidget>

#include <functional>

#include "shell/UserAccounts.h"
#include "shell/UserIdentityForm.h"
#include "widgets/WidgetStyle.h"

class QLabel;

namespace varnolt {

class SkinButton;

class LogonScreen : public QFrame {
    Q_OBJECT
  public:
    LogonScreen(const WidgetStyle& style, UserAccounts& accounts, QWidget* parent = nullptr);

    // Centres the log-on panel, shows the create-user button; nobody is logged on afterwards.
    void prepareLogon();
    void setLogonCallback(std::function<void()> callback) { m_onLoggedOn = std::move(callback); }
    // A home installation without users opens the wizard for the first profile.
    void firstUseCheck();
    void openUserManagement();
    // The log-in button: check, complete, then the callback. False when the check failed.
    bool imgLoginClick();
    void fillLogonList() { identityForm->fillLogonList(); }
    // Shown in place of the skin's logo picture when it has none.
    void setProductName(const QString& name) { m_productName = name; }

    QFrame* pnlAll;
    QFrame* pnlLogon;
    QLabel* imgLogo;
    UserIdentityForm* identityForm;
    SkinButton* imgCreateUser;
    SkinButton* imgLogin;

    // Opens the wizard; the main window sets it (tests replace it).
    std::function<void()> runUserManagement;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showLogo();

    UserAccounts& m_accounts;
    QString m_productName = QStringLiteral("Varnolt");
    std::function<void()> m_onLoggedOn;
    WidgetStyle m_style;
};

}  // namespace varnolt
