// SettingsDialog: the application settings (Settings > Application Settings): the sound page, the
// database page and the internet page. OK applies the internet page, then the database page and
// the chosen microphone, and writes the configuration; Cancel changes nothing.
#pragma once

#include <QDialog>

class QTabWidget;

namespace varnolt {

class AppConfig;
class LanguageTexts;
class SoundLevelTab;
class DatabaseSettingsTab;
class InternetSettingsTab;

class SettingsDialog : public QDialog {
    Q_OBJECT
  public:
    SettingsDialog(AppConfig& config, const LanguageTexts& texts, bool loggedOn,
                   QWidget* parent = nullptr);

    // After OK: whether the progress location changed (the learner must then be logged out).
    bool locationChanged() const;
    // Whether the configuration file took the values (after OK).
    bool written() const { return m_written; }

    QTabWidget* tabs() const { return m_tabs; }
    SoundLevelTab* soundTab() const { return m_sound; }

    void accept() override;
    void done(int result) override;

  private:
    void refreshTab(int index);

    AppConfig& m_config;
    bool m_loggedOn;
    bool m_written = false;
    QTabWidget* m_tabs;
    SoundLevelTab* m_sound;
    DatabaseSettingsTab* m_database;
    InternetSettingsTab* m_internet;
};

}  // namespace varnolt
