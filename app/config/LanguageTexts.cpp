/*
 * Loads the language file and copies its texts into fields, each with an English default, so
 * screens read fields instead of looking keys up. load must run before any field is used; running
 * it again for another language reassigns every field.
 */
#include "config/LanguageTexts.h"

#include "config/AppConfig.h"

namespace varnolt {

void LanguageTexts::load(const AppConfig& config) {
    m_file.load(config.languageFile());

    txtBeginner = text("BEGINNER", "Beginner");
    txtIntermediate = text("INTERMEDIATE", "Intermediate");
    txtAdvanced = text("ADVANCED", "Advanced");
    txtCompleted = text("COMPLETED", "Completed");
    txtScore = text("SCORE", "Score");
    txtDefinition = text("DEFINITION", "Definition");
    txtItem = text("ITEM", "Item");
    txtOverall = text("OVERALL", "Overall");
    txtOverallResult = text("OVERALL_RESULT", "Overall Results");
    txtPron = text("PRON", "Pronunciation");
    txtPitch = text("PITCH", "Pitch");
    txtTiming = text("TIMING", "Timing");
    txtLoudness = text("LOUDNESS", "Loudness");
    txtNumber = text("NUMBER", "Number");
    txtMinPairs = text("MIN_PAIRS", "Minimal Pairs");
    txtTeacher = text("TEACHER", "Teacher");
    txtLearner = text("STUDENT", "Student");
    for (int i = 0; i < 4; ++i)
        txtLevels[i] =
            text(QStringLiteral("LI_LEVEL%1").arg(i + 1), QStringLiteral("Level %1").arg(i + 1));
    // The web page values pass through config.expandPath; ONLINE_AUDIO is kept as written.
    localWebPage = config.expandPath(text("LOCAL_WEBPAGE", ""));
    localWebPageNp = config.expandPath(text("LOCAL_WEBPAGE_NP", ""));
    onlineWebPage = config.expandPath(text("ONLINE_WEBPAGE", ""));
    onlineWebPage2 = config.expandPath(text("ONLINE_WEBPAGE2", ""));
    onlineAudio = text("ONLINE_AUDIO", "");

    // With the defaults the item headers read "[IMAGE];Item;Overall Score (%)".
    const QString scoreColumn = ";" + txtOverall + " " + txtScore + " (%)";
    itemColumnHeaders = "[IMAGE];" + txtItem + scoreColumn;
    minPairColumnHeaders = "[IMAGE];" + txtMinPairs + scoreColumn;
}

// Only levels 1 to 3 have names here; txtLevels holds four separate level texts.
QString LanguageTexts::levelName(int level) const {
    switch (level) {
        case 1:
            return txtBeginner;
        case 2:
            return txtIntermediate;
        case 3:
            return txtAdvanced;
        default:
            return {};
    }
}

}  // namespace varnolt
