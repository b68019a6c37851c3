// Plugs the practice screens into the main window: the theme chooser ("fmeThemes") and the
// practice list ("fmeSpeech"), with the destinations that open them.
#pragma once

namespace varnolt {

class MainWindow;

// Call once after the main window exists (AppContext::Start). The screens take the
// program's analyser client and sound player when they are made.
void registerPracticeScreens(MainWindow& main);

}  // namespace varnolt
