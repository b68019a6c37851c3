#include "shell/UserManagementWizard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "config/MessagePresenter.h"
#include "data/ContentRepository.h"
#include "data/UserRepository.h"
#include "shell/LogonScreen.h"
#include "widgets/RecordListView.h"
#include "widgets/SkinButton.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

namespace {

enum { StepTask = 0, StepIdentify = 1, StepDetails = 2, StepDelete = 3, StepResult = 4 };

void showMessage(UserAccounts& accounts, const UserMessage& message) {
    if (!message.isEmpty()) accounts.messages().showError(accounts.messageText(message));
}

void selectText(QComboBox* combo, const QString& text) {
    combo->setCurrentIndex(combo->findText(text));
}

}  // namespace

// ---- ChooseTaskPage
// -----------------------------------------------------------------

ChooseTaskPage::ChooseTaskPage(const WidgetStyle& style, bool offerDelete, QWidget* parent)
    : QFrame(parent), m_style(style) {
    setObjectName(QStringLiteral("fmeUserMaintenanceSelector"));
    rgrpTask = new QButtonGroup(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 24, 24);
    layout->setSpacing(14);
    const QList<QPair<QString, QString>> tasks = {
        {QStringLiteral("UM_CREATE"), QStringLiteral("Create a new profile")},
        {QStringLiteral("UM_EDIT"), QStringLiteral("Change an existing profile")},
        {QStringLiteral("UM_DELETE"), QStringLiteral("Delete a profile")}};
    for (int i = 0; i < tasks.size(); ++i) {
        if (i == 2 && !offerDelete) break;
        auto* radio = new QRadioButton(m_style.text(tasks[i].first, tasks[i].second), this);
        radio->setObjectName(QStringLiteral("rbTask%1").arg(i));
        radio->setFont(m_style.itemFont());
        rgrpTask->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch(1);
    setChoice(0);
}

int ChooseTaskPage::choice() const {
    return qMax(0, rgrpTask->checkedId());
}

void ChooseTaskPage::setChoice(int choice) {
    if (QAbstractButton* button = rgrpTask->button(choice)) button->setChecked(true);
}

// ---- UserDetailsPage
// -----------------------------------------------------------------------------

UserDetailsPage::UserDetailsPage(const WidgetStyle& style, UserAccounts& accounts, QWidget* parent)
    : QFrame(parent), m_accounts(accounts), m_style(style) {
    setObjectName(QStringLiteral("fmeUserDetails"));
    const QFont font = m_style.itemFont();
    setFont(font);
    auto makeEdit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMinimumWidth(320);
        return edit;
    };
    auto makeCombo = [this](const char* name) {
        auto* combo = new QComboBox(this);  // a drop-down list: only listed values
        combo->setObjectName(QLatin1String(name));
        combo->setEditable(false);
        return combo;
    };
    edtName = makeEdit("edtName");
    edtLogonName = makeEdit("edtLogonName");
    connect(edtLogonName, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int cursor = edtLogonName->cursorPosition();
        edtLogonName->setText(upper);
        edtLogonName->setCursorPosition(cursor);
    });
    edtEMail = makeEdit("edtEMail");
    cboxGender = makeCombo("cboxGender");
    cboxAccents = makeCombo("cboxAccents");
    cboxNationality = makeCombo("cboxNationality");
    edtPassword = makeEdit("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    cboxClass = makeCombo("cboxClass");

    auto* form = new QFormLayout(this);
    form->setContentsMargins(28, 16, 28, 16);
    form->setVerticalSpacing(10);
    form->setHorizontalSpacing(18);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto addRow = [&](const QString& key, const QString& english, QWidget* field) {
        auto* label = new QLabel(m_style.text(key, english), this);
        label->setBuddy(field);
        form->addRow(label, field);
        return label;
    };
    addRow(QStringLiteral("UM_NAME"), QStringLiteral("Name"), edtName);
    addRow(QStringLiteral("UM_LOGON"), QStringLiteral("Logon Name"), edtLogonName);
    addRow(QStringLiteral("UM_EMAIL"), QStringLiteral("Email"), edtEMail);
    addRow(QStringLiteral("UM_GENDER"), QStringLiteral("Gender"), cboxGender);
    lblAccent = addRow(QStringLiteral("UM_ACCENT"), QStringLiteral("Accent"), cboxAccents);
    lblNationality = addRow(QStringLiteral("UM_NATIVE_LANGUAGE"), QStringLiteral("Native Language"),
                            cboxNationality);
    lblPassword = addRow(QStringLiteral("UM_PASSWORD"), QStringLiteral("Password"), edtPassword);
    lblClass = addRow(QStringLiteral("UM_CLASS"), QStringLiteral("Class"), cboxClass);
    if (m_accounts.config().edition == Edition::PellucanChina) {
        lblClass->hide();
        cboxClass->hide();
    }
    fillDetailLists();
}

