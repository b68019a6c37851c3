// Plugs the practice screens into the main window: the theme chooser ("fmeThemes") and the
// practice list ("fmeSpeech"), with the destinations that open them.
#pragma once

namespace varnolt {

class MainWindow;
class AppContext;

// Run by AppContext::start() once the main window and the services exist. The screens take the
// program's analyser client and sound player when they are made.
void registerPracticeScreens(MainWindow& main, AppContext& context);

}  // namespace varnolt
