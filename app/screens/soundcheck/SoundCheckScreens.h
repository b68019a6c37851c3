// Plugs the sound check screen into the main window.
#pragma once

namespace varnolt {

class AppContext;
class MainWindow;

void registerSoundCheckScreens(MainWindow& main, AppContext& context);

}  // namespace varnolt