void UserDetailsPage::fillDetailLists() {
    cboxNationality->clear();
    cboxAccents->clear();
    cboxGender->clear();
    cboxClass->clear();
    {
        cboxNationality->addItems(m_accounts.content().listNationalities().rows);
        QStringList accents = m_accounts.content().listAccentNamesWithThemes().rows;
        // Before any course is installed no accent has themes yet; a profile still needs one.
        if (accents.isEmpty())
            for (const QList<QVariant>& row :
                 m_accounts.content()
                     .database()
                     .query("SELECT ACC_NAME FROM ACCENTS ORDER BY ACC_NAME")
                     .rows)
                accents << row.value(0).toString();
        cboxAccents->addItems(accents);
    }
    cboxGender->addItem(m_style.text(QStringLiteral("FEMALE_NAME"), QStringLiteral("Female")));
    cboxGender->addItem(m_style.text(QStringLiteral("MALE_NAME"), QStringLiteral("Male")));
    if (m_accounts.location() != ProgressLocation::Home) {
        const int group =
            m_accounts.location() == ProgressLocation::Web ? m_accounts.config().group : -1;
        cboxClass->addItems(m_accounts.users().listClassNames(group).rows);
    }
}

void UserDetailsPage::showUser(bool edit, const User& shown) {
    const ProgressLocation location = m_accounts.location();
    const bool home = location == ProgressLocation::Home;
    const Edition edition = m_accounts.config().edition;
    lblPassword->setVisible(!home);
    edtPassword->setVisible(!home);
    const bool classShown = !home && edition != Edition::PellucanChina;
    lblClass->setVisible(classShown);
    cboxClass->setVisible(classShown);
    const bool unitsEdition = edition == Edition::PellucanIndia;
    for (QWidget* w :
         {static_cast<QWidget*>(lblAccent), static_cast<QWidget*>(cboxAccents),
          static_cast<QWidget*>(lblNationality), static_cast<QWidget*>(cboxNationality)})
        w->setVisible(!unitsEdition);

    m_isEdit = edit;
    m_user = shown;
    edtName->clear();
    edtLogonName->clear();
    edtEMail->clear();
    edtPassword->clear();
    cboxGender->setCurrentIndex(0);
    if (cboxAccents->count() > 0) cboxAccents->setCurrentIndex(0);
    if (cboxNationality->count() > 0) cboxNationality->setCurrentIndex(0);
    if (m_isEdit) {
        edtName->setText(m_user.name);
        edtLogonName->setText(m_user.logon);
        edtEMail->setText(m_user.email);
        // The stored value stands for "unchanged"; the edit never shows it.
        edtPassword->setText(m_user.password);
        cboxGender->setCurrentIndex(m_user.male == 1 ? 1 : 0);
        selectText(cboxNationality, m_accounts.content().nationalityName(m_user.nationalityId));
        selectText(cboxAccents, m_accounts.content().accentName(m_user.accentId));
        if (classShown)
            selectText(cboxClass,
                       m_accounts.users().userClassName(m_user.id, m_accounts.config().group));
    }
    edtName->setFocus();
}

UserDetails UserDetailsPage::details() const {
    UserDetails details;
    details.name = edtName->text().trimmed();
    details.logon = edtLogonName->text().trimmed();
    details.email = edtEMail->text().trimmed();
    details.password = edtPassword->isVisibleTo(this) ? edtPassword->text() : QString();
    details.male = qMax(0, cboxGender->currentIndex());
    if (cboxAccents->isVisibleTo(this)) details.accent = cboxAccents->currentText();
    if (cboxNationality->isVisibleTo(this)) details.nationality = cboxNationality->currentText();
    if (cboxClass->isVisibleTo(this)) details.className = cboxClass->currentText();
    return details;
}

bool UserDetailsPage::validateDetails() {
    const UserMessage message = m_accounts.validateDetails(details(), m_isEdit ? m_user.id : -1);
    showMessage(m_accounts, message);
    return message.isEmpty();
}

