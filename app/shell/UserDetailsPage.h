// The user management wizard's details step: name, log-on name, e-mail, password (SERVER and
// WEB), gender, nationality, accent and class of a new or edited profile. The rules that check
// and save them are UserAccounts'.
#pragma once

#include <QFrame>

#include "data/Records.h"
#include "shell/UserAccounts.h"
#include "widgets/WidgetStyle.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace varnolt {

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

}  // namespace varnolt
