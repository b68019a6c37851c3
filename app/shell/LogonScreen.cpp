/*
 * Builds the logon frame: a fixed-size panel kept centred, with the logo on the left and the
 * identity form over New profile and Log in buttons on the right. Submitting the form and clicking
 * Log in both run imgLoginClick. That checks the logon, completes it, downloads progress when
 * progress lives on the web, then calls m_onLoggedOn. New profile and firstUseCheck both go
 * through openUserManagement, which refills the logon list afterwards. prepareLogon clears the
 * session's user and the password before a logon. showEvent redraws the logo and puts focus on the
 * first visible input.
 */
#include "shell/LogonScreen.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "config/MessagePresenter.h"
#include "config/Session.h"
#include "data/UserRepository.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

LogonScreen::LogonScreen(const WidgetStyle& style, UserAccounts& accounts, QWidget* parent)
    : QFrame(parent), m_accounts(accounts), m_style(style) {
    setObjectName(QStringLiteral("fmeLogon"));
    pnlAll = new QFrame(this);
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    paintBackground(pnlAll, m_style.colour(SkinColour::Background));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnlAll);

    pnlLogon = new QFrame(pnlAll);
    pnlLogon->setObjectName(QStringLiteral("pnlLogon"));
    paintBackground(pnlLogon, m_style.colour(SkinColour::Control));
    pnlLogon->setFrameShape(QFrame::StyledPanel);
    // The panel does not grow with the window. The grid below only moves it.
    pnlLogon->setFixedSize(720, 380);

    // The panel stays centred however the window is sized.
    auto* centre = new QGridLayout(pnlAll);
    // Rows and columns 0 and 2 take all the spare space, which keeps cell (1,1) centred.
    centre->addWidget(pnlLogon, 1, 1);
    centre->setRowStretch(0, 1);
    centre->setRowStretch(2, 1);
    centre->setColumnStretch(0, 1);
    centre->setColumnStretch(2, 1);

    imgLogo = new QLabel(pnlLogon);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    // The 300x300 box is the bound the logo is scaled into.
    imgLogo->setFixedSize(300, 300);
    imgLogo->setAlignment(Qt::AlignCenter);

    identityForm = new UserIdentityForm(m_style, m_accounts, pnlLogon);
    identityForm->onSubmit = [this] { imgLoginClick(); };

    imgCreateUser = new SkinButton(
        m_style, QStringLiteral("BTN_CREATE_USER"),
        m_style.text(QStringLiteral("CREATE_USER"), QStringLiteral("New profile")), pnlLogon);
    imgCreateUser->setObjectName(QStringLiteral("imgCreateUser"));
    imgCreateUser->onClick = [this] { openUserManagement(); };
    imgLogin =
        new SkinButton(m_style, QStringLiteral("BTN_LOGIN"),
                       m_style.text(QStringLiteral("LOGIN"), QStringLiteral("Log in")), pnlLogon);
    imgLogin->setObjectName(QStringLiteral("imgLogin"));
    imgLogin->onClick = [this] { imgLoginClick(); };

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(imgCreateUser);
    buttons->addStretch(1);
    buttons->addWidget(imgLogin);

    auto* right = new QVBoxLayout;
    right->addWidget(identityForm, 1);
    right->addLayout(buttons);

    auto* panel = new QHBoxLayout(pnlLogon);
    panel->setContentsMargins(24, 24, 24, 24);
    panel->setSpacing(24);
    panel->addWidget(imgLogo);
    panel->addLayout(right, 1);

    // Tab goes from name to password, the name list, Log in, then New profile.
    setTabOrder(identityForm->edtUserName, identityForm->edtPassword);
    setTabOrder(identityForm->edtPassword, identityForm->lboxNames);
    setTabOrder(identityForm->lboxNames, imgLogin);
    setTabOrder(imgLogin, imgCreateUser);
    showLogo();
}

void LogonScreen::showLogo() {
    const qreal dpr = devicePixelRatioF();
    // Fetched first at its natural size only to learn its aspect ratio. A 600x200 logo scales to
    // 300x100 in the box and is then fetched again at that size for the device pixel ratio.
    QPixmap logo = skinPicture(m_style.skin, QStringLiteral("LOGO_IMAGE"), dpr, QSize());
    if (!logo.isNull()) {
        const QSize logical =
            logo.deviceIndependentSize().toSize().scaled(imgLogo->size(), Qt::KeepAspectRatio);
        logo = skinPicture(m_style.skin, QStringLiteral("LOGO_IMAGE"), dpr, logical);
        imgLogo->setPixmap(logo);
    } else {
        // Without a logo picture, the product name is shown instead, at twice the title font's
        // point size and bold.
        imgLogo->setText(m_productName);
        QFont font = m_style.titleFont();
        font.setPointSize(font.pointSize() * 2);
        font.setBold(true);
        imgLogo->setFont(font);
    }
}

void LogonScreen::prepareLogon() {
    imgCreateUser->show();
    // -1 marks that no learner is logged on until the next logon completes.
    m_accounts.session().currentUserId = -1;
    identityForm->edtPassword->clear();
}

void LogonScreen::firstUseCheck() {
    // Only for progress kept at home, and only when the form counts no logons: the first use then
    // opens user management.
    if (m_accounts.location() == ProgressLocation::Home && identityForm->countLogons() <= 0)
        openUserManagement();
}

void LogonScreen::openUserManagement() {
    // The callback is optional. The logon list is refilled either way, so a new profile shows at
    // once.
    if (runUserManagement) runUserManagement();
    identityForm->fillLogonList();
}

bool LogonScreen::imgLoginClick() {
    // A failed check returns false before the logon is completed or any callback runs.
    if (!identityForm->checkLogon()) return false;
    identityForm->completeLogon();
    // Progress is downloaded only for the web location, and only when a download callback is set.
    if (m_accounts.location() == ProgressLocation::Web && m_accounts.downloadProgress)
        m_accounts.downloadProgress();
    if (m_onLoggedOn) m_onLoggedOn();
    return true;
}

void LogonScreen::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Redrawn on each show, since the device pixel ratio may differ from the one seen at
    // construction.
    showLogo();
    // Focus goes to the name field when it is shown, and to the list of names otherwise.
    if (identityForm->edtUserName->isVisibleTo(this))
        identityForm->edtUserName->setFocus();
    else
        identityForm->lboxNames->setFocus();
}

}  // namespace varnolt
