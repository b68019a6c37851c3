// StartupCheck: what must hold before the program can start. It makes the user's folders, the
// configuration on the first start (a copy of the program folder's default), finds the local
// database (copied once to the user data folder when the user may not write it where it is) and
// rewrites the configuration normalised, which moves a stored password to the secret file.
//
// The caller shows errorText() when run() fails.
#pragma once

#include <QString>

#include <functional>

namespace varnolt {

class AppConfig;

class StartupCheck {
  public:
    // audioOutputProbe tells whether an audio output exists; without one there is none.
    explicit StartupCheck(AppConfig& config, std::function<bool()> audioOutputProbe = {});

    // True when the program can start; else errorText() is "Application startup error: " and
    // the reason.
    bool run();
    QString errorText() const { return m_errorText; }

  private:
    bool runChecks(QString* reason);
    bool ensureConfigFile(QString* reason);
    bool checkLocalDatabase(QString* reason);

    AppConfig& m_config;
    std::function<bool()> m_audioOutputProbe;
    QString m_errorText;
};

}  // namespace varnolt
