// Plugs the content pack download into the main window's Tools menu.
#pragma once

namespace varnolt {

class MainWindow;
class AppContext;

void registerPackDownloadScreens(MainWindow& main, AppContext& context);

}  // namespace varnolt
