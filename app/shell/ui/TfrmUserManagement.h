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
#include "shell/ui/UserAccounts.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class TShellButton;
class TfmeUserLogin;
class TfmeVlvw;

class TfmeUserMaintenanceSelector : public QFrame {
    Q_OBJECT
  public:
    TfmeUserMaintenanceSelector(bool offerDelete, QWidget* parent = nullptr);
    int choice() const;  // 0 create, 1 edit, 2 delete
    void setChoice(int choice);
    QButtonGroup* rgrpTask;
};

class TfmeUserDetails : public QFrame {
    Q_OBJECT
  public:
    TfmeUserDetails(TUserAccounts& accounts, QWidget* parent = nullptr);

    void fillDetailLists();
    void showUser(bool isEdit, const TUser& user);
    bool validateDetails();
    bool saveDetails();
    TUserDetails details() const;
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
    TUserAccounts& m_accounts;
    bool m_isEdit = false;
    TUser m_user;
};

class TfmeUserDeleteList : public QFrame {
    Q_OBJECT
  public:
    explicit TfmeUserDeleteList(TUserAccounts& accounts, QWidget* parent = nullptr);
    void fillDeleteList();
    bool deleteSelectedUser();
    TfmeVlvw* lvwUsers;

  private:
    TUserAccounts& m_accounts;
};

class TfmeUserStartAgain : public QFrame {
    Q_OBJECT
  public:
    explicit TfmeUserStartAgain(QWidget* parent = nullptr);
    QLabel* lblMessage;
    QLabel* lblIns;
};

class TfrmUserManagement : public QDialog {
    Q_OBJECT
  public:
    TfrmUserManagement(TUserAccounts& accounts, QWidget* parent = nullptr);

    int step() const { return m_step; }
    // The buttons' actions, also reached by Enter (Next) and Escape (Cancel).
    void imgNextClick();
    void imgPreviousClick();
    void imgCancelClick();

    QLabel* lblIns;
    QStackedWidget* pnlFrameHolder;
    TfmeUserMaintenanceSelector* fmeSelector;
    TfmeUserLogin* fmeUserLogin;
    TfmeUserDetails* fmeUserDetails;
    TfmeUserDeleteList* fmeDeleteList;
    TfmeUserStartAgain* fmeStartAgain;
    TShellButton* imgPrevious;
    TShellButton* imgNext;
    TShellButton* imgCancel;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void goToStep(int newStep);
    void updateButtons();

    TUserAccounts& m_accounts;
    int m_step = 0;
    bool m_firstUse = false;
    bool m_shownOnce = false;
};
