// Plugs the sound lessons into the main window: the phoneme chooser ("fmeSoundLessons") and the
// minimal-pair listening test ("fmeSoundLessonsMinimalPairs"); a phoneme's word lessons open on
// the practice screen.
#pragma once

namespace varnolt {

class MainWindow;
class AppContext;
class PronunciationTab;

// Run by AppContext::start() after the practice screens are registered.
void registerLessonScreens(MainWindow& main, AppContext& context);

// Lets the tab offer a badly said phoneme's sound lesson and minimal-pair drill.
void offerLessonsFrom(PronunciationTab& tab, MainWindow& window, AppContext& program);

}  // namespace varnolt
