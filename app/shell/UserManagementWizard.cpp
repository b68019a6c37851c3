/*
 * Runs the modal user-management wizard: a stack of pages, a heading and Previous, Next and Cancel
 * buttons. imgNextClick is the state machine: from the task choice it goes to identify, details or
 * delete, and from there to the result page, calling UserAccounts through the pages at each step.
 * goToStep switches the page and heading. updateButtons follows m_step and m_firstUse. In HOME
 * with no profiles the wizard jumps straight to creating one and cannot be cancelled until it is
 * saved.
 */
#include "shell/UserManagementWizard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "config/MessagePresenter.h"
#include "data/UserRepository.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

namespace {

// These values are also the page indexes in pnlFrameHolder, so the pages must be added below in
// this same order.
enum { StepTask = 0, StepIdentify = 1, StepDetails = 2, StepDelete = 3, StepResult = 4 };

}  // namespace

UserManagementWizard::UserManagementWizard(const WidgetStyle& style, UserAccounts& accounts,
                                           QWidget* parent)
    : QDialog(parent), m_accounts(accounts), m_style(style) {
    setObjectName(QStringLiteral("frmUserManagement"));
    setWindowTitle(
        m_style.text(QStringLiteral("UM_TITLE"), QStringLiteral("User Management Wizard")));
    setModal(true);
    paintBackground(this, m_style.colour(SkinColour::Background));

    lblIns = new QLabel(this);
    lblIns->setObjectName(QStringLiteral("lblIns"));
    lblIns->setFont(m_style.titleFont());
    lblIns->setWordWrap(true);
    lblIns->setMinimumHeight(48);

    pnlFrameHolder = new QStackedWidget(this);
    pnlFrameHolder->setObjectName(QStringLiteral("pnlFrameHolder"));
    paintBackground(pnlFrameHolder, m_style.colour(SkinColour::Control));
    pnlFrameHolder->setFrameShape(QFrame::StyledPanel);

    // The task page offers deleting only where UserAccounts allows it, which is HOME.
    chooseTaskPage = new ChooseTaskPage(m_style, m_accounts.deleteOffered(), pnlFrameHolder);
    identityForm = new UserIdentityForm(m_style, m_accounts, pnlFrameHolder);
    identityForm->layout()->setContentsMargins(24, 16, 24, 16);
    // Enter or a list activation in the identity form acts like Next.
    identityForm->onSubmit = [this] { imgNextClick(); };
    userDetailsPage = new UserDetailsPage(m_style, m_accounts, pnlFrameHolder);
    deleteUserPage = new DeleteUserPage(m_style, m_accounts, pnlFrameHolder);
    startAgainPage = new StartAgainPage(m_style, pnlFrameHolder);
    for (QWidget* frame :
         {static_cast<QWidget*>(chooseTaskPage), static_cast<QWidget*>(identityForm),
          static_cast<QWidget*>(userDetailsPage), static_cast<QWidget*>(deleteUserPage),
          static_cast<QWidget*>(startAgainPage)})
        pnlFrameHolder->addWidget(frame);

    imgPrevious = new SkinButton(
        m_style, QStringLiteral("BTN_PREVIOUS"),
        m_style.text(QStringLiteral("UM_PREVIOUS"), QStringLiteral("Previous")), this);
    imgPrevious->setObjectName(QStringLiteral("imgPrevious"));
    imgPrevious->onClick = [this] { imgPreviousClick(); };
    imgNext = new SkinButton(m_style, QStringLiteral("BTN_NEXT"),
                             m_style.text(QStringLiteral("UM_NEXT"), QStringLiteral("Next")), this);
    imgNext->setObjectName(QStringLiteral("imgNext"));
    imgNext->onClick = [this] { imgNextClick(); };
    imgCancel =
        new SkinButton(m_style, QStringLiteral("BTN_CANCEL"),
                       m_style.text(QStringLiteral("UM_CANCEL"), QStringLiteral("Cancel")), this);
    imgCancel->setObjectName(QStringLiteral("imgCancel"));
    imgCancel->onClick = [this] { imgCancelClick(); };

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(imgPrevious);
    buttons->addStretch(1);
    buttons->addWidget(imgNext);
    buttons->addWidget(imgCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(lblIns);
    layout->addWidget(pnlFrameHolder, 1);
    layout->addLayout(buttons);
    setMinimumSize(600, 440);
    resize(640, 480);
    goToStep(StepTask);
}

// The first-use check runs only on the first show, because by then the profiles can be counted and
// the dialog is on screen to receive the jump.
void UserManagementWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    goToStep(StepTask);
    if (m_accounts.location() == ProgressLocation::Home && identityForm->countLogons() == 0) {
        // First use: the first profile must be made.
        m_firstUse = true;
        // Choice 0 is "create"; imgNextClick then opens the details page for a new profile.
        chooseTaskPage->setChoice(0);
        imgNextClick();
    }
    updateButtons();
}

