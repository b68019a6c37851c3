// Plugs the dictionary into the main window: its screen ("fmeDictionary") and the way from a
// chosen match to the practice screen.
#pragma once

namespace varnolt {

class MainWindow;
class AppContext;

// Run by AppContext::start() after the practice screens are registered.
void registerDictionaryScreens(MainWindow& main, AppContext& context);

}  // namespace varnolt
