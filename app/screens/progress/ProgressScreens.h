// Plugs the progress screen ("fmeProgress") into the main window, with the destination that
// opens it, and owns what it needs (the progress tracker, the attempt history, the reports).
#pragma once

#include <QList>

#include "data/ProgressTracker.h"

namespace varnolt {

class MainWindow;
class AppContext;
class PhonemeTable;

// The tracker's view of the program's phoneme table.
ProgressTracker::PhonemeSource phonemeSourceOf(PhonemeTable& table);
// A tracker set up for the program's database (its level counts).
void setUpTracker(ProgressTracker& tracker, AppContext& context);

void registerProgressScreens(MainWindow& main, AppContext& context);

}  // namespace varnolt
