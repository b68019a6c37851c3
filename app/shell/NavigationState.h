// The program-wide values the shell keeps besides the configuration's: where the learner is in
// the program (appNavigation), the log-on values that appUtilities does not hold, and the services
// created once at start that the screens reach directly.
#pragma once

#include <QString>

namespace varnolt {

class AnalysisClient;
class ThemeCatalogue;
class SoundPlayer;

// Tab numbers: 0 logged off, 1 home, 2 sound check, 3 assessments, 4 themes, 5 sound lessons,
// 6 progress, 7 dictionary.
struct NavigationState {
    int currentTab = 0;
    QString previousFrameName;
    int currentUnitId = -1;
    int currentLevel = 1;
    int currentThemeId = -1;
    int currentExerciseType = 1;  // 1 sentences, 2 words, 3 role play, 4 vocabulary, 5 listening
    bool themeHasRolePlay = false;
    // The id of the accent named "US", looked up at each log-on.
    int usAccentId = -1;
};

extern NavigationState appNavigation;

// Created by the program's start-up; null before and after (and in tests that do not need them).
extern AnalysisClient* appAnalysisClient;
extern ThemeCatalogue* appThemeCatalogue;
extern SoundPlayer* appSoundPlayer;

}  // namespace varnolt
