// Plugs the sound lessons into the main window: the phoneme chooser ("fmeSoundLessons") and the
// minimal-pair listening test ("fmeSoundLessonsMinimalPairs"); a phoneme's word lessons open on
// the practice screen. A phoneme said below the pass mark on the practice screen offers its
// lesson and drill, from which a button leads back to the item.
#pragma once

namespace varnolt {

class MainWindow;
class AppContext;

// Run by AppContext::start() after the practice screens are registered.
void registerLessonScreens(MainWindow& main, AppContext& context);

}  // namespace varnolt
