/*
 * Builds the log-on screen. TfmeUserLogin takes either a typed name and password or a choice from
 * a list of log-on names; typesCredentials decides which, once. TfmeLogon centres that form in a
 * panel beside the skin logo, with new-profile and log-in buttons. A log-on runs checkLogon, then
 * completeLogon, then the logged-on callback, and the user found by the check is kept in m_user
 * between the first two steps. Pressing Return in either field, activating a list item and
 * clicking the log-in button all follow that same path.
 */
#include "shell/ui/TfmeLogon.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "data/DatabaseOperations.h"
#include "screens/components/SkinPictures.h"
#include "shell/ui/ShellWidgets.h"

namespace {

// Log-on names are kept in capitals: typing turns into capitals as it goes.
void upperCaseInput(QLineEdit* edit) {
    // textEdited fires only on user edits, so the setText here does not trigger itself again. The
    // cursor is put back where it was: typing 'a' after 'AN' gives 'ANA' with the cursor at 3.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        // Text that is already upper case returns early, so keys such as Backspace leave the text
        // alone.
        if (upper == text) return;
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

}  // namespace

// ---- TfmeUserLogin
// -------------------------------------------------------------------------------

TfmeUserLogin::TfmeUserLogin(TUserAccounts& accounts, QWidget* parent)
    : QFrame(parent), m_accounts(accounts) {
    setObjectName(QStringLiteral("fmeUserLogin"));
    const QFont title = titleFont();
    lblChoose = new QLabel(
        shellText(QStringLiteral("CHOOSE_USER"), QStringLiteral("Who is practising today?")), this);
    lblChoose->setObjectName(QStringLiteral("lblChoose"));
    lblUserName =
        new QLabel(shellText(QStringLiteral("USERNAME"), QStringLiteral("User name")), this);
    lblUserName->setObjectName(QStringLiteral("lblUserName"));
    edtUserName = new QLineEdit(this);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    upperCaseInput(edtUserName);
    lblPassword =
        new QLabel(shellText(QStringLiteral("PASSWORD"), QStringLiteral("Password")), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    lboxNames = new QListWidget(this);
    lboxNames->setObjectName(QStringLiteral("lboxNames"));
    lboxNames->setSortingEnabled(true);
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

    // typesCredentials picks the mode once, at construction: either the typed fields or the list
    // is visible, never both.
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
    // Return in either field and activating a list item all go through onSubmit, which TfmeLogon
    // points at its log-in.
    auto submit = [this] {
        if (onSubmit) onSubmit();
    };
    connect(edtUserName, &QLineEdit::returnPressed, this, submit);
    connect(edtPassword, &QLineEdit::returnPressed, this, submit);
    connect(lboxNames, &QListWidget::itemActivated, this, submit);
}

void TfmeUserLogin::fillLogonList() {
    lboxNames->clear();
    // Without dtmOperations the list stays empty.
    if (!dtmOperations) return;
    const TRows<QString> names = dtmOperations->listLogons();
    for (const QString& name : names.rows) lboxNames->addItem(name);
    // The first row is preselected; with sorting on, that is the first name in sort order.
    if (lboxNames->count() > 0) lboxNames->setCurrentRow(0);
}

int TfmeUserLogin::countLogons() const {
    // Queries the database on each call instead of counting the list, so it also works in typed
    // mode, where the list is never filled.
    return dtmOperations ? dtmOperations->listLogons().count() : 0;
}

bool TfmeUserLogin::checkLogon() {
    TLogonCheck check;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The mode is read from the field's visibility relative to this frame, which holds even before
    // the frame is on screen.
    if (edtUserName->isVisibleTo(this)) {
        check = m_accounts.checkTypedLogon(edtUserName->text(), edtPassword->text());
    } else {
        const QListWidgetItem* item = lboxNames->currentItem();
        // A current item that is not selected counts as no choice and sends an empty name.
        check = m_accounts.checkListedLogon(item && item->isSelected() ? item->text() : QString());
    }
    QApplication::restoreOverrideCursor();
    // The user is stored even when the check fails; only the successful path in imgLoginClick goes
    // on to completeLogon with it.
    m_user = check.user;
    if (!check.ok) {
        // The error message is shown only when dtmUtilities exists.
        if (dtmUtilities) dtmUtilities->showError(check.error.text());
        // A wrong password is typed again from scratch.
        if (edtPassword->isVisibleTo(this)) {
            edtPassword->clear();
            edtPassword->setFocus();
        }
        return false;
    }
    return true;
}

void TfmeUserLogin::completeLogon() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_accounts.completeLogon(m_user);
    // The password is cleared after a good log-on, so it is gone when the screen is shown again.
    edtPassword->clear();
    QApplication::restoreOverrideCursor();
}

// ---- TfmeLogon
// -----------------------------------------------------------------------------------

TfmeLogon::TfmeLogon(TUserAccounts& accounts, QWidget* parent)
    : QFrame(parent), m_accounts(accounts) {
    setObjectName(QStringLiteral("fmeLogon"));
    pnlAll = new QFrame(this);
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    paintBackground(pnlAll, skinColour(TSkinColour::Background));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnlAll);

