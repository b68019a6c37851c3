/*
 * Builds the modal settings dialog as a tab widget holding the sound, database and internet pages,
 * with an OK/Cancel box under it. All three pages read and write the same AppConfig, which is held
 * by reference. A page is re-read from that config whenever its tab becomes current, and the
 * database and internet pages are also read once at construction. OK stops the sound meter, has
 * the internet, database and sound pages apply their values in that order, and then writes the
 * configuration file. Every way of closing goes through done(), which stops the meter first.
 */
#include "screens/settings/SettingsDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "screens/settings/DatabaseSettingsTab.h"
#include "screens/settings/InternetSettingsTab.h"
#include "screens/settings/SoundLevelTab.h"

namespace varnolt {

// The config is changed in place by accept(), so the caller's AppConfig must outlive the dialog.
// loggedOn is captured once here and passed to every refresh of the internet page.
SettingsDialog::SettingsDialog(AppConfig& config, const LanguageTexts& texts, bool loggedOn,
                               QWidget* parent)
    : QDialog(parent), m_config(config), m_loggedOn(loggedOn) {
    setObjectName(QStringLiteral("frmApplicationSettings"));
    setWindowTitle(texts.text(QStringLiteral("APP_SETTINGS"), QStringLiteral("Application Settings")));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("fmeThreeTabs"));
    m_sound = new SoundLevelTab(config, texts, m_tabs);
    m_database = new DatabaseSettingsTab(texts, m_tabs);
    m_internet = new InternetSettingsTab(texts, m_tabs);
    m_tabs->addTab(m_sound, texts.text(QStringLiteral("APP_SOUND_SETTINGS"), QStringLiteral("&Sound")));
    m_tabs->addTab(m_database,
                   texts.text(QStringLiteral("APP_DBASE_SETTINGS"), QStringLiteral("&Database")));
    m_tabs->addTab(m_internet,
                   texts.text(QStringLiteral("APP_INTERNET_SETTINGS"), QStringLiteral("&Internet")));
    // Connected only after all three addTab calls, so the currentChanged emitted when the first
    // tab is added never reaches refreshTab.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { refreshTab(index); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("imgOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("imgCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(buttons);
    // Every page shows the current values, whichever is looked at first.
    m_database->refresh(config);
    m_internet->refresh(config, loggedOn);
    // Index 0 is normally already current after the first addTab, so this emits no currentChanged.
    // The sound page is filled by the refresh in its own constructor.
    m_tabs->setCurrentIndex(0);
    resize(560, 420);
}

void SettingsDialog::refreshTab(int index) {
    // Index 0 is the sound page, the first tab added. Moving to any other tab stops a running
    // meter, so capture does not go on behind a hidden page.
    if (index != 0) m_sound->stopMeter();
    QWidget* page = m_tabs->widget(index);
    if (page == m_sound)
        m_sound->refresh();
    else if (page == m_database)
        m_database->refresh(m_config);
    else if (page == m_internet)
        m_internet->refresh(m_config, m_loggedOn);
}

bool SettingsDialog::locationChanged() const {
    // result() is Accepted only after accept() has run. After Cancel this returns false, whatever
    // the internet page holds.
    return result() == QDialog::Accepted && m_internet->locationChanged();
}

// The meter stops before the pages apply their values. The pages apply in the order internet,
// database, sound, all into the same AppConfig. m_written only records what writeConfiguration
// returned, and the dialog closes as accepted even when writing failed.
void SettingsDialog::accept() {
    m_sound->stopMeter();
    m_internet->apply(m_config);
    m_database->apply(m_config);
    m_sound->apply(m_config);
    m_written = m_config.writeConfiguration();
    QDialog::accept();
}

void SettingsDialog::done(int result) {
    // OK, Cancel, Escape and closing the window all pass through done(). After accept() this runs
    // a second time, which stopMeter handles because it checks for a capture and stopping idle
    // timers does nothing.
    m_sound->stopMeter();
    QDialog::done(result);
}

}  // namespace varnolt
