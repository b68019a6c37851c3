/*
 * Gathers the program's services into one PracticeServices value, so every lesson, game and
 * dictionary screen built through it gets the same set.
 */
#include "screens/lessons/LessonServices.h"

#include "shell/AppContext.h"

namespace varnolt {

PracticeServices servicesOf(AppContext& program) {
    return PracticeServices{program.analysisClient(), program.soundPlayer(), program.phonemeTable(),
                            program.pictures(),       program.content(),     program.progress(),
                            program.reports(),        program.session(),     program.config(),
                            program.messages(),       program.texts(),       program.skin(),
                            program.scoreUploader()};
}

}  // namespace varnolt
