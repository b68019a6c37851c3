// Session: who is logged on and what the program knows about them for this run: the learner's
// id, accent, gender and level, the help page of the screen shown, and whether the content is
// arranged in units (a property of the database, known once it is open).
#pragma once

#include <QString>

namespace varnolt {

struct Session {
    int currentUserId = -1;
    int currentAccentId = -1;
    bool currentMale = true;
    int currentUserLevel = 1;
    QString currentHelpPage;
    bool unitsMode = false;
};

}  // namespace varnolt
