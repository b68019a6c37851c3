/*
 * Defines the shared navigation state; the three service pointers start null.
 */
#include "shell/NavigationState.h"

namespace varnolt {

NavigationState appNavigation;
AnalysisClient* appAnalysisClient = nullptr;
ThemeCatalogue* appThemeCatalogue = nullptr;
SoundPlayer* appSoundPlayer = nullptr;

}  // namespace varnolt
