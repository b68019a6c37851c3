/*
 * Reads the skin file once through KeyValueFile, copying colours, the product name and help
 * settings into public fields and building each program-wide font from a language-file face and
 * size and a skin colour. skinString and skinInteger later read any other key from the same loaded
 * file.
 */
#include "config/Skin.h"

#include <QFileInfo>

#include "config/AppConfig.h"
#include "config/LanguageTexts.h"

namespace varnolt {

void Skin::load(const QString& fileName, const PathPlaceholders& places,
                const LanguageTexts& texts) {
    m_file.load(fileName, places);

    // A colour key present but not a whole number reads as 0, not its default.
    defBackgroundColor = m_file.readInteger("DEF_BACKGROUND_COLOR", 15505937);
    defAltBackgroundColor = m_file.readInteger("DEF_ALTBACKGROUND_COLOR", 14215660);
    defHighlightColor = m_file.readInteger("DEF_HIGHLIGHT_COLOR", 14145495);
    defControlColor = m_file.readInteger("DEF_CONTROL_COLOR", 15922417);
    defControlContrast = m_file.readInteger("DEF_CONTROL_CONTRAST", 7525080);
    defBorderColor = m_file.readInteger("DEF_BORDER_COLOR", 16053492);
    defDividerColor = m_file.readInteger("DEF_DIVIDER_COLOR", 12632256);
    defHoverColor = m_file.readInteger("DEF_HOVER_COLOR", 12632256);
    productName = m_file.readString("PRODUCT_NAME", "Varnolt");

    // Records whether HELP_FILE is present at all, even with an empty value; chooseHelpFile relies
    // on that.
    m_hasMainHelpFile = m_file.findValue("HELP_FILE", &m_mainHelpFile);
    helpFileDef = m_file.readString("HELP_FILE_DEF", "");
    // Only "true" in any case turns it on; any other text, or none, leaves it off.
    useWiz =
        m_file.readString("USE_WIZ", "").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;

    const QString fontName = texts.text("DEF_FONT_NAME", "Arial");
    auto font = [&](const char* sizeKey, const char* defaultSize, const char* colorKey, bool bold,
                    bool underline) {
        SkinFont f;
        f.name = fontName;
        const QString sizeText = texts.text(sizeKey, defaultSize);
        bool ok = false;
        const int size = sizeText.trimmed().toInt(&ok);
        // A size that is not a positive whole number falls back to the default: "0" or "x" for the
        // title font gives 14.
        f.pointSize = ok && size > 0 ? size : QString(defaultSize).toInt();
        f.color = m_file.readInteger(colorKey, 12);
        f.bold = bold;
        f.underline = underline;
        return f;
    };
    titleFont = font("DEF_TITLE_FONT_SIZE", "14", "DEF_TITLE_FONT_COLOR", true, false);
    assTitleFont = font("DEF_ASS_TITLE_FONT_SIZE", "18", "DEF_ASS_TITLE_FONT_COLOR", true, false);
    breadcrumbFont =
        font("DEF_BREADCRUMB_FONT_SIZE", "12", "DEF_BREADCRUMB_FONT_COLOR", true, true);
    breadcrumbNoUlFont =
        font("DEF_BREADCRUMB_NOUL_FONT_SIZE", "12", "DEF_BREADCRUMB_NOUL_FONT_COLOR", true, false);
    itemFont = font("DEF_ITEM_FONT_SIZE", "12", "DEF_ITEM_FONT_COLOR", false, false);
    wordListFont = font("DEF_WORDLIST_FONT_SIZE", "12", "DEF_WORDLIST_FONT_COLOR", true, false);
    urlFont = font("DEF_URL_FONT_SIZE", "12", "DEF_URL_FONT_COLOR", false, true);
}

QString Skin::chooseHelpFile(const QString& configured) const {
    if (m_hasMainHelpFile && QFileInfo::exists(m_mainHelpFile)) return m_mainHelpFile;
    if (!helpFileDef.isEmpty()) return helpFileDef;
    if (m_hasMainHelpFile) return m_mainHelpFile;
    return configured;
}

QString Skin::mainCaption() const {
    // Two blanks stand before the "v": with the default name the caption starts "Varnolt:  v".
    return productName + QStringLiteral(":  v") + AppConfig::kVersionText;
}

}  // namespace varnolt
