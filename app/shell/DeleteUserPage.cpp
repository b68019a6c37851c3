/*
 * A frame holding one record list of user profiles. fillDeleteList sets four text columns and
 * loads one row per user from the accounts' user repository, each keyed by the user's id.
 * deleteSelectedUser hands the selected key to UserAccounts::deleteUser and returns its result, so
 * the list must be filled before anything can be picked.
 */
#include "shell/DeleteUserPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "config/MessagePresenter.h"
#include "data/UserRepository.h"
#include "widgets/RecordListView.h"

namespace varnolt {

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
    // The rows built below give their four texts in this same column order.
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
    // With nothing picked, a warning is shown and false is returned without touching the accounts.
    if (lvwUsers->selectedCount() < 1) {
        m_accounts.messages().showWarning(m_style.text(QStringLiteral("ERR_USER_DELETE")));
        return false;
    }
    return m_accounts.deleteUser(lvwUsers->selectedKey());
}

}  // namespace varnolt
