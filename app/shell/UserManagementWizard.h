// The user management wizard ("User Management Wizard"): create, edit and (in HOME) delete
// profiles, one step at a time:
//   0 choose the task, 1 identify the profile to edit, 2 enter the details,
//   3 choose a profile to delete, 4 the result.
// Made for one use and freed when it closes. On the first use of a home installation it starts
// on the details step with no way to cancel, so the first profile gets made.
#pragma once

#include <QDialog>

#include "shell/ChooseTaskPage.h"
#include "shell/DeleteUserPage.h"
#include "shell/StartAgainPage.h"
#include "shell/UserAccounts.h"
#include "shell/UserDetailsPage.h"
#include "shell/UserIdentityForm.h"
#include "widgets/WidgetStyle.h"

class QLabel;
class QStackedWidget;

namespace varnolt {

class SkinButton;

class UserManagementWizard : public QDialog {
    Q_OBJECT
  public:
    UserManagementWizard(const WidgetStyle& style, UserAccounts& accounts,
                         QWidget* parent = nullptr);

    int step() const { return m_step; }
    // The buttons' actions, also reached by Enter (Next) and Escape (Cancel).
    void imgNextClick();
    void imgPreviousClick();
    void imgCancelClick();

    QLabel* lblIns;
    QStackedWidget* pnlFrameHolder;
    ChooseTaskPage* chooseTaskPage;
    UserIdentityForm* identityForm;
    UserDetailsPage* userDetailsPage;
    DeleteUserPage* deleteUserPage;
    StartAgainPage* startAgainPage;
    SkinButton* imgPrevious;
    SkinButton* imgNext;
    SkinButton* imgCancel;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void goToStep(int newStep);
    void updateButtons();

    UserAccounts& m_accounts;
    int m_step = 0;
    bool m_firstUse = false;
    bool m_shownOnce = false;
    WidgetStyle m_style;
};

}  // namespace varnolt
