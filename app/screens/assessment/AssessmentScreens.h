// Plugs the assessment screen ("fmeAssessment") into the main window, with the destination that
// opens it at the list (the given assessment selected).
#pragma once

namespace varnolt {

class MainWindow;
class AppContext;

void registerAssessmentScreens(MainWindow& main, AppContext& context);

}  // namespace varnolt
