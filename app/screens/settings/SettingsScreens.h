// Plugs the settings dialog into the main window's Settings menu.
#pragma once

namespace varnolt {

class AppContext;
class MainWindow;

void registerSettingsScreens(MainWindow& main, AppContext& context);
// Runs the dialog modally; after OK with a changed location the learner is logged out.
void runSettingsDialog(MainWindow& main, AppContext& context);

}  // namespace varnolt
