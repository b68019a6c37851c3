// A practice item of the course as the voice recorder analyses it: the item with its words,
// syllables and phonemes, the teacher (speaker) whose recording and word data it is compared
// with, the key of the teacher's word data, and the teacher's display samples. Found by the
// item's text, for tools and tests that run the program's analysis without its screens.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

#include "data/Records.h"
#include "shell/DUtilitiesDatamodule.h"

class TDatabaseOperations;

// The key of the teacher's word data: the teacher file's name without its folder and without
// its last five characters (the gender letter and the extension). The "PELLUCANINDIA" edition
// removes only the extension unless the name contains "US_". Both "/" and "\" end a folder.
QString TeacherItemKey(const QString& teacherFileName, TEdition edition);

struct TCourseItem {
    TThemeItem Item;             // FileName: the teacher recording's full path
    TSpeaker Speaker;            // the teacher voice; Speaker.Male == 1 for the male models
    QString Key;                 // TeacherItemKey of the stored file name
    QString DisplayFile;         // the ".spt" file read into TeacherWave; empty when none exists
    QList<int16_t> TeacherWave;  // 441 per second
};

struct TCourseItemRequest {
    QString Text;   // the item's text, compared without regard to case
    QString Voice;  // a teacher name ("Torvin", "Lessa"); empty: the item's male recording
                    // first, else its female one
    TEdition Edition = TEdition::Standard;
    // Also searched for the display samples: the teacher word folder ("<root>words_dat/<voice>/",
    // where content packs put the recordings), after the speaker's own folder.
    QString DataRoot;  // ends in "/"; empty: only the speaker's folder
};

// Finds the item. False with a one-line reason in error when the text names no item, the
// requested teacher has no recording of it, or the item has no words. Sets the operations'
// primary and secondary speakers to the chosen teacher.
bool FindCourseItem(TDatabaseOperations& operations, const TCourseItemRequest& request,
                    TCourseItem& found, QString& error);

// The teacher's word data files of a key, in the order the engine tries them; the first that
// exists, or empty when none does.
QString TeacherWordDataFile(const QString& dataRoot, const QString& voice, const QString& key);
