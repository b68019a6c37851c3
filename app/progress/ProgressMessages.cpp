/*
 * Turns progress-server operations into SOAP request elements and turns response bodies back into
 * the Server* structures. Each builder starts from an element named after the server operation,
 * adds the learner's identity where the operation needs it, then adds the operation's own fields.
 * The readers pick fields out of a response by element name and fill the structures. The element
 * names are the server's and must be kept letter for letter; the same field can have different
 * names going out and coming back, such as strAssName and nASIIndex sent but strAssessmentName and
 * nIndex read for assessment scores.
 */
#include "progress/ProgressMessages.h"

namespace varnolt {

namespace ProgressMessages {

namespace {

// Operation and field names here are ASCII literals, so the Latin-1 conversion keeps them exactly.
SoapElement op(const char* name) { return SoapElement(QString::fromLatin1(name)); }
QString s(const char* name) { return QString::fromLatin1(name); }

// Registration, group and user ids together name the learner; builders given only ids, such as
// deleteUser and progressRead, send group and user ids without the registration id.
void addIdentity(SoapElement& e, const ServerIdentity& who) {
    e.add({s("nRegistrationId"), who.registrationId});
    e.add({s("nGroupId"), who.groupId});
    e.add({s("nUserId"), who.userId});
}

// These are the same five element names that readScores looks for in response rows.
void addScores(SoapElement& e, const Scores& scores) {
    e.add({s("nOverall"), scores.overall});
    e.add({s("nPron"), scores.pron});
    e.add({s("nPitch"), scores.pitch});
    e.add({s("nTiming"), scores.timing});
    e.add({s("nLoudness"), scores.loudness});
}

// A missing or unreadable child takes childInt's default, so a partial row still yields a Scores
// value.
Scores readScores(const SoapElement& e) {
    Scores scores;
    scores.overall = e.childInt(s("nOverall"));
    scores.pron = e.childInt(s("nPron"));
    scores.pitch = e.childInt(s("nPitch"));
    scores.timing = e.childInt(s("nTiming"));
    scores.loudness = e.childInt(s("nLoudness"));
    return scores;
}

// Create and edit send identical fields and differ only in the operation name passed in.
SoapElement userMessage(const char* name, const ServerIdentity& who,
                        const ServerUserFields& user) {
    SoapElement e = op(name);
    addIdentity(e, who);
    e.add({s("strName"), user.name});
    e.add({s("strLogon"), user.logon});
    e.add({s("strPassword"), user.password});
    e.add({s("strEMail"), user.email});
    e.add({s("nMale"), user.male});
    e.add({s("strAccent"), user.accent});
    e.add({s("strNativeLanguage"), user.nativeLanguage});
    return e;
}

}  // namespace

SoapElement createUser(const ServerIdentity& who, const ServerUserFields& user) {
    return userMessage("E2_CreateUser", who, user);
}

SoapElement editUser(const ServerIdentity& who, const ServerUserFields& user) {
    return userMessage("E2_EditUser", who, user);
}

SoapElement deleteUser(int groupId, int userId) {
    SoapElement e = op("E2_DeleteUser");
    e.add({s("nGroupId"), groupId});
    e.add({s("nUserId"), userId});
    return e;
}

SoapElement userLogon(const ServerIdentity& who) {
    SoapElement e = op("E2_UserLogon");
    addIdentity(e, who);
    return e;
}

SoapElement userLogoff(const ServerIdentity& who) {
    SoapElement e = op("E2_UserLogoff");
    addIdentity(e, who);
    return e;
}

SoapElement addThemeScore(const ServerIdentity& who, const ServerThemeScore& score) {
    SoapElement e = op("E2_AddUserThemeProgress");
    addIdentity(e, who);
    e.add({s("strThemeName"), score.themeName});
    e.add({s("strItemName"), score.itemName});
    e.add({s("nTitType"), score.itemType});
    e.add({s("nLevel"), score.level});
    addScores(e, score.scores);
    return e;
}

SoapElement addSoundLessonScore(const ServerIdentity& who, const ServerSoundLessonScore& score) {
    SoapElement e = op("E2_AddUserSLProgress");
    addIdentity(e, who);
    e.add({s("strSolName"), score.lessonName});
    e.add({s("nSLTId"), score.lessonType});
    addScores(e, score.scores);
    e.add({s("nPhonemeVal"), score.phoneme});
    return e;
}

SoapElement addAssessmentScore(const ServerIdentity& who, const ServerAssessmentScore& score) {
    SoapElement e = op("E2_AddUserAssessmentProgress");
    addIdentity(e, who);
    e.add({s("strAssName"), score.assessmentName});
    e.add({s("nASIIndex"), score.index});
    addScores(e, score.scores);
    return e;
}

// All phoneme scores go in one request: each becomes a structUserPhonemeProgress row inside
// aryResults, with the same row name and fields that readPhonemeScores parses. An empty list still
// sends the aryResults element, with no rows in it.
SoapElement addPhonemeScores(const ServerIdentity& who, const QList<ServerPhonemeScore>& scores) {
    SoapElement e = op("E2_AddPhonemeScores");
    addIdentity(e, who);
    SoapElement array(s("aryResults"));
    for (const ServerPhonemeScore& p : scores) {
        SoapElement row(s("structUserPhonemeProgress"));
        row.add({s("nPhonemeVal"), p.phoneme});
        row.add({s("nVowel"), p.vowel});
        row.add({s("nPron"), p.pron});
        array.add(row);
    }
    e.add(array);
    return e;
}

// The field names are the server's as they stand, including srThemeItem and the nMinDb and nMaxDB
// pair; respelling one changes what the server receives.
SoapElement recordFailure(const ServerIdentity& who, const ServerRecordingFailure& failure) {
    SoapElement e = op("E2_RecordFailure");
    addIdentity(e, who);
    e.add({s("strThemeName"), failure.themeName});
    e.add({s("srThemeItem"), failure.itemName});
    e.add({s("nMinDb"), failure.minLevel});
    e.add({s("nMaxDB"), failure.maxLevel});
    e.add({s("nRecordMS"), failure.recordedMs});
    e.add({s("strProgress"), failure.message});
    return e;
}

SoapElement soundWizardReport(const ServerIdentity& who, const QString& result) {
    SoapElement e = op("E2_SoundWizardProgress");
    addIdentity(e, who);
    e.add({s("strResult"), result});
    return e;
}

SoapElement returnUserDetails(int groupId, const QString& logon) {
    SoapElement e = op("E2_ReturnUserDetails");
    e.add({s("nGroupId"), groupId});
    e.add({s("strLogon"), logon});
    return e;
}

SoapElement updateUserClass(int groupId, int userId, int classId) {
    SoapElement e = op("E2_UpdateUserClass");
    e.add({s("nGroupId"), groupId});
    e.add({s("nUserId"), userId});
    e.add({s("nCLSId"), classId});
    return e;
}

// The operation name comes from the caller, so one builder serves every progress read; only group
// and user ids are sent.
SoapElement progressRead(const QString& operation, int groupId, int userId) {
    SoapElement e(operation);
    e.add({s("nGroupId"), groupId});
    e.add({s("nUserId"), userId});
    return e;
}

int readIntResult(const SoapElement& body, const QString& operation, int defaultValue) {
    // The answer is looked for in an element named after the operation plus Result: for
    // E2_UserLogon that is E2_UserLogonResult, whose text " 42 " gives 42 after trimming, while a
    // missing element or text such as "abc" gives defaultValue.
    const SoapElement* result = body.find(operation + QStringLiteral("Result"));
    if (!result) return defaultValue;
    bool ok = false;
    const int value = result->text.trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

ServerUser readUser(const SoapElement& body) {
    ServerUser user;
    // The result element carries the structure's fields; its name is the operation's.
    const SoapElement* e = body.find(s("E2_ReturnUserDetailsResult"));
    // When that result element is absent, a bare structE2User element is tried.
    if (!e) e = body.find(s("structE2User"));
    // Without an element that has an nUserId child, the default-constructed ServerUser is returned
    // and no field is read.
    if (!e || !e->child(s("nUserId"))) return user;
    user.userId = e->childInt(s("nUserId"), -1);
    user.name = e->childText(s("strName"));
    user.logon = e->childText(s("strLogon"));
    user.password = e->childText(s("strPassword"));
    user.email = e->childText(s("strEMail"));
    user.male = e->childInt(s("nMale"));
    user.accent = e->childText(s("strAccent"));
    user.nationality = e->childText(s("strNationality"));
    user.groupId = e->childInt(s("nGroupId"));
    return user;
}

QList<ServerThemeScore> readThemeScores(const SoapElement& body) {
    QList<ServerThemeScore> rows;
    // Rows come back in the order findAll gives the structUserThemeProgress elements; an empty
    // list means none were found, which this code cannot tell apart from a learner with no
    // progress.
    for (const SoapElement* e : body.findAll(s("structUserThemeProgress"))) {
        ServerThemeScore row;
        row.themeName = e->childText(s("strThemeName"));
        row.itemName = e->childText(s("strItemName"));
        row.itemType = e->childInt(s("nTitType"));
        row.level = e->childInt(s("nLevel"));
        row.scores = readScores(*e);
        rows.append(row);
    }
    return rows;
}

QList<ServerAssessmentScore> readAssessmentScores(const SoapElement& body) {
    QList<ServerAssessmentScore> rows;
    for (const SoapElement* e : body.findAll(s("structUserAssessmentProgress"))) {
        ServerAssessmentScore row;
        row.assessmentName = e->childText(s("strAssessmentName"));
        row.index = e->childInt(s("nIndex"));
        row.scores = readScores(*e);
        rows.append(row);
    }
    return rows;
}

QList<ServerSoundLessonScore> readSoundLessonScores(const SoapElement& body) {
    QList<ServerSoundLessonScore> rows;
    for (const SoapElement* e : body.findAll(s("structUserSLProgress"))) {
        ServerSoundLessonScore row;
        // The lesson name and phoneme are read as strSOLName and nPhnmVal, not the strSolName and
        // nPhonemeVal that addSoundLessonScore writes.
        row.lessonName = e->childText(s("strSOLName"));
        row.lessonType = e->childInt(s("nSLTId"));
        row.scores = readScores(*e);
        row.phoneme = e->childInt(s("nPhnmVal"));
        rows.append(row);
    }
    return rows;
}

QList<ServerPhonemeScore> readPhonemeScores(const SoapElement& body) {
    QList<ServerPhonemeScore> rows;
    for (const SoapElement* e : body.findAll(s("structUserPhonemeProgress"))) {
        ServerPhonemeScore row;
        row.phoneme = e->childInt(s("nPhonemeVal"));
        row.vowel = e->childInt(s("nVowel"));
        row.pron = e->childInt(s("nPron"));
        rows.append(row);
    }
    return rows;
}

}  // namespace ProgressMessages

}  // namespace varnolt
