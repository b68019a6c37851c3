/*
 * Drives the frame that identifies a user, in two modes fixed at construction by
 * UserAccounts::typesCredentials. HOME shows a sorted list of log-on names; SERVER and WEB show a
 * name edit in capitals and a password edit. checkLogon sends the chosen or typed values to
 * UserAccounts, shows any error and keeps the resulting user. completeLogon later passes that kept
 * user to UserAccounts::completeLogon, so it relies on an earlier successful checkLogon.
 */
#include "shell/UserIdentityForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "config/MessagePresenter.h"
#include "data/UserRepository.h"

namespace varnolt {

namespace {

// Log-on names are kept in capitals: typing turns into capitals as it goes.
void upperCaseInput(QLineEdit* edit) {
    // Handles only user edits, so the setText below does not trigger it again; the cursor is
    // restored because setText moves it to the end.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

}  // namespace

UserIdentityForm::UserIdentityForm(const WidgetStyle& style, UserAccounts& accounts,
                                   QWidget* parent)
    : QFrame(parent), m_accounts(accounts), m_style(style) {
    setObjectName(QStringLiteral("fmeUserLogin"));
    const QFont title = m_style.titleFont();
    lblChoose = new QLabel(
        m_style.text(QStringLiteral("CHOOSE_USER"), QStringLiteral("Who is practising today?")),
        this);
    lblChoose->setObjectName(QStringLiteral("lblChoose"));
    lblUserName =
        new QLabel(m_style.text(QStringLiteral("USERNAME"), QStringLiteral("User name")), this);
    lblUserName->setObjectName(QStringLiteral("lblUserName"));
    edtUserName = new QLineEdit(this);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    upperCaseInput(edtUserName);
    lblPassword =
        new QLabel(m_style.text(QStringLiteral("PASSWORD"), QStringLiteral("Password")), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    lboxNames = new QListWidget(this);
    lboxNames->setObjectName(QStringLiteral("lboxNames"));
    lboxNames->setSortingEnabled(true);
    lboxNames->setAccessibleName(lblChoose->text());
    lblUserName->setBuddy(edtUserName);
    lblPassword->setBuddy(edtPassword);
    for (QWidget* w : {static_cast<QWidget*>(lblChoose), static_cast<QWidget*>(lblUserName),
                       static_cast<QWidget*>(edtUserName), static_cast<QWidget*>(lblPassword),
                       static_cast<QWidget*>(edtPassword), static_cast<QWidget*>(lboxNames)})
        w->setFont(title);
    edtUserName->setMinimumHeight(32);
    edtPassword->setMinimumHeight(32);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(lblChoose);
    layout->addWidget(lblUserName);
    layout->addWidget(edtUserName);
    layout->addSpacing(6);
    layout->addWidget(lblPassword);
    layout->addWidget(edtPassword);
    layout->addWidget(lboxNames, 1);

    // Exactly one way of identifying is shown: the edits when credentials are typed, otherwise the
    // list and its heading.
    const bool typed = m_accounts.typesCredentials();
    lblUserName->setVisible(typed);
    edtUserName->setVisible(typed);
    lblPassword->setVisible(typed);
    edtPassword->setVisible(typed);
    lboxNames->setVisible(!typed);
    lblChoose->setVisible(!typed);
    if (typed) {
        edtUserName->clear();
        edtPassword->clear();
    } else {
        fillLogonList();
    }
    setTabOrder(edtUserName, edtPassword);
    // Enter or activating a list item does nothing until the owner sets onSubmit.
    auto submit = [this] {
        if (onSubmit) onSubmit();
    };
    connect(edtUserName, &QLineEdit::returnPressed, this, submit);
    connect(edtPassword, &QLineEdit::returnPressed, this, submit);
    connect(lboxNames, &QListWidget::itemActivated, this, submit);
}

void UserIdentityForm::fillLogonList() {
    lboxNames->clear();
    const QueryResult<QString> names = m_accounts.users().listLogons();
    for (const QString& name : names.rows) lboxNames->addItem(name);
    // The first name is preselected, so pressing Enter straight away picks it.
    if (lboxNames->count() > 0) lboxNames->setCurrentRow(0);
}

// Queries the repository on every call; nothing is cached.
int UserIdentityForm::countLogons() const {
    return m_accounts.users().listLogons().count();
}

bool UserIdentityForm::checkLogon() {
    LogonCheck check;
    // The wait cursor is removed before any error is shown, so the message box never appears under
    // it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The mode is read from the widgets' visibility, which the constructor set from the progress
    // location.
    if (edtUserName->isVisibleTo(this)) {
        check = m_accounts.checkTypedLogon(edtUserName->text(), edtPassword->text());
    } else {
        const QListWidgetItem* item = lboxNames->currentItem();
        // With no selected item an empty name is passed, and checkListedLogon reports the failure.
        check = m_accounts.checkListedLogon(item && item->isSelected() ? item->text() : QString());
    }
    QApplication::restoreOverrideCursor();
    // Kept even on failure; the user's Id is then -1.
    m_user = check.user;
    if (!check.ok) {
        m_accounts.messages().showError(m_accounts.messageText(check.error));
        // A wrong password is typed again from scratch.
        if (edtPassword->isVisibleTo(this)) {
            edtPassword->clear();
            edtPassword->setFocus();
        }
        return false;
    }
    return true;
}

// Uses the user kept by the last checkLogon.
void UserIdentityForm::completeLogon() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_accounts.completeLogon(m_user);
    // The password is not left in the edit after the log-on completes.
    edtPassword->clear();
    QApplication::restoreOverrideCursor();
}

}  // namespace varnolt
