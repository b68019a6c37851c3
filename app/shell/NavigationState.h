// Where the learner is in the program: the section tab shown, and the theme, unit, level and
// exercise the practice screens were opened for. AppContext owns the one the program uses.
#pragma once

namespace varnolt {

// Tab numbers: 0 logged off, 1 home, 2 sound check, 3 assessments, 4 themes, 5 sound lessons,
// 6 progress, 7 dictionary.
struct NavigationState {
    int currentTab = 0;
    int currentUnitId = -1;
    int currentLevel = 1;
    int currentThemeId = -1;
    int currentExerciseType = 1;  // 1 sentences, 2 words, 3 role play, 4 vocabulary, 5 listening
    bool themeHasRolePlay = false;
};

}  // namespace varnolt