bool UserDetailsPage::saveDetails() {
    return m_accounts.saveDetails(details(), m_isEdit ? m_user.id : -1);
}

// ---- DeleteUserPage
// --------------------------------------------------------------------------

DeleteUserPage::DeleteUserPage(const WidgetStyle& style, UserAccounts& accounts, QWidget* parent)
    : QFrame(parent), m_accounts(accounts), m_style(style) {
    setObjectName(QStringLiteral("fmeUserDeleteList"));
    lvwUsers = new RecordListView(m_style, this);
    lvwUsers->setObjectName(QStringLiteral("lvwUsers"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(lvwUsers);
}

void DeleteUserPage::fillDeleteList() {
    lvwUsers->setColumns({{ColumnKind::Text, QStringLiteral("Name")},
                          {ColumnKind::Text, QStringLiteral("Logon")},
                          {ColumnKind::Text, QStringLiteral("Accent")},
                          {ColumnKind::Text, QStringLiteral("Native Language")}},
                         true);
    QList<ListRecord> records;
    for (const UserListRow& row : m_accounts.users().listUsersWithAccentAndLanguage().rows)
        records.append({row.id, {row.name, row.logon, row.accentName, row.language}});
    lvwUsers->setRecords(records);
}

bool DeleteUserPage::deleteSelectedUser() {
    if (lvwUsers->selectedCount() < 1) {
        m_accounts.messages().showWarning(m_style.text(QStringLiteral("ERR_USER_DELETE")));
        return false;
    }
    return m_accounts.deleteUser(lvwUsers->selectedKey());
}

// ---- StartAgainPage
// --------------------------------------------------------------------------

StartAgainPage::StartAgainPage(const WidgetStyle& style, QWidget* parent)
    : QFrame(parent), m_style(style) {
    setObjectName(QStringLiteral("fmeUserStartAgain"));
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setFont(m_style.titleFont());
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lblIns = new QLabel(m_style.text(QStringLiteral("USA_PRESS_NEXT_OR_DONE"),
                                     QStringLiteral("Press Next to do more, or Done to finish.")),
                        this);
    lblIns->setObjectName(QStringLiteral("lblIns"));
    lblIns->setFont(m_style.itemFont());
    lblIns->setAlignment(Qt::AlignCenter);
    lblIns->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(lblMessage);
    layout->addSpacing(16);
    layout->addWidget(lblIns);
    layout->addStretch(1);
}

// ---- UserManagementWizard
// --------------------------------------------------------------------------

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

    chooseTaskPage = new ChooseTaskPage(m_style, m_accounts.deleteOffered(), pnlFrameHolder);
    identityForm = new UserIdentityForm(m_style, m_accounts, pnlFrameHolder);
    identityForm->layout()->setContentsMargins(24, 16, 24, 16);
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

void UserManagementWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    goToStep(StepTask);
    if (m_accounts.location() == ProgressLocation::Home && identityForm->countLogons() == 0) {
        // First use: the first profile must be made.
        m_firstUse = true;
        chooseTaskPage->setChoice(0);
        imgNextClick();
    }
    updateButtons();
}

void UserManagementWizard::goToStep(int newStep) {
    m_step = newStep;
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
    const bool previousShown = !m_firstUse && m_step >= StepIdentify && m_step <= StepDelete;
    imgPrevious->setVisible(previousShown);
    imgPrevious->setEnabled(previousShown);
    imgCancel->setVisible(!m_firstUse);
    imgCancel->setEnabled(!m_firstUse);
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
                    const int next = m_accounts.stepAfterRefusedCreate();
                    if (next == StepDelete) deleteUserPage->fillDeleteList();
                    goToStep(next);
                } else {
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
                userDetailsPage->showUser(true,
                                          m_accounts.users().loadUser(identityForm->user().id));
                goToStep(StepDetails);
                userDetailsPage->edtName->setFocus();
            }
            break;
        case StepDetails:
            if (userDetailsPage->validateDetails()) {
                if (!userDetailsPage->saveDetails()) {
                    showMessage(m_accounts, {QStringLiteral("UM_NOT_SAVED"),
                                             QStringLiteral("The profile could not be saved.")});
                    break;
                }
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
            m_firstUse = false;
            goToStep(StepTask);
            break;
    }
    updateButtons();
}

void UserManagementWizard::imgPreviousClick() {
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
            if (!m_firstUse) imgCancelClick();
            return;
        default:
            break;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace varnolt
