/*
 * Edits whether progress is sent for analysis, local or web mode with its group id, and the
 * progress server's address, group key and CA certificate file. refresh fills the widgets from the
 * AppConfig and the stored key file, and hides the mode box when the data is on a school server.
 * Clicking a mode radio enables the group id and sets the send box to match. apply writes the
 * values back, records for locationChanged whether the location moved, and stores a newly typed
 * key in its own file. refresh should run before apply, because apply reads the radio buttons that
 * refresh sets.
 */
#include "screens/settings/InternetSettingsTab.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "config/AppConfig.h"
#include "config/ConnectionSecret.h"
#include "config/LanguageTexts.h"
#include "progress/ProgressServerSettings.h"

namespace varnolt {

InternetSettingsTab::InternetSettingsTab(const LanguageTexts& texts, QWidget* parent)
    : QWidget(parent), m_texts(texts) {
    setObjectName(QStringLiteral("fmeAppSettingsInternet"));
    auto text = [&texts](const char* key, const char* defaultText) {
        return texts.text(QLatin1String(key), QString::fromUtf8(defaultText));
    };
    m_send = new QCheckBox(text("APP_SEND_DATA", "&Send my progress data for analysis"), this);
    m_send->setObjectName(QStringLiteral("cboxSoap"));
    m_mode = new QGroupBox(text("APP_MODE", "Mode"), this);
    m_mode->setObjectName(QStringLiteral("GbMode"));
    m_local = new QRadioButton(text("LOCALMODE", "&Local mode"), m_mode);
    m_local->setObjectName(QStringLiteral("RbLocalMode"));
    m_web = new QRadioButton(text("WEBMODE", "&Web mode"), m_mode);
    m_web->setObjectName(QStringLiteral("RbWebMode"));
    m_groupLabel = new QLabel(text("GROUPID", "&Group id"), m_mode);
    m_groupLabel->setObjectName(QStringLiteral("LblGroupId"));
    m_groupId = new QLineEdit(m_mode);
    m_groupId->setObjectName(QStringLiteral("EdGroupId"));
    m_groupLabel->setBuddy(m_groupId);
    m_note = new QLabel(m_mode);
    m_note->setObjectName(QStringLiteral("LblMode"));
    m_note->setWordWrap(true);

    auto* grid = new QGridLayout(m_mode);
    grid->addWidget(m_local, 0, 0, 1, 2);
    grid->addWidget(m_web, 1, 0, 1, 2);
    grid->addWidget(m_groupLabel, 2, 0);
    grid->addWidget(m_groupId, 2, 1);
    grid->addWidget(m_note, 3, 0, 1, 2);
    m_server = new QGroupBox(text("APP_PROGRESS_SERVER", "Progress server"), this);
    m_server->setObjectName(QStringLiteral("GbProgressServer"));
    m_address = new QLineEdit(m_server);
    m_address->setObjectName(QStringLiteral("EdServerAddress"));
    m_address->setPlaceholderText(QStringLiteral("https://server:8443/progress?wsdl"));
    m_groupKey = new QLineEdit(m_server);
    m_groupKey->setObjectName(QStringLiteral("EdGroupKey"));
    // Password echo. refresh always clears the field, so the stored key itself is never put into
    // it.
    m_groupKey->setEchoMode(QLineEdit::Password);
    m_caFile = new QLineEdit(m_server);
    m_caFile->setObjectName(QStringLiteral("EdCaFile"));
    auto* serverGrid = new QGridLayout(m_server);
    const QList<QPair<QLineEdit*, QString>> fields = {
        {m_address, text("APP_SERVER_ADDRESS", "&Address")},
        {m_groupKey, text("APP_GROUP_KEY", "Group &key")},
        {m_caFile, text("APP_CA_FILE", "&CA certificate file")}};
    for (int row = 0; row < fields.size(); ++row) {
        auto* label = new QLabel(fields[row].second, m_server);
        label->setBuddy(fields[row].first);
        serverGrid->addWidget(label, row, 0);
        serverGrid->addWidget(fields[row].first, row, 1);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_send);
    layout->addWidget(m_mode);
    layout->addWidget(m_server);
    layout->addStretch(1);

    connect(m_web, &QRadioButton::clicked, this, [this] { modeClicked(true); });
    connect(m_local, &QRadioButton::clicked, this, [this] { modeClicked(false); });
}

// The key field stays empty. Its placeholder only signals that the key file named by the
// configuration exists and holds a non-empty value.
void InternetSettingsTab::refresh(const AppConfig& config, bool loggedOn) {
    m_send->setChecked(config.recordData);
    m_address->setText(config.wsdl);
    m_groupKey->clear();
    QString stored;
    const bool hasKey =
        ConnectionSecret::readSecretFile(ProgressServerSettings::groupKeyFile(config), &stored) &&
        !stored.isEmpty();
    m_groupKey->setPlaceholderText(hasKey ? m_texts.text(QStringLiteral("APP_KEY_KEPT"),
                                                         QStringLiteral("(stored; type to replace)"))
                                          : QString());
    m_caFile->setText(config.configString(QStringLiteral("PROGRESS_CA_FILE"), QString()));
    // On a server location the mode box is hidden and its radios, note and group id are not
    // refreshed. apply ignores them in that case.
    if (config.progressLocation == ProgressLocation::Server) {
        m_mode->hide();
        return;
    }
    m_mode->show();
    // The note warns only a logged-on learner that changing the mode will log them off.
    m_note->setText(loggedOn ? m_texts.text(QStringLiteral("LOGOFF_REQUIRED"),
                                            QStringLiteral("Changing this setting will "
                                                           "automatically logoff"))
                             : QString());
    const bool web = config.progressLocation == ProgressLocation::Web;
    m_web->setChecked(web);
    m_local->setChecked(!web);
    m_groupId->setText(QString::number(config.group));
    m_groupLabel->setEnabled(web);
    m_groupId->setEnabled(web);
}

// Choosing web ticks the send box and choosing local unticks it. The learner can still change the
// box afterwards.
void InternetSettingsTab::modeClicked(bool web) {
    m_groupLabel->setEnabled(web);
    m_groupId->setEnabled(web);
    m_send->setChecked(web);
}

void InternetSettingsTab::apply(AppConfig& config) {
    // Reset on every call, so locationChanged reports only this apply.
    m_changed = false;
    if (config.progressLocation != ProgressLocation::Server) {
        // Anything other than Local being checked counts as Web, including the case where neither
        // radio is checked.
        const ProgressLocation chosen =
            m_local->isChecked() ? ProgressLocation::Home : ProgressLocation::Web;
        if (chosen != config.progressLocation) {
            config.progressLocation = chosen;
            m_changed = true;
        }
        if (chosen == ProgressLocation::Web) {
            bool ok = false;
            const int group = m_groupId->text().trimmed().toInt(&ok);
            // A group id that is not a number keeps the stored group. For example, " 7 " stores 7,
            // while an empty field changes nothing.
            if (ok) config.group = group;
        }
    }
    // Web mode always records data, whatever the checkbox says.
    config.recordData = m_send->isChecked() || config.progressLocation == ProgressLocation::Web;
    config.wsdl = m_address->text().trimmed();
    const QString caFile = m_caFile->text().trimmed();
    // The CA file is written only when it differs from the stored value, so an unchanged field
    // adds no configuration entry.
    if (caFile != config.configString(QStringLiteral("PROGRESS_CA_FILE"), QString()))
        config.setConfigValue(QStringLiteral("PROGRESS_CA_FILE"), caFile);
    // The key goes to its own file, readable by the user only; never into the configuration.
    if (!m_groupKey->text().isEmpty())
        ConnectionSecret::writeSecretFile(ProgressServerSettings::groupKeyFile(config),
                                          m_groupKey->text());
    // Cleared so the typed key does not stay in the widget. An empty field on the next apply then
    // keeps the stored key.
    m_groupKey->clear();
}

}  // namespace varnolt