void UserManagementWizard::goToStep(int newStep) {
    m_step = newStep;
    // There are only four entries, for steps 0 to 3, which is why the guard below skips StepResult
    // and the heading keeps its last text there.
    static const char* const kEys[] = {"UM_TASK_TYPE", "UM_LOGON_PASSWORD", "UM_ENTER_DETAILS",
                                       "UM_SELECT_DELETE"};
    static const char* const kEnglish[] = {
        "What would you like to do?", "Identify the profile you want to change.",
        "Enter the details of the profile.", "Select the profile you want to delete."};
    if (m_step < StepResult)
        lblIns->setText(m_style.text(QLatin1String(kEys[m_step]), QLatin1String(kEnglish[m_step])));
    pnlFrameHolder->setCurrentIndex(m_step);
    updateButtons();
}

void UserManagementWizard::updateButtons() {
    // Previous is offered only on the identify, details and delete steps, and never during first
    // use, so the first profile cannot be backed out of.
    const bool previousShown = !m_firstUse && m_step >= StepIdentify && m_step <= StepDelete;
    imgPrevious->setVisible(previousShown);
    imgPrevious->setEnabled(previousShown);
    imgCancel->setVisible(!m_firstUse);
    imgCancel->setEnabled(!m_firstUse);
    // On the result page Cancel becomes Done, but it still calls reject.
    imgCancel->setSkinKey(m_step == StepResult ? QStringLiteral("BTN_DONE")
                                             : QStringLiteral("BTN_CANCEL"));
    imgCancel->setCaption(
        m_step == StepResult ? m_style.text(QStringLiteral("UM_DONE"), QStringLiteral("Done"))
                             : m_style.text(QStringLiteral("UM_CANCEL"), QStringLiteral("Cancel")));
}

void UserManagementWizard::imgNextClick() {
    switch (m_step) {
        case StepTask: {
            const int task = chooseTaskPage->choice();
            if (task == 0) {
                if (m_accounts.createRefusedByLimit()) {
                    m_accounts.messages().showWarning(
                        m_style.text(QStringLiteral("UM_MAX_PROFILES")));
                    // UserAccounts chooses the step; the delete list is filled only when that step
                    // is the delete page.
                    const int next = m_accounts.stepAfterRefusedCreate();
                    if (next == StepDelete) deleteUserPage->fillDeleteList();
                    goToStep(next);
                } else {
                    // A default User with isEdit false makes validate and save treat it as a new
                    // profile.
                    userDetailsPage->showUser(false, User{});
                    goToStep(StepDetails);
                    userDetailsPage->edtName->setFocus();
                }
            } else if (task == 1) {
                identityForm->fillLogonList();
                goToStep(StepIdentify);
            } else {
                deleteUserPage->fillDeleteList();
                goToStep(StepDelete);
            }
            break;
        }
        case StepIdentify:
            if (identityForm->checkLogon()) {
                // The profile is reloaded from the repository by the identified id, so the details
                // page shows the stored record.
                userDetailsPage->showUser(true,
                                          m_accounts.users().loadUser(identityForm->user().id));
                goToStep(StepDetails);
                userDetailsPage->edtName->setFocus();
            }
            break;
        case StepDetails:
            if (userDetailsPage->validateDetails()) {
                // When the save fails the wizard stays on the details step so the values can be
                // corrected.
                if (!userDetailsPage->saveDetails()) {
                    m_accounts.messages().showError(m_accounts.messageText(
                        {QStringLiteral("UM_NOT_SAVED"),
                         QStringLiteral("The profile could not be saved.")}));
                    break;
                }
                // In HOME, exactly one profile after a save closes the dialog instead of showing
                // the result page.
                if (m_accounts.location() == ProgressLocation::Home &&
                    identityForm->countLogons() == 1) {
                    reject();  // the first profile was just made
                    return;
                }
                startAgainPage->lblMessage->setText(m_style.text(
                    QStringLiteral("UM_SAVED"), QStringLiteral("The profile has been saved.")));
                goToStep(StepResult);
            }
            break;
        case StepDelete:
            if (deleteUserPage->deleteSelectedUser()) {
                startAgainPage->lblMessage->setText(m_style.text(
                    QStringLiteral("UM_DELETED"), QStringLiteral("The profile has been deleted.")));
                goToStep(StepResult);
            }
            break;
        case StepResult:
            // Returning from the result page to the task page ends first-use mode, so Previous and
            // Cancel come back.
            m_firstUse = false;
            goToStep(StepTask);
            break;
    }
    // Called on every path, including failed checks, so the buttons always match the current step.
    updateButtons();
}

void UserManagementWizard::imgPreviousClick() {
    // Uses the same condition as the Previous button's visibility, so a call from elsewhere cannot
    // leave first use.
    if (m_step >= StepIdentify && m_step <= StepDelete && !m_firstUse) goToStep(StepTask);
}

void UserManagementWizard::imgCancelClick() {
    reject();
}

void UserManagementWizard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter in a drop-down list opens it; elsewhere it means Next.
            if (qobject_cast<QComboBox*>(focusWidget())) break;
            imgNextClick();
            return;
        case Qt::Key_Escape:
            // Escape is consumed even during first use, so it cannot close the dialog before a
            // profile exists.
            if (!m_firstUse) imgCancelClick();
            return;
        default:
            break;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace varnolt
