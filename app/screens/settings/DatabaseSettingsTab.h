// DatabaseSettingsTab: where the progress is kept. The location, the connection string and the
// group are shown, never edited here (a school sets them up); the maximum number of learner
// profiles can be changed in a home installation. The connection string's password is shown
// masked and never leaves the configuration through this page.
#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace varnolt {

class AppConfig;
class LanguageTexts;

class DatabaseSettingsTab : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kPasswordMask = "********";

    DatabaseSettingsTab(const LanguageTexts& texts, QWidget* parent = nullptr);

    void refresh(const AppConfig& config);
    void apply(AppConfig& config) const;

    // The connection string as shown: its password, if any, replaced by the mask.
    static QString maskedConnection(const QString& connection);

  private:
    QComboBox* m_location;
    QLineEdit* m_connection;
    QLineEdit* m_group;
    QLineEdit* m_maxProfiles;
    QString m_shownConnection;
};

}  // namespace varnolt
