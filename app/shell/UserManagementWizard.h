// The user management wizard ("User Management Wizard"): create, edit and (in HOME) delete
// profiles, one step at a time:
//   0 choose the task, 1 identify the profile to edit, 2 enter the details,
//   3 choose a profile to delete, 4 the result.
// Made for one use and freed when it closes. On the first use of a home installation it starts
// on the details step with no way to cancel, so the first profile gets made.
#pragma once

#include <QDialog>
#include <QFrame>

#include "data/Records.h"
#include "shell/UserAccounts.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;

#include "widgets/WidgetStyle.h"

namespace varnolt {

class SkinButton;
class UserIdentityForm;
class RecordListView;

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

class UserDetailsPage : public QFrame {
    Q_OBJECT
  public:
    UserDetailsPage(const WidgetStyle& style, UserAccounts& accounts, QWidget* parent = nullptr);

    void fillDetailLists();
    void showUser(bool isEdit, const User& user);
    bool validateDetails();
    bool saveDetails();
    UserDetails details() const;
    bool isEdit() const { return m_isEdit; }

    QLineEdit* edtName;
    QLineEdit* edtLogonName;
    QLineEdit* edtEMail;
    QComboBox* cboxGender;
    QComboBox* cboxAccents;
    QComboBox* cboxNationality;
    QLabel* lblPassword;
    QLineEdit* edtPassword;
    QLabel* lblClass;
    QComboBox* cboxClass;
    QLabel* lblAccent;
    QLabel* lblNationality;

  private:
    UserAccounts& m_accounts;
    bool m_isEdit = false;
    User m_user;
    WidgetStyle m_style;
};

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

class StartAgainPage : public QFrame {
    Q_OBJECT
  public:
    StartAgainPage(const WidgetStyle& style, QWidget* parent = nullptr);
    QLabel* lblMessage;
    QLabel* lblIns;

  private:
    WidgetStyle m_style;
};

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
