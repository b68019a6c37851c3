// The hidden work folder of a pack import and its record of the files being moved into the word
// folder, so that an import cut off at any point (a kill, a power cut) can be finished by the next
// one.
//
// An import works in "<parent>/.<words>-import-XXXXXX" beside the word folder "<parent>/<words>":
// the pack is unpacked into its "definitions" and "words" folders. Just before the recordings
// are moved into place (inside the database transaction, before its commit) the list of them
// is written, durably, to the work folder's "placing" file; each old file of the same name is
// put aside under "aside" with the same relative path. From then on the import is decided: if it
// stops, the next import reads the definitions again into the database (which finds what the
// cut-off one committed and adds the rest) and moves the remaining files in. A work folder
// without the record never got that far: the database did not commit, the word folder was not
// touched, and the folder is simply removed.
#pragma once

#include <QString>
#include <QStringList>

namespace varnolt {

inline constexpr char kImportDefinitionsFolder[] = "definitions";
inline constexpr char kImportWordsFolder[] = "words";
inline constexpr char kImportAsideFolder[] = "aside";
inline constexpr char kImportRecordName[] = "placing";

// "<parent>/.<words>-import-" (the work folders' common start) and the lock file every import
// holds while it runs.
QString importWorkFolderPrefix(const QString& wordsFolder);
QString importLockFile(const QString& wordsFolder);

// The work folders of earlier imports, oldest name first.
QStringList importWorkFolders(const QString& wordsFolder);

// Writes the record durably (the file and its folder synced). False with *error on failure.
bool writePlacingRecord(const QString& workFolder, const QStringList& relativePaths,
                        QString* error);
// The record's paths; false when there is none (or it is unreadable, which the atomic write
// rules out but a damaged disk does not: such a folder is treated as never decided).
bool readPlacingRecord(const QString& workFolder, QStringList* relativePaths);
bool removePlacingRecord(const QString& workFolder);

// Moves every file of the record that is still in the work folder into the word folder, putting
// an old file of the same name aside first. Safe to run again after being cut off.
bool finishPlacing(const QString& workFolder, const QString& wordsFolder,
                   const QStringList& relativePaths, QString* error);

// Why writing a file failed, from the errno of the failed call: a full disk (or quota) says
// so plainly; anything else gives the system's text.
QString writeFailureText(const QString& path, int error);

// True when a database driver's message means the disk (or the database's size limit) is full.
bool isDiskFullText(const QString& driverText);

}  // namespace varnolt
