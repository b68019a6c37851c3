// LanguageDialog: "Choose your display language". Ten buttons, one per display language the
// program knows; a language whose texts are not installed in the program folder cannot be
// chosen (choosing it would bring the program back in English defaults). A click chooses the
// language and closes the dialog with OK; Escape closes it with nothing chosen.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;

namespace varnolt {

class AppConfig;
struct WidgetStyle;

class LanguageDialog : public QDialog {
    Q_OBJECT
  public:
    struct Language {
        const char* folder;   // the language folder, as LANGUAGECH names it
        const char* skinKey;  // the button's picture
        const char* textKey;  // the language's name, a language text
        const char* name;     // its English default
    };
    // The display languages in the order the buttons show them.
    static const QList<Language>& languages();
    // Whether the language's texts are installed in the program folder.
    static bool isInstalled(const AppConfig& config, const QString& folder);

    LanguageDialog(const WidgetStyle& style, const AppConfig& config, QWidget* parent = nullptr);

    // The language folder chosen (empty until a button is clicked).
    QString chosenLanguage() const { return m_chosen; }
    // The button of a language folder ("SPANISH"), for tests and the keyboard.
    QPushButton* buttonOf(const QString& folder) const;

  private:
    QList<QPushButton*> m_buttons;
    QString m_chosen;
};

}  // namespace varnolt
