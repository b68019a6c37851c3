// AppUtilities: a transitional bundle of the configuration, the skin, the language texts and the
// session, registered as appUtilities while it lives, for the code that still reads them from
// one program-wide object. New code takes the single services it needs instead.
#pragma once

#include <QString>

#include <functional>

#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/MessagePresenter.h"
#include "config/Session.h"
#include "config/Skin.h"

namespace varnolt {

class AppUtilities : public AppConfig, public Skin, public LanguageTexts, public Session {
  public:
    explicit AppUtilities(const QString& programFolder = QString());
    ~AppUtilities();
    AppUtilities(const AppUtilities&) = delete;
    AppUtilities& operator=(const AppUtilities&) = delete;

    // Runs the start-up check; on failure shows its error text and returns false.
    bool startupCheck();
    QString startupErrorText() const { return m_startupError; }

    void loadLanguage();
    // Loads the skin (after the language) and takes the help file it chooses.
    void loadSkin();

    void showError(const QString& text) const;
    void showWarning(const QString& text) const;
    // Where messages go; null: standard error. The presenter must outlive its use here.
    void setMessagePresenter(MessagePresenter* presenter) { m_presenter = presenter; }
    MessagePresenter& messagePresenter() const;

    // Set before startupCheck to tell whether an audio output exists; none means no.
    std::function<bool()> audioOutputProbe;

  private:
    MessagePresenter* m_presenter = nullptr;
    QString m_startupError;
};

// The one instance while it exists, else null.
extern AppUtilities* appUtilities;

}  // namespace varnolt
