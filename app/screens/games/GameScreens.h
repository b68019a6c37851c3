// Plugs the theme games into the main window: vocabulary and listening ("fmeThemeVocab") and
// the role play ("fmeThemeRolePlay").
#pragma once

namespace varnolt {

class MainWindow;
class AppContext;

// Run by AppContext::start() after the practice screens are registered.
void registerGameScreens(MainWindow& main, AppContext& context);

}  // namespace varnolt
