/*
 * Runs a modal wizard for creating, changing and deleting user profiles. The dialog holds five
 * frames in a stacked widget, and the step number is also the page index, so the order in which
 * frames are added must match the step enum. imgNextClick moves between steps: from the task
 * choice to the logon check, the details form or the delete list, then to a result page, and from
 * there back to the task choice. Each frame reads from and writes to the shared TUserAccounts and
 * the global database modules. On first use at Home with no logons, the wizard opens straight into
 * creating a profile. Previous and Cancel stay hidden until that profile is saved.
 */
#include "shell/ui/TfrmUserManagement.h"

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

#include "data/DatabaseOperations.h"
#include "screens/components/CVirtualListViewFrame.h"
#include "screens/components/SkinPictures.h"
#include "shell/ui/ShellWidgets.h"
#include "shell/ui/TfmeLogon.h"

namespace {

// Each value is both a wizard state and a pnlFrameHolder page index. StepResult (4) has no entry
// in goToStep's instruction arrays.
enum { StepTask = 0, StepIdentify = 1, StepDetails = 2, StepDelete = 3, StepResult = 4 };

// An empty message means the check passed, so callers can pass every result through here. Nothing
// is shown when the utilities module is absent.
void showMessage(const TUserMessage& message) {
    if (dtmUtilities && !message.IsEmpty()) dtmUtilities->ShowError(message.Text());
}

// A value of a "|"/"~" result text may not hold either separator.
QString listValue(QString text) {
    // For example, a name "A|B" becomes "A B". This keeps FillDeleteList's rows, split on '|', and
    // its columns, split on '~', aligned.
    text.replace(QLatin1Char('|'), QLatin1Char(' '));
    text.replace(QLatin1Char('~'), QLatin1Char(' '));
    return text;
}

// findText returns -1 for text that is not listed, which leaves the non-editable combo with no
// item chosen.
void selectText(QComboBox* combo, const QString& text) {
    combo->setCurrentIndex(combo->findText(text));
}

}  // namespace

// ---- TfmeUserMaintenanceSelector
// -----------------------------------------------------------------

TfmeUserMaintenanceSelector::TfmeUserMaintenanceSelector(bool offerDelete, QWidget* parent)
    : QFrame(parent) {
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
        // Delete is the third task (index 2). Breaking here offers only create and change when
        // deletion is not allowed. Each radio's button id equals its index, and imgNextClick reads
        // that id as task 0, 1 or 2.
        if (i == 2 && !offerDelete) break;
        auto* radio = new QRadioButton(ShellText(tasks[i].first, tasks[i].second), this);
        radio->setObjectName(QStringLiteral("rbTask%1").arg(i));
        radio->setFont(ItemFont());
        rgrpTask->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch(1);
    // Starting with Create checked gives Choice a real button id from the outset.
    SetChoice(0);
}

int TfmeUserMaintenanceSelector::Choice() const {
    // checkedId is -1 when no button is checked. qMax turns that into 0, which means create.
    return qMax(0, rgrpTask->checkedId());
}

void TfmeUserMaintenanceSelector::SetChoice(int choice) {
    // An id with no button, such as 2 when delete is not offered, changes nothing.
    if (QAbstractButton* button = rgrpTask->button(choice)) button->setChecked(true);
}

// ---- TfmeUserDetails
// -----------------------------------------------------------------------------

