/*
 * Shows where the progress data is kept and lets only the profile limit be changed. refresh fills
 * the widgets from an AppConfig and remembers the masked connection text it displayed. apply
 * writes back, comparing the field with that remembered text, so an untouched masked string never
 * overwrites the stored connection. refresh sets the combo index by casting the location enum to
 * int, so the combo's item order must follow the enum's values.
 */
#include "screens/settings/DatabaseSettingsTab.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/AppConfig.h"
#include "config/ConnectionSecret.h"
#include "config/LanguageTexts.h"

namespace varnolt {

DatabaseSettingsTab::DatabaseSettingsTab(const LanguageTexts& texts, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("fmeAppSettingsDatabase"));
    auto text = [&texts](const char* key, const char* defaultText) {
        return texts.text(QLatin1String(key), QString::fromUtf8(defaultText));
    };
    auto* box = new QGroupBox(text("APP_DBASE_GROUP", "Database"), this);
    m_location = new QComboBox(box);
    m_location->setObjectName(QStringLiteral("cboxProgData"));
    // In the order of the locations: home, server, web.
    m_location->addItems({text("APP_LOCAL", "Local"), text("APP_NETWORK", "Network"),
                          text("APP_WEB_SERVER", "Web server")});
    m_location->setEnabled(false);
    m_connection = new QLineEdit(box);
    m_connection->setObjectName(QStringLiteral("edtConnectionString"));
    m_connection->setReadOnly(true);
    m_group = new QLineEdit(box);
    m_group->setObjectName(QStringLiteral("edtGroup"));
    m_group->setReadOnly(true);
    m_maxProfiles = new QLineEdit(box);
    m_maxProfiles->setObjectName(QStringLiteral("EdMaxProfiles"));

    auto* form = new QFormLayout(box);
    form->addRow(text("APP_PROGRESS_DATA", "&Progress data"), m_location);
    form->addRow(text("APP_CONN_STRING", "&Connection string"), m_connection);
    form->addRow(text("APP_GROUP", "&Group"), m_group);
    form->addRow(text("MAX_PROFILES", "&Maximum profiles"), m_maxProfiles);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addStretch(1);
}

// Splits the password off and puts the mask in its place, keeping the rest of the string. When
// takePassword reports no password, the string is shown as it is. Only the masked form ever
// reaches the widget.
QString DatabaseSettingsTab::maskedConnection(const QString& connection) {
    QString withoutPassword;
    QString password;
    if (!ConnectionSecret::takePassword(connection, &withoutPassword, &password))
        return connection;
    return ConnectionSecret::addPassword(withoutPassword, QLatin1String(kPasswordMask));
}

void DatabaseSettingsTab::refresh(const AppConfig& config) {
    const bool home = config.progressLocation == ProgressLocation::Home;
    m_location->setCurrentIndex(int(config.progressLocation));
    // A home location has no connection or group: both fields are blanked and disabled, and only
    // the profile limit is editable.
    m_shownConnection = home ? QString() : maskedConnection(config.progressConnectionString());
    m_connection->setText(m_shownConnection);
    m_group->setText(home ? QString() : QString::number(config.group));
    m_connection->setEnabled(!home);
    m_group->setEnabled(!home);
    m_maxProfiles->setEnabled(home);
    m_maxProfiles->setText(QString::number(config.maxProfiles));
}

void DatabaseSettingsTab::apply(AppConfig& config) const {
    // Only a Server location writes the connection and the group. Home and Web locations only
    // write the profile limit below. A group text that is not a number, e.g. "abc" or an empty
    // field, stores -1.
    if (config.progressLocation == ProgressLocation::Server) {
        // The page shows the password masked: an unchanged text keeps the stored value and its
        // password.
        if (m_connection->text() != m_shownConnection)
            config.progressDatabase = m_connection->text();
        bool ok = false;
        const int group = m_group->text().trimmed().toInt(&ok);
        config.group = ok ? group : -1;
        return;
    }
    bool ok = false;
    const int maximum = m_maxProfiles->text().trimmed().toInt(&ok);
    // Text that is blank, not a number, zero or negative keeps the stored limit. For example, "0"
    // or "x" leave it alone, while " 12 " stores 12. An equal value is not written again.
    if (ok && maximum > 0 && maximum != config.maxProfiles) config.maxProfiles = maximum;
}

}  // namespace varnolt
