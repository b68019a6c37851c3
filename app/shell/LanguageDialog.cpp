/*
 * Builds the display-language dialog from a fixed table of ten languages. isInstalled looks for
 * the language's text file under the program folder. The constructor makes one checkable button
 * per table entry in a two-column grid. Buttons for languages that are not installed are disabled
 * and marked as such in text, tooltip and accessible description. A click stores the button's
 * folder in m_chosen and accepts the dialog. buttonOf finds a button again through the object name
 * the constructor gave it.
 */
#include "shell/LanguageDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "widgets/SkinPictures.h"
#include "widgets/WidgetStyle.h"

namespace varnolt {

const QList<LanguageDialog::Language>& LanguageDialog::languages() {
    // Built once on first call. Table order fixes grid position: entry i goes to row i/2, column
    // i%2, so TRAD_CHINESE at index 5 sits in row 2, column 1.
    static const QList<Language> kLanguages = {
        {"ENGLISH", "BTN_LNG_ENGLISH", "LNG_ENGLISH", "English"},
        {"SPANISH", "BTN_LNG_SPANISH", "LNG_SPANISH", "Spanish"},
        {"GERMAN", "BTN_LNG_GERMAN", "LNG_GERMAN", "German"},
        {"JAPANESE", "BTN_LNG_JAPANESE", "LNG_JAPANESE", "Japanese"},
        {"KOREAN", "BTN_LNG_KOREAN", "LNG_KOREAN", "Korean"},
        {"TRAD_CHINESE", "BTN_LNG_TRAD_CHIN", "LNG_TRAD_CHINESE", "Chinese (Traditional)"},
        {"SIMP_CHINESE", "BTN_LNG_SIMP_CHIN", "LNG_SIMP_CHINESE", "Chinese (Simplified)"},
        {"ITALIAN", "BTN_LNG_ITALIAN", "LNG_ITALIAN", "Italian"},
        {"FRENCH", "BTN_LNG_FRENCH", "LNG_FRENCH", "French"},
        {"ARABIC", "BTN_LNG_ARABIC", "LNG_ARABIC", "Arabic"},
    };
    return kLanguages;
}

bool LanguageDialog::isInstalled(const AppConfig& config, const QString& folder) {
    // The path is programFolder, folder, a slash and the texts file name, joined directly with no
    // separator before folder.
    return QFileInfo(config.programFolder + folder + QLatin1Char('/') + LanguageTexts::kFileName)
        .isFile();
}

LanguageDialog::LanguageDialog(const WidgetStyle& style, const AppConfig& config, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmChooseLng"));
    setWindowTitle(style.text("CHOOSE_LANGUAGE", "Choose your display language"));
    paintBackground(this, style.colour(SkinColour::Control));

    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("imgTitle"));
    title->setAlignment(Qt::AlignCenter);
    const QString titlePicture = style.pictureFile(QStringLiteral("BTN_LNG_SHOW"));
    // Without a skin picture, the title label stays empty. Only the heading text shows.
    if (!titlePicture.isEmpty()) title->setPixmap(QIcon(titlePicture).pixmap(QSize(64, 64)));
    auto* heading = new QLabel(windowTitle(), this);
    heading->setObjectName(QStringLiteral("lblTitle"));
    heading->setFont(style.titleFont());
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);

    const QString notInstalled = style.text("LANGUAGE_NOT_INSTALLED", "Not installed");
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const QList<Language>& all = languages();
    for (int i = 0; i < all.size(); ++i) {
        const Language& language = all[i];
        const QString folder = QLatin1String(language.folder);
        auto* button = new QPushButton(style.text(language.textKey, language.name), this);
        // buttonOf relies on this exact name, "btnLng" followed by the folder.
        button->setObjectName(QStringLiteral("btnLng") + folder);
        button->setFont(style.itemFont());
        const QString picture = style.pictureFile(QLatin1String(language.skinKey));
        if (!picture.isEmpty()) {
            button->setIcon(QIcon(picture));
            button->setIconSize(QSize(72, 33));
        }
        button->setMinimumHeight(44);
        // The language in use is marked, so the learner sees what he would change.
        button->setCheckable(true);
        // An exact, case-sensitive match against the configured language folder.
        button->setChecked(folder == config.languageCh);
        const bool installed = isInstalled(config, folder);
        // A disabled button cannot be clicked, so m_chosen only ever receives an installed folder.
        button->setEnabled(installed);
        if (!installed) {
            // Said in words as well as greyed out.
            button->setText(button->text() + QStringLiteral(" \u2013 ") + notInstalled);
            button->setToolTip(notInstalled);
            button->setAccessibleDescription(notInstalled);
        }
        connect(button, &QPushButton::clicked, this, [this, button, folder] {
            // Clicking a checkable button toggles it, so clicking the language already in use
            // would uncheck it. This sets it back to checked.
            button->setChecked(true);
            m_chosen = folder;
            accept();
        });
        grid->addWidget(button, i / 2, i % 2);
        m_buttons.append(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 18);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(heading);
    layout->addLayout(grid);
    // The focus starts on the language in use: Enter keeps it, arrows and Tab move on.
    for (QPushButton* button : m_buttons)
        if (button->isChecked() && button->isEnabled()) button->setFocus();
}

// A linear search by object name. An unknown folder returns nullptr.
QPushButton* LanguageDialog::buttonOf(const QString& folder) const {
    for (QPushButton* button : m_buttons)
        if (button->objectName() == QStringLiteral("btnLng") + folder) return button;
    return nullptr;
}

}  // namespace varnolt
