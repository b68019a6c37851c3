// The build's program folder read as the program reads it at start-up (configuration, language
// texts, skin), once per test program, so that widget and screen tests draw with the program's
// own skin keys, colours, fonts and texts. Made on first use, after the test main has pointed
// VARNOLT_HOME at a scratch folder.
#pragma once

#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/Session.h"
#include "config/Skin.h"
#include "widgets/WidgetStyle.h"

namespace varnolt {

struct ProgramLook {
    AppConfig config{QStringLiteral(VARNOLT_SHARE_DIR)};
    LanguageTexts texts;
    Skin skin;

    ProgramLook() {
        texts.load(config);
        skin.load(config.skinFile(), config.placeholders(), texts);
    }
    WidgetStyle style() const { return {skin, texts}; }
};

inline ProgramLook& programLook() {
    static ProgramLook look;
    return look;
}

}  // namespace varnolt
