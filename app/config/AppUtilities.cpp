/*
 * Ties the configuration to a single program-wide pointer while an instance lives, and sends
 * start-up checks, language and skin loading, and messages through it.
 */
#include "config/AppUtilities.h"

#include "config/StartupCheck.h"

namespace varnolt {

AppUtilities* appUtilities = nullptr;

AppUtilities::AppUtilities(const QString& folder) : AppConfig(folder) {
    // Only the first instance registers. A later one leaves the pointer alone.
    if (!appUtilities) appUtilities = this;
}

AppUtilities::~AppUtilities() {
    // The pointer is cleared only by the instance it names.
    if (appUtilities == this) appUtilities = nullptr;
}

bool AppUtilities::startupCheck() {
    // audioOutputProbe must be set before this call.
    StartupCheck check(*this, audioOutputProbe);
    if (check.run()) {
        m_startupError.clear();
        return true;
    }
    m_startupError = check.errorText();
    showError(m_startupError);
    return false;
}

void AppUtilities::loadLanguage() {
    LanguageTexts::load(*this);
}

void AppUtilities::loadSkin() {
    Skin::load(skinFile(), placeholders(), *this);
    // The help file is chosen only after the skin has loaded.
    helpFile = chooseHelpFile(helpFile);
}

MessagePresenter& AppUtilities::messagePresenter() const {
    // Used whenever no presenter is set.
    static StandardErrorPresenter standardError;
    return m_presenter ? *m_presenter : standardError;
}

void AppUtilities::showError(const QString& text) const {
    messagePresenter().showError(text);
}

void AppUtilities::showWarning(const QString& text) const {
    messagePresenter().present(MessageKind::Warning, productName, text);
}

}  // namespace varnolt
