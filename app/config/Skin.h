// Skin: the look the skin file (varnolt.ski) gives the program: its colours, the product name,
// the help file it names, and the program-wide fonts (their sizes and face come from the
// language file, their colours from the skin). Plain values only: the widgets turn them into
// fonts and colours (widgets/SkinStyle.h).
#pragma once

#include <QString>

#include "config/KeyValueFile.h"

namespace varnolt {

class LanguageTexts;

// One of the program-wide fonts.
struct SkinFont {
    QString name = QStringLiteral("Arial");
    int pointSize = 12;
    int color = 12;  // a stored colour value: red in the low byte, blue in the high byte
    bool bold = false;
    bool underline = false;
};

class Skin {
  public:
    static constexpr const char* kFileName = "varnolt.ski";

    // Reads the skin file; the font sizes and face come from the language texts, so those load
    // first. A missing file leaves every default.
    void load(const QString& fileName, const PathPlaceholders& places, const LanguageTexts& texts);

    // The help file to use, given the configured one: the skin's own when it exists, else the
    // skin's default, else the skin's own even if missing, else the configured one.
    QString chooseHelpFile(const QString& configured) const;

    // A skin value by key, with its default.
    QString skinString(const QString& key, const QString& defaultValue) const {
        return m_file.readString(key, defaultValue);
    }
    int skinInteger(const QString& key, int defaultValue) const {
        return m_file.readInteger(key, defaultValue);
    }

    // The main window's caption: the product name and the version.
    QString mainCaption() const;

    int defBackgroundColor = 15505937;
    int defAltBackgroundColor = 14215660;
    int defHighlightColor = 14145495;
    int defControlColor = 15922417;
    int defControlContrast = 7525080;
    int defBorderColor = 16053492;
    int defDividerColor = 12632256;
    int defHoverColor = 12632256;
    QString productName = QStringLiteral("Varnolt");
    QString helpFileDef;
    bool useWiz = false;
    SkinFont titleFont, assTitleFont, breadcrumbFont, breadcrumbNoUlFont, itemFont, wordListFont,
        urlFont;

  private:
    KeyValueFile m_file;
    QString m_mainHelpFile;
    bool m_hasMainHelpFile = false;
};

}  // namespace varnolt
