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
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

}  // namespace

// ---- TfmeUserLogin
// -------------------------------------------------------------------------------

TfmeUserLogin::TfmeUserLogin(TUserAccounts& accounts_, QWidget* parent)
    : QFrame(parent), accounts(accounts_) {
    setObjectName(QStringLiteral("fmeUserLogin"));
    const QFont title = TitleFont();
    lblChoose = new QLabel(
        ShellText(QStringLiteral("CHOOSE_USER"), QStringLiteral("Who is practising today?")), this);
    lblChoose->setObjectName(QStringLiteral("lblChoose"));
    lblUserName =
        new QLabel(ShellText(QStringLiteral("USERNAME"), QStringLiteral("User name")), this);
    lblUserName->setObjectName(QStringLiteral("lblUserName"));
    edtUserName = new QLineEdit(this);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    upperCaseInput(edtUserName);
    lblPassword =
        new QLabel(ShellText(QStringLiteral("PASSWORD"), QStringLiteral("Password")), this);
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

    const bool typed = accounts.TypesCredentials();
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
        FillLogonList();
    }
    setTabOrder(edtUserName, edtPassword);
    auto submit = [this] {
        if (OnSubmit) OnSubmit();
    };
    connect(edtUserName, &QLineEdit::returnPressed, this, submit);
    connect(edtPassword, &QLineEdit::returnPressed, this, submit);
    connect(lboxNames, &QListWidget::itemActivated, this, submit);
}

void TfmeUserLogin::FillLogonList() {
    lboxNames->clear();
    if (!dtmOperations) return;
    const TRows<QString> names = dtmOperations->ListLogons();
    for (const QString& name : names.Rows) lboxNames->addItem(name);
    if (lboxNames->count() > 0) lboxNames->setCurrentRow(0);
}

int TfmeUserLogin::CountLogons() const {
    return dtmOperations ? dtmOperations->ListLogons().Count() : 0;
}

bool TfmeUserLogin::CheckLogon() {
    TLogonCheck check;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (edtUserName->isVisibleTo(this)) {
        check = accounts.CheckTypedLogon(edtUserName->text(), edtPassword->text());
    } else {
        const QListWidgetItem* item = lboxNames->currentItem();
        check = accounts.CheckListedLogon(item && item->isSelected() ? item->text() : QString());
    }
    QApplication::restoreOverrideCursor();
    user = check.User;
    if (!check.Ok) {
        if (dtmUtilities) dtmUtilities->ShowError(check.Error.Text());
        // A wrong password is typed again from scratch.
        if (edtPassword->isVisibleTo(this)) {
            edtPassword->clear();
            edtPassword->setFocus();
        }
        return false;
    }
    return true;
}

void TfmeUserLogin::CompleteLogon() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    accounts.CompleteLogon(user);
    edtPassword->clear();
    QApplication::restoreOverrideCursor();
}

// ---- TfmeLogon
// -----------------------------------------------------------------------------------

TfmeLogon::TfmeLogon(TUserAccounts& accounts_, QWidget* parent)
    : QFrame(parent), accounts(accounts_) {
    setObjectName(QStringLiteral("fmeLogon"));
    pnlAll = new QFrame(this);
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    PaintBackground(pnlAll, SkinColour(TSkinColour::Background));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnlAll);

    pnlLogon = new QFrame(pnlAll);
    pnlLogon->setObjectName(QStringLiteral("pnlLogon"));
    PaintBackground(pnlLogon, SkinColour(TSkinColour::Control));
    pnlLogon->setFrameShape(QFrame::StyledPanel);
    pnlLogon->setFixedSize(720, 380);

    // The panel stays centred however the window is sized.
    auto* centre = new QGridLayout(pnlAll);
    centre->addWidget(pnlLogon, 1, 1);
    centre->setRowStretch(0, 1);
    centre->setRowStretch(2, 1);
    centre->setColumnStretch(0, 1);
    centre->setColumnStretch(2, 1);

    imgLogo = new QLabel(pnlLogon);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setFixedSize(300, 300);
    imgLogo->setAlignment(Qt::AlignCenter);

    fmeUserLogin = new TfmeUserLogin(accounts, pnlLogon);
    fmeUserLogin->OnSubmit = [this] { imgLoginClick(); };

    imgCreateUser = new TShellButton(
        QStringLiteral("BTN_CREATE_USER"),
        ShellText(QStringLiteral("CREATE_USER"), QStringLiteral("New profile")), pnlLogon);
    imgCreateUser->setObjectName(QStringLiteral("imgCreateUser"));
    imgCreateUser->OnClick = [this] { OpenUserManagement(); };
    imgLogin =
        new TShellButton(QStringLiteral("BTN_LOGIN"),
                         ShellText(QStringLiteral("LOGIN"), QStringLiteral("Log in")), pnlLogon);
    imgLogin->setObjectName(QStringLiteral("imgLogin"));
    imgLogin->OnClick = [this] { imgLoginClick(); };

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
    const qreal dpr = devicePixelRatioF();
    QPixmap logo = SkinPicture(QStringLiteral("LOGO_IMAGE"), dpr, QSize());
    if (!logo.isNull()) {
        const QSize logical =
            logo.deviceIndependentSize().toSize().scaled(imgLogo->size(), Qt::KeepAspectRatio);
        logo = SkinPicture(QStringLiteral("LOGO_IMAGE"), dpr, logical);
        imgLogo->setPixmap(logo);
    } else {
        imgLogo->setText(dtmUtilities ? dtmUtilities->ProductName : QStringLiteral("Varnolt"));
        QFont font = TitleFont();
        font.setPointSize(font.pointSize() * 2);
        font.setBold(true);
        imgLogo->setFont(font);
    }
}

void TfmeLogon::PrepareLogon() {
    imgCreateUser->show();
    if (dtmUtilities) dtmUtilities->CurrentUserId = -1;
    fmeUserLogin->edtPassword->clear();
}

void TfmeLogon::FirstUseCheck() {
    if (accounts.Location() == TProgressLocation::Home && fmeUserLogin->CountLogons() <= 0)
        OpenUserManagement();
}

void TfmeLogon::OpenUserManagement() {
    if (RunUserManagement) RunUserManagement();
    fmeUserLogin->FillLogonList();
}

bool TfmeLogon::imgLoginClick() {
    if (!fmeUserLogin->CheckLogon()) return false;
    fmeUserLogin->CompleteLogon();
    if (onLoggedOn) onLoggedOn();
    return true;
}

void TfmeLogon::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    showLogo();
    if (fmeUserLogin->edtUserName->isVisibleTo(this))
        fmeUserLogin->edtUserName->setFocus();
    else
        fmeUserLogin->lboxNames->setFocus();
}
