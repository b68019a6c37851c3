// A practice item of the course as the voice recorder analyses it: the item with its words,
// syllables and phonemes, the teacher (speaker) whose recording and word data it is compared
// with, the key of the teacher's word data, and the teacher's display samples. Found by the
// item's text, for tools and tests that run the program's analysis without its screens.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

#include "config/AppConfig.h"
#include "data/Records.h"

namespace varnolt {

class ContentRepository;

// The key of the teacher's word data: the teacher file's name without its folder and without
// its last five characters (the gender letter and the extension). The "PELLUCANINDIA" edition
// removes only the extension unless the name contains "US_". Both "/" and "\" end a folder.
QString teacherItemKey(const QString& teacherFileName, Edition edition);

struct CourseItem {
    ThemeItem item;             // FileName: the teacher recording's full path
    Speaker speaker;            // the teacher voice; Speaker.Male == 1 for the male models
    QString key;                 // TeacherItemKey of the stored file name
    QString displayFile;         // the ".spt" file read into TeacherWave; empty when none exists
    QList<int16_t> teacherWave;  // 441 per second
};

struct CourseItemRequest {
    QString text;   // the item's text, compared without regard to case
    QString voice;  // a teacher name ("Torvin", "Lessa"); empty: the item's male recording
                    // first, else its female one
    Edition edition = Edition::Standard;
    // Also searched for the display samples: the teacher word folder ("<root>words_dat/<voice>/",
    // where content packs put the recordings), after the speaker's own folder.
    QString dataRoot;  // ends in "/"; empty: only the speaker's folder
};

// Finds the item. False with a one-line reason in error when the text names no item, the
// requested teacher has no recording of it, or the item has no words. Sets the content's
// primary and secondary speakers to the chosen teacher.
bool findCourseItem(ContentRepository& content, const CourseItemRequest& request,
                    CourseItem& found, QString& error);

// The teacher's word data files of a key, in the order the engine tries them; the first that
// exists, or empty when none does.
QString teacherWordDataFile(const QString& dataRoot, const QString& voice, const QString& key);

}  // namespace varnolt
