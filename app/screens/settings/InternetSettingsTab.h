// InternetSettingsTab: whether the learner's progress is sent for analysis, and (outside a
// school's server) local or web mode with the web group. Applying tells whether the location
// changed: the caller then logs the learner out.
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
    bool m_changed = false;
};

}  // namespace varnolt
