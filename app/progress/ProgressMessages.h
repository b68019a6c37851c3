// The progress server's operations: the request element of each one the program calls and the
// readers of their answers. Element and field names are the server's wire format and are written
// exactly as the service declares them, oddities included (strSolName in a request and strSOLName
// in an answer, srThemeItem, nMaxDB beside nMinDb).
#pragma once

#include <QList>
#include <QString>

#include "data/QueryRows.h"
#include "progress/SoapElement.h"

namespace varnolt {

// Who a message is about: the installation, its group on the server and the learner.
struct ServerIdentity {
    int registrationId = 0;
    int groupId = 0;
    int userId = -1;
};

// A learner's profile as the server keeps it (structE2User). password is what the server sends:
// a tagged salted hash from our own server, possibly a plain text from another one.
struct ServerUser {
    int userId = -1;
    QString name;
    QString logon;
    QString password;
    QString email;
    int male = 0;
    QString accent;
    QString nationality;
    int groupId = 0;
};

struct ServerThemeScore {  // structUserThemeProgress
    QString themeName;
    QString itemName;
    int itemType = 0;
    int level = 0;
    Scores scores;
};

struct ServerAssessmentScore {  // structUserAssessmentProgress
    QString assessmentName;
    int index = 0;
    Scores scores;
};

struct ServerSoundLessonScore {  // structUserSLProgress
    QString lessonName;
    int lessonType = 0;
    Scores scores;
    int phoneme = 0;
};

struct ServerPhonemeScore {  // structUserPhonemeProgress
    int phoneme = 0;
    int vowel = 0;
    int pron = 0;
};

// What the user operations send about a profile.
struct ServerUserFields {
    QString name;
    QString logon;
    QString password;
    QString email;
    int male = 0;
    QString accent;
    QString nativeLanguage;
};

struct ServerRecordingFailure {
    QString themeName;
    QString itemName;
    int minLevel = 0;
    int maxLevel = 0;
    int recordedMs = 0;
    QString message;
};

namespace ProgressMessages {

// ---- requests: the operation element with its parameters in order -----------------------------
SoapElement createUser(const ServerIdentity& who, const ServerUserFields& user);
SoapElement editUser(const ServerIdentity& who, const ServerUserFields& user);
SoapElement deleteUser(int groupId, int userId);
SoapElement userLogon(const ServerIdentity& who);
SoapElement userLogoff(const ServerIdentity& who);
SoapElement addThemeScore(const ServerIdentity& who, const ServerThemeScore& score);
SoapElement addSoundLessonScore(const ServerIdentity& who, const ServerSoundLessonScore& score);
SoapElement addAssessmentScore(const ServerIdentity& who, const ServerAssessmentScore& score);
SoapElement addPhonemeScores(const ServerIdentity& who, const QList<ServerPhonemeScore>& scores);
SoapElement recordFailure(const ServerIdentity& who, const ServerRecordingFailure& failure);
SoapElement soundWizardReport(const ServerIdentity& who, const QString& result);
SoapElement returnUserDetails(int groupId, const QString& logon);
SoapElement updateUserClass(int groupId, int userId, int classId);
// E2_ReturnUserThemeProgress, ..AssessmentProgress, ..SLProgress, E2_ReturnPhonemeScores.
SoapElement progressRead(const QString& operation, int groupId, int userId);

// ---- answers (the Body element of the answer) ---------------------------------------------------
// The integer result of an operation (its <operation>Result element); the default when absent.
int readIntResult(const SoapElement& body, const QString& operation, int defaultValue);
// structE2User; a user with id -1 when the answer holds none.
ServerUser readUser(const SoapElement& body);
QList<ServerThemeScore> readThemeScores(const SoapElement& body);
QList<ServerAssessmentScore> readAssessmentScores(const SoapElement& body);
QList<ServerSoundLessonScore> readSoundLessonScores(const SoapElement& body);
QList<ServerPhonemeScore> readPhonemeScores(const SoapElement& body);

}  // namespace ProgressMessages

}  // namespace varnolt