TfmeUserDetails::TfmeUserDetails(TUserAccounts& accounts_, QWidget* parent)
    : QFrame(parent), accounts(accounts_) {
    setObjectName(QStringLiteral("fmeUserDetails"));
    const QFont font = ItemFont();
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
    // Forces logon names to upper case while the user types. textEdited fires only on user edits,
    // not on setText, so the setText below does not call this again. The cursor is saved and
    // restored because setText moves it to the end. The early return avoids resetting text that is
    // already upper case.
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
    // Returns the label so that rows hidden by edition or location can show or hide their label
    // and field together.
    auto addRow = [&](const QString& key, const QString& english, QWidget* field) {
        auto* label = new QLabel(ShellText(key, english), this);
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
    // Hides the class row from the start in this edition. ShowUser applies the same rule each time
    // it runs.
    if (dtmUtilities && dtmUtilities->Edition == TEdition::PellucanChina) {
        lblClass->hide();
        cboxClass->hide();
    }
    // The lists are filled once here. ShowUser only chooses among them.
    FillDetailLists();
}

// Clears all four lists first so that a second call does not duplicate entries. Without
// dtmOperations, accents and nationalities stay empty, which is why ShowUser checks counts before
// selecting.
void TfmeUserDetails::FillDetailLists() {
    cboxNationality->clear();
    cboxAccents->clear();
    cboxGender->clear();
    cboxClass->clear();
    if (dtmOperations) {
        cboxNationality->addItems(dtmOperations->ListNationalities().Rows);
        QStringList accents = dtmOperations->ListAccentNamesWithThemes().Rows;
        // Before any course is installed no accent has themes yet; a profile still needs one.
        if (accents.isEmpty())
            for (const QList<QVariant>& row :
                 dtmOperations->Database()
                     .Query("SELECT ACC_NAME FROM ACCENTS ORDER BY ACC_NAME")
                     .Rows)
                accents << row.value(0).toString();
        cboxAccents->addItems(accents);
    }
    cboxGender->addItem(ShellText(QStringLiteral("FEMALE_NAME"), QStringLiteral("Female")));
    cboxGender->addItem(ShellText(QStringLiteral("MALE_NAME"), QStringLiteral("Male")));
    // Class names are listed only away from Home. Web passes the utilities' Group (for example,
    // Group 7 lists that group's classes), and any other location passes -1.
    if (dtmOperations && accounts.Location() != TProgressLocation::Home) {
        const int group = accounts.Location() == TProgressLocation::Web && dtmUtilities
                              ? dtmUtilities->Group
                              : -1;
        cboxClass->addItems(dtmOperations->ListClassNames(group).Rows);
    }
}

// Visibility is set before any values because Details reads only the fields visible in this frame.
void TfmeUserDetails::ShowUser(bool edit, const TUser& shown) {
    const TProgressLocation location = accounts.Location();
    const bool home = location == TProgressLocation::Home;
    const TEdition edition = dtmUtilities ? dtmUtilities->Edition : TEdition::Standard;
    lblPassword->setVisible(!home);
    edtPassword->setVisible(!home);
    const bool classShown = !home && edition != TEdition::PellucanChina;
    lblClass->setVisible(classShown);
    cboxClass->setVisible(classShown);
    // This edition hides both accent and nationality, so their values are never read.
    const bool unitsEdition = edition == TEdition::PellucanIndia;
    for (QWidget* w :
         {static_cast<QWidget*>(lblAccent), static_cast<QWidget*>(cboxAccents),
          static_cast<QWidget*>(lblNationality), static_cast<QWidget*>(cboxNationality)})
        w->setVisible(!unitsEdition);

    // Every field is reset first. Creating a profile therefore shows blanks and the first list
    // entries, and editing starts from a known state.
    isEdit = edit;
    user = shown;
    edtName->clear();
    edtLogonName->clear();
    edtEMail->clear();
    edtPassword->clear();
    cboxGender->setCurrentIndex(0);
    if (cboxAccents->count() > 0) cboxAccents->setCurrentIndex(0);
    if (cboxNationality->count() > 0) cboxNationality->setCurrentIndex(0);
    // Fields are filled only for an edit and only when the database module exists. Otherwise an
    // edit shows the blank form.
    if (isEdit && dtmOperations) {
        edtName->setText(user.Name);
        edtLogonName->setText(user.Logon);
        edtEMail->setText(user.Email);
        // The stored value stands for "unchanged"; the edit never shows it.
        edtPassword->setText(user.Password);
        // Male == 1 selects index 1 (Male), and any other value selects Female. Details stores the
        // index back as Male.
        cboxGender->setCurrentIndex(user.Male == 1 ? 1 : 0);
        selectText(cboxNationality, dtmOperations->GetNationalityName(user.NationalityId));
        selectText(cboxAccents, dtmOperations->GetAccentName(user.AccentId));
        // The class is looked up only when its row is shown, using the utilities' Group, or 0 if
        // that module is absent.
        if (classShown)
            selectText(cboxClass, dtmOperations->GetUserClassName(
                                      user.Id, dtmUtilities ? dtmUtilities->Group : 0));
    }
    edtName->setFocus();
}

// isVisibleTo(this) judges visibility relative to this frame, so the result is right even before
// the dialog is on screen. Hidden fields keep TUserDetails defaults; a hidden password, for
// example, comes back empty.
TUserDetails TfmeUserDetails::Details() const {
    TUserDetails details;
    // Name, logon and email are trimmed. The password is taken exactly as typed.
    details.Name = edtName->text().trimmed();
    details.Logon = edtLogonName->text().trimmed();
    details.Email = edtEMail->text().trimmed();
    details.Password = edtPassword->isVisibleTo(this) ? edtPassword->text() : QString();
    // An empty gender list would give -1; the result is clamped to 0.
    details.Male = qMax(0, cboxGender->currentIndex());
    if (cboxAccents->isVisibleTo(this)) details.Accent = cboxAccents->currentText();
    if (cboxNationality->isVisibleTo(this)) details.Nationality = cboxNationality->currentText();
    if (cboxClass->isVisibleTo(this)) details.ClassName = cboxClass->currentText();
    return details;
}

bool TfmeUserDetails::ValidateDetails() {
    // -1 marks a new profile. An edit passes the shown user's id so the check knows which profile
    // is being changed.
    const TUserMessage message = accounts.ValidateDetails(Details(), isEdit ? user.Id : -1);
    showMessage(message);
    return message.IsEmpty();
}

bool TfmeUserDetails::SaveDetails() {
    // Uses the same id rule as ValidateDetails. imgNextClick calls it only after validation
    // passes.
    return accounts.SaveDetails(Details(), isEdit ? user.Id : -1);
}

// ---- TfmeUserDeleteList
// --------------------------------------------------------------------------

TfmeUserDeleteList::TfmeUserDeleteList(TUserAccounts& accounts_, QWidget* parent)
    : QFrame(parent), accounts(accounts_) {
    setObjectName(QStringLiteral("fmeUserDeleteList"));
    lvwUsers = new TfmeVlvw(this);
    lvwUsers->setObjectName(QStringLiteral("lvwUsers"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(lvwUsers);
}

// The columns are reset on every fill. Each row is encoded as id~name~logon~accent~language, and
// the rows are joined with '|'.
void TfmeUserDeleteList::FillDeleteList() {
    lvwUsers->SetColumns(QStringLiteral("Name;Logon;Accent;Native Language"), true);
    lvwUsers->Clear();
    if (!dtmOperations) return;
    QStringList rows;
    for (const TUserListRow& row : dtmOperations->ListUsersWithAccentAndLanguage().Rows)
        rows << QStringList{QString::number(row.Id), listValue(row.Name), listValue(row.Logon),
                            listValue(row.AccentName), listValue(row.Language)}
                    .join(QLatin1Char('~'));
    lvwUsers->LoadRows(rows.join(QLatin1Char('|')), true, false, true);
}

bool TfmeUserDeleteList::DeleteSelectedUser() {
    // With nothing selected, a warning is shown and false is returned, so the wizard stays on the
    // delete page.
    if (lvwUsers->SelectedCount() < 1) {
        if (dtmUtilities) dtmUtilities->ShowWarning(ShellText(QStringLiteral("ERR_USER_DELETE")));
        return false;
    }
    // The account layer's result decides whether the wizard moves on to the result page.
    return accounts.DeleteUser(lvwUsers->SelectedKey());
}

// ---- TfmeUserStartAgain
// --------------------------------------------------------------------------

TfmeUserStartAgain::TfmeUserStartAgain(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("fmeUserStartAgain"));
    // The text is set by imgNextClick just before it switches to StepResult.
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setFont(TitleFont());
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lblIns = new QLabel(ShellText(QStringLiteral("USA_PRESS_NEXT_OR_DONE"),
                                  QStringLiteral("Press Next to do more, or Done to finish.")),
                        this);
    lblIns->setObjectName(QStringLiteral("lblIns"));
    lblIns->setFont(ItemFont());
    lblIns->setAlignment(Qt::AlignCenter);
    lblIns->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    // The stretches above and below keep the message and the instruction vertically centred.
    layout->addStretch(1);
    layout->addWidget(lblMessage);
    layout->addSpacing(16);
    layout->addWidget(lblIns);
    layout->addStretch(1);
}

// ---- TfrmUserManagement
// --------------------------------------------------------------------------

TfrmUserManagement::TfrmUserManagement(TUserAccounts& accounts_, QWidget* parent)
    : QDialog(parent), accounts(accounts_) {
    setObjectName(QStringLiteral("frmUserManagement"));
    setWindowTitle(ShellText(QStringLiteral("UM_TITLE"), QStringLiteral("User Management Wizard")));
    setModal(true);
    PaintBackground(this, SkinColour(TSkinColour::Background));

    lblIns = new QLabel(this);
    lblIns->setObjectName(QStringLiteral("lblIns"));
    lblIns->setFont(TitleFont());
    lblIns->setWordWrap(true);
    lblIns->setMinimumHeight(48);

    pnlFrameHolder = new QStackedWidget(this);
    pnlFrameHolder->setObjectName(QStringLiteral("pnlFrameHolder"));
    PaintBackground(pnlFrameHolder, SkinColour(TSkinColour::Control));
    pnlFrameHolder->setFrameShape(QFrame::StyledPanel);

    // Whether deletion is offered is decided once, when the dialog is built.
    fmeSelector = new TfmeUserMaintenanceSelector(accounts.DeleteOffered(), pnlFrameHolder);
    fmeUserLogin = new TfmeUserLogin(accounts, pnlFrameHolder);
    fmeUserLogin->layout()->setContentsMargins(24, 16, 24, 16);
    // Submitting from the logon frame, for example with Enter, acts like pressing Next.
    fmeUserLogin->OnSubmit = [this] { imgNextClick(); };
    fmeUserDetails = new TfmeUserDetails(accounts, pnlFrameHolder);
    fmeDeleteList = new TfmeUserDeleteList(accounts, pnlFrameHolder);
    fmeStartAgain = new TfmeUserStartAgain(pnlFrameHolder);
    // The add order must match the step enum, because goToStep uses the step as the page index.
    for (QWidget* frame :
         {static_cast<QWidget*>(fmeSelector), static_cast<QWidget*>(fmeUserLogin),
          static_cast<QWidget*>(fmeUserDetails), static_cast<QWidget*>(fmeDeleteList),
          static_cast<QWidget*>(fmeStartAgain)})
        pnlFrameHolder->addWidget(frame);

    imgPrevious = new TShellButton(
        QStringLiteral("BTN_PREVIOUS"),
        ShellText(QStringLiteral("UM_PREVIOUS"), QStringLiteral("Previous")), this);
    imgPrevious->setObjectName(QStringLiteral("imgPrevious"));
    imgPrevious->OnClick = [this] { imgPreviousClick(); };
    imgNext = new TShellButton(QStringLiteral("BTN_NEXT"),
                               ShellText(QStringLiteral("UM_NEXT"), QStringLiteral("Next")), this);
    imgNext->setObjectName(QStringLiteral("imgNext"));
    imgNext->OnClick = [this] { imgNextClick(); };
    imgCancel =
        new TShellButton(QStringLiteral("BTN_CANCEL"),
                         ShellText(QStringLiteral("UM_CANCEL"), QStringLiteral("Cancel")), this);
    imgCancel->setObjectName(QStringLiteral("imgCancel"));
    imgCancel->OnClick = [this] { imgCancelClick(); };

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
    // Sets the first page, its instruction and its buttons before the first show. showEvent resets
    // this again.
    goToStep(StepTask);
}

// The set-up after the base class runs only on the first show, so re-showing a hidden dialog keeps
// its page.
void TfrmUserManagement::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shownOnce) return;
    shownOnce = true;
    goToStep(StepTask);
    // At Home with no logons, Next is pressed on the create choice on the user's behalf. firstUse
    // hides Previous and Cancel and swallows Escape until Next is pressed on the result page.
    if (accounts.Location() == TProgressLocation::Home && fmeUserLogin->CountLogons() == 0) {
        // First use: the first profile must be made.
        firstUse = true;
        fmeSelector->SetChoice(0);
        imgNextClick();
    }
    updateButtons();
}