    pnlLogon = new QFrame(pnlAll);
    pnlLogon->setObjectName(QStringLiteral("pnlLogon"));
    paintBackground(pnlLogon, skinColour(TSkinColour::Control));
    pnlLogon->setFrameShape(QFrame::StyledPanel);
    pnlLogon->setFixedSize(720, 380);

    // The panel stays centred however the window is sized.
    auto* centre = new QGridLayout(pnlAll);
    // Stretch in rows and columns 0 and 2 around cell (1,1) keeps the fixed 720 by 380 panel
    // centred.
    centre->addWidget(pnlLogon, 1, 1);
    centre->setRowStretch(0, 1);
    centre->setRowStretch(2, 1);
    centre->setColumnStretch(0, 1);
    centre->setColumnStretch(2, 1);

    imgLogo = new QLabel(pnlLogon);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setFixedSize(300, 300);
    imgLogo->setAlignment(Qt::AlignCenter);

    fmeUserLogin = new TfmeUserLogin(m_accounts, pnlLogon);
    // Return in the form runs the same path as the log-in button.
    fmeUserLogin->onSubmit = [this] { imgLoginClick(); };

    imgCreateUser = new TShellButton(
        QStringLiteral("BTN_CREATE_USER"),
        shellText(QStringLiteral("CREATE_USER"), QStringLiteral("New profile")), pnlLogon);
    imgCreateUser->setObjectName(QStringLiteral("imgCreateUser"));
    imgCreateUser->onClick = [this] { openUserManagement(); };
    imgLogin =
        new TShellButton(QStringLiteral("BTN_LOGIN"),
                         shellText(QStringLiteral("LOGIN"), QStringLiteral("Log in")), pnlLogon);
    imgLogin->setObjectName(QStringLiteral("imgLogin"));
    imgLogin->onClick = [this] { imgLoginClick(); };

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(imgCreateUser);
    buttons->addStretch(1);
    buttons->addWidget(imgLogin);

    auto* right = new QVBoxLayout;
    right->addWidget(fmeUserLogin, 1);
    right->addLayout(buttons);

    auto* panel = new QHBoxLayout(pnlLogon);
    panel->setContentsMargins(24, 24, 24, 24);
    panel->setSpacing(24);
    panel->addWidget(imgLogo);
    panel->addLayout(right, 1);

    setTabOrder(fmeUserLogin->edtUserName, fmeUserLogin->edtPassword);
    setTabOrder(fmeUserLogin->edtPassword, fmeUserLogin->lboxNames);
    setTabOrder(fmeUserLogin->lboxNames, imgLogin);
    setTabOrder(imgLogin, imgCreateUser);
    showLogo();
}

void TfmeLogon::showLogo() {
    // The logo is first loaded at its natural size to learn its proportions, then loaded again at
    // the size that fits the 300 by 300 label: a 600 by 300 logo becomes 300 by 150.
    const qreal dpr = devicePixelRatioF();
    QPixmap logo = skinPicture(QStringLiteral("LOGO_IMAGE"), dpr, QSize());
    if (!logo.isNull()) {
        const QSize logical =
            logo.deviceIndependentSize().toSize().scaled(imgLogo->size(), Qt::KeepAspectRatio);
        logo = skinPicture(QStringLiteral("LOGO_IMAGE"), dpr, logical);
        imgLogo->setPixmap(logo);
    } else {
        // Without a logo picture, the product name is shown in a bold title font at twice the
        // point size.
        imgLogo->setText(dtmUtilities ? dtmUtilities->productName : QStringLiteral("Varnolt"));
        QFont font = titleFont();
        font.setPointSize(font.pointSize() * 2);
        font.setBold(true);
        imgLogo->setFont(font);
    }
}

void TfmeLogon::prepareLogon() {
    imgCreateUser->show();
    // -1 marks that no user is current.
    if (dtmUtilities) dtmUtilities->currentUserId = -1;
    fmeUserLogin->edtPassword->clear();
}

void TfmeLogon::firstUseCheck() {
    // On the Home location with no profiles yet, user management opens straight away.
    if (m_accounts.location() == TProgressLocation::Home && fmeUserLogin->countLogons() <= 0)
        openUserManagement();
}

void TfmeLogon::openUserManagement() {
    // The list is refilled after user management, so a newly made profile appears in it.
    if (runUserManagement) runUserManagement();
    fmeUserLogin->fillLogonList();
}

bool TfmeLogon::imgLoginClick() {
    // On false the screen stays as it is; checkLogon has already shown the error.
    if (!fmeUserLogin->checkLogon()) return false;
    fmeUserLogin->completeLogon();
    if (m_onLoggedOn) m_onLoggedOn();
    return true;
}

// Each show redraws the logo at the current device pixel ratio and gives focus to whichever input
// the mode shows.
void TfmeLogon::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    showLogo();
    if (fmeUserLogin->edtUserName->isVisibleTo(this))
        fmeUserLogin->edtUserName->setFocus();
    else
        fmeUserLogin->lboxNames->setFocus();
}
