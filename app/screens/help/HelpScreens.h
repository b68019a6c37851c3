// Plugs help into the main window: quick help on F1, the help button and the Help menu (the
// character's topic when it is active, else the screen's help page, else the main help file),
// the automatic help after a screen change, the help button's switch for the character, and
// the about box.
#pragma once

#include <QString>

namespace varnolt {

class AppContext;
class HelpAgent;
class MainWindow;
enum class Destination;

// The character's topic for a destination (empty: none).
QString helpTopicOf(Destination destination);

// The agent is a child of the main window (findChild<HelpAgent*>()).
void registerHelpScreens(MainWindow& main, AppContext& context);

}  // namespace varnolt