// The step is stored before the page switch because updateButtons reads it.
void TfrmUserManagement::goToStep(int newStep) {
    step = newStep;
    static const char* const keys[] = {"UM_TASK_TYPE", "UM_LOGON_PASSWORD", "UM_ENTER_DETAILS",
                                       "UM_SELECT_DELETE"};
    static const char* const english[] = {
        "What would you like to do?", "Identify the profile you want to change.",
        "Enter the details of the profile.", "Select the profile you want to delete."};
    // The arrays hold entries only for steps 0–3. The result page keeps the previous instruction,
    // and its message comes from fmeStartAgain.
    if (step < StepResult)
        lblIns->setText(ShellText(QLatin1String(keys[step]), QLatin1String(english[step])));
    pnlFrameHolder->setCurrentIndex(step);
    updateButtons();
}

void TfrmUserManagement::updateButtons() {
    // Previous appears only on the three middle pages and never during first use. The same rule
    // guards imgPreviousClick.
    const bool previousShown = !firstUse && step >= StepIdentify && step <= StepDelete;
    imgPrevious->setVisible(previousShown);
    imgPrevious->setEnabled(previousShown);
    imgCancel->setVisible(!firstUse);
    imgCancel->setEnabled(!firstUse);
    // On the result page Cancel becomes Done. Both still call reject.
    imgCancel->SetSkinKey(step == StepResult ? QStringLiteral("BTN_DONE")
                                             : QStringLiteral("BTN_CANCEL"));
    imgCancel->SetCaption(step == StepResult
                              ? ShellText(QStringLiteral("UM_DONE"), QStringLiteral("Done"))
                              : ShellText(QStringLiteral("UM_CANCEL"), QStringLiteral("Cancel")));
}

