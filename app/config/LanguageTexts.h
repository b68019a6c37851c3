// LanguageTexts: the texts of the chosen display language (<language>/varnolt.lng, UTF-16), by
// key with a default, and the texts most screens use, read once per language.
#pragma once

#include <QString>

#include <array>

#include "config/Utf16KeyValueFile.h"

namespace varnolt {

class AppConfig;

class LanguageTexts {
  public:
    static constexpr const char* kFileName = "varnolt.lng";

    // Reads the configured language's file; paths in it are resolved as the configuration
    // resolves its own. A missing file leaves every default.
    void load(const AppConfig& config);

    // A language text by key, with its default.
    QString text(const QString& key, const QString& defaultValue) const {
        return m_file.text(key, defaultValue);
    }

    // The name of a course level (1 beginner, 2 intermediate, 3 advanced); empty for any other.
    QString levelName(int level) const;

    QString txtBeginner, txtIntermediate, txtAdvanced, txtCompleted, txtScore, txtDefinition,
        txtItem, txtOverall, txtOverallResult, txtPron, txtPitch, txtTiming, txtLoudness, txtNumber,
        txtMinPairs, txtTeacher, txtLearner;
    std::array<QString, 4> txtLevels;
    QString localWebPage, localWebPageNp, onlineWebPage, onlineWebPage2, onlineAudio;
    QString itemColumnHeaders, minPairColumnHeaders;

  private:
    Utf16KeyValueFile m_file;
};

}  // namespace varnolt
