/*
 * Builds the wizard's details step and moves values between it and UserAccounts. fillDetailLists
 * fills the drop-down lists from the content and user repositories. showUser then fits the visible
 * fields to the progress location and edition and loads the chosen profile. details reads back
 * only the fields still visible. validateDetails and saveDetails hand those values to
 * UserAccounts, with -1 as the id when the profile is new.
 */
#include "shell/UserDetailsPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "config/MessagePresenter.h"
#include "data/ContentRepository.h"
#include "data/UserRepository.h"

namespace varnolt {

namespace {

// findText gives -1 when the text is not listed, and setCurrentIndex(-1) leaves the combo with no
// current item rather than keeping the previous choice.
void selectText(QComboBox* combo, const QString& text) {
    combo->setCurrentIndex(combo->findText(text));
}

// An empty message means the check passed, so nothing is shown.
void showMessage(UserAccounts& accounts, const UserMessage& message) {
    if (!message.isEmpty()) accounts.messages().showError(accounts.messageText(message));
}

}  // namespace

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
    // textEdited fires only for the user's own typing, not for setText, so writing the capitals
    // back does not re-enter this handler. setText moves the cursor to the end, so the saved
    // position is put back and typing in the middle keeps its place.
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
    // In this edition classes are never shown; showUser keeps them hidden as well.
    if (m_accounts.config().edition == Edition::PellucanChina) {
        lblClass->hide();
        cboxClass->hide();
    }
    fillDetailLists();
}

// Clears all four lists first, so calling this again after the database has changed does not add
// duplicate entries.
void UserDetailsPage::fillDetailLists() {
    cboxNationality->clear();
    cboxAccents->clear();
    cboxGender->clear();
    cboxClass->clear();
    {
        cboxNationality->addItems(m_accounts.content().listNationalities().rows);
        // Normally only accents that have themes are offered.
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
    // The gender order must stay female then male, because UserDetails.male is this combo's index.
    cboxGender->addItem(m_style.text(QStringLiteral("FEMALE_NAME"), QStringLiteral("Female")));
    cboxGender->addItem(m_style.text(QStringLiteral("MALE_NAME"), QStringLiteral("Male")));
    // Classes exist only outside HOME. WEB limits them to the configured group; SERVER passes -1.
    if (m_accounts.location() != ProgressLocation::Home) {
        const int group =
            m_accounts.location() == ProgressLocation::Web ? m_accounts.config().group : -1;
        cboxClass->addItems(m_accounts.users().listClassNames(group).rows);
    }
}

// Visibility is set before the fields are filled, because details later decides what to read from
// isVisibleTo.
void UserDetailsPage::showUser(bool edit, const User& shown) {
    const ProgressLocation location = m_accounts.location();
    const bool home = location == ProgressLocation::Home;
    const Edition edition = m_accounts.config().edition;
    lblPassword->setVisible(!home);
    edtPassword->setVisible(!home);
    const bool classShown = !home && edition != Edition::PellucanChina;
    lblClass->setVisible(classShown);
    cboxClass->setVisible(classShown);
    // This edition hides accent and nationality, so details leaves both empty for it.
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
    // The index is reset only when the list has entries, so an empty list stays at no selection.
    if (cboxAccents->count() > 0) cboxAccents->setCurrentIndex(0);
    if (cboxNationality->count() > 0) cboxNationality->setCurrentIndex(0);
    if (m_isEdit) {
        edtName->setText(m_user.name);
        edtLogonName->setText(m_user.logon);
        edtEMail->setText(m_user.email);
        // The stored value stands for "unchanged"; the edit never shows it.
        edtPassword->setText(m_user.password);
        // Any stored value other than 1 shows as female (index 0).
        cboxGender->setCurrentIndex(m_user.male == 1 ? 1 : 0);
        selectText(cboxNationality, m_accounts.content().nationalityName(m_user.nationalityId));
        selectText(cboxAccents, m_accounts.content().accentName(m_user.accentId));
        // The class is selected only when its combo is shown; otherwise it stays empty.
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
    // isVisibleTo asks whether the field would be visible once this page is shown. It therefore
    // works while the page is not the current one, and gives an empty password in HOME.
    details.password = edtPassword->isVisibleTo(this) ? edtPassword->text() : QString();
    // currentIndex is -1 when nothing is selected; that is stored as 0, female.
    details.male = qMax(0, cboxGender->currentIndex());
    if (cboxAccents->isVisibleTo(this)) details.accent = cboxAccents->currentText();
    if (cboxNationality->isVisibleTo(this)) details.nationality = cboxNationality->currentText();
    if (cboxClass->isVisibleTo(this)) details.className = cboxClass->currentText();
    return details;
}

bool UserDetailsPage::validateDetails() {
    // A new profile is checked with id -1, so any existing log-on name counts as taken; an edited
    // one is checked with its own id.
    const UserMessage message = m_accounts.validateDetails(details(), m_isEdit ? m_user.id : -1);
    showMessage(m_accounts, message);
    return message.isEmpty();
}

// Saves without checking again; callers run validateDetails first, as the wizard does.
bool UserDetailsPage::saveDetails() {
    return m_accounts.saveDetails(details(), m_isEdit ? m_user.id : -1);
}

}  // namespace varnolt