// Each case either moves to another step or stays put when a check fails. updateButtons then runs
// in every case.
void TfrmUserManagement::imgNextClick() {
    switch (step) {
        case StepTask: {
            const int task = fmeSelector->Choice();
            if (task == 0) {
                // At the profile limit, a warning is shown and the account layer picks the next
                // step. If that step is delete, the list is filled first, because goToStep only
                // switches the page.
                if (accounts.CreateRefusedByLimit()) {
                    if (dtmUtilities)
                        dtmUtilities->ShowWarning(ShellText(QStringLiteral("UM_MAX_PROFILES")));
                    const int next = accounts.StepAfterRefusedCreate();
                    if (next == StepDelete) fmeDeleteList->FillDeleteList();
                    goToStep(next);
                } else {
                    // An empty TUser with edit false gives a blank create form.
                    fmeUserDetails->ShowUser(false, TUser{});
                    goToStep(StepDetails);
                    fmeUserDetails->edtName->setFocus();
                }
            } else if (task == 1) {
                fmeUserLogin->FillLogonList();
                goToStep(StepIdentify);
            } else {
                fmeDeleteList->FillDeleteList();
                goToStep(StepDelete);
            }
            break;
        }
        case StepIdentify:
            // If the logon check fails, the wizard stays on this page.
            if (fmeUserLogin->CheckLogon() && dtmOperations) {
                fmeUserDetails->ShowUser(true, dtmOperations->LoadUser(fmeUserLogin->User().Id));
                goToStep(StepDetails);
                fmeUserDetails->edtName->setFocus();
            }
            break;
        case StepDetails:
            if (fmeUserDetails->ValidateDetails()) {
                // A save failure keeps the details page open with the user's input intact.
                if (!fmeUserDetails->SaveDetails()) {
                    showMessage({QStringLiteral("UM_NOT_SAVED"),
                                 QStringLiteral("The profile could not be saved.")});
                    break;
                }
                // At Home, exactly one logon after a save closes the dialog, treating the save as
                // the first profile. This also happens after editing when Home has a single
                // profile.
                if (accounts.Location() == TProgressLocation::Home &&
                    fmeUserLogin->CountLogons() == 1) {
                    reject();  // the first profile was just made
                    return;
                }
                fmeStartAgain->lblMessage->setText(ShellText(
                    QStringLiteral("UM_SAVED"), QStringLiteral("The profile has been saved.")));
                goToStep(StepResult);
            }
            break;
        case StepDelete:
            if (fmeDeleteList->DeleteSelectedUser()) {
                fmeStartAgain->lblMessage->setText(ShellText(
                    QStringLiteral("UM_DELETED"), QStringLiteral("The profile has been deleted.")));
                goToStep(StepResult);
            }
            break;
        case StepResult:
            // Next on the result page ends first use and restarts at the task choice.
            firstUse = false;
            goToStep(StepTask);
            break;
    }
    updateButtons();
}

void TfrmUserManagement::imgPreviousClick() {
    if (step >= StepIdentify && step <= StepDelete && !firstUse) goToStep(StepTask);
}

void TfrmUserManagement::imgCancelClick() {
    reject();
}

// Return, Enter and Escape are handled here and not passed to QDialog, so QDialog's own
// default-button handling and Escape closing never run. During first use, Escape is swallowed and
// does nothing.
void TfrmUserManagement::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter in a drop-down list opens it; elsewhere it means Next.
            if (qobject_cast<QComboBox*>(focusWidget())) break;
            imgNextClick();
            return;
        case Qt::Key_Escape:
            if (!firstUse) imgCancelClick();
            return;
        default:
            break;
    }
    QDialog::keyPressEvent(event);
}
