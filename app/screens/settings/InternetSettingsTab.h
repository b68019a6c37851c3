// InternetSettingsTab: whether the learner's progress is sent for analysis, and (outside a
// school's server) local or web mode with the web group; and where the progress server is: its
// address, the group's key and a school's own CA certificate file. The key is never shown: an
// empty field keeps the stored one. Applying tells whether the location changed: the caller then
// logs the learner out.
#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace varnolt {

class AppConfig;
class LanguageTexts;

class InternetSettingsTab : public QWidget {
    Q_OBJECT
  public:
    InternetSettingsTab(const LanguageTexts& texts, QWidget* parent = nullptr);

    void refresh(const AppConfig& config, bool loggedOn);
    void apply(AppConfig& config);
    bool locationChanged() const { return m_changed; }

  private:
    void modeClicked(bool web);

    const LanguageTexts& m_texts;
    QCheckBox* m_send;
    QGroupBox* m_mode;
    QRadioButton* m_local;
    QRadioButton* m_web;
    QLabel* m_groupLabel;
    QLineEdit* m_groupId;
    QLabel* m_note;
    QGroupBox* m_server;
    QLineEdit* m_address;
    QLineEdit* m_groupKey;
    QLineEdit* m_caFile;
    bool m_changed = false;
};

}  // namespace varnolt
