// Plugs the progress screen ("fmeProgress") into the main window, with the destination that
// opens it, and owns its report (the tracker and the history are the program's).
#pragma once

namespace varnolt {

class MainWindow;
class AppContext;

void registerProgressScreens(MainWindow& main, AppContext& context);

}  // namespace varnolt
