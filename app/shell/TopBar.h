// The main window's top bar: the File, Settings, Tools and Help menus, and below them a band
// with the breadcrumb (home > section > sub-page), the help button, the back button and the
// language button.
//
// Menu items whose feature is not part of this build are hidden; the window shows an action
// only when something can run it.
#pragma once

#include <QFrame>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

#include "widgets/WidgetStyle.h"

namespace varnolt {

class GradientPanel;
class SkinButton;

class TopBar : public QFrame {
    Q_OBJECT
  public:
    TopBar(const WidgetStyle& style, QWidget* parent = nullptr);

    // Hides every label, then shows the home text, the section's language text and the
    // sub-page text, each with the " > " before it only when it has text. Sections: 0 none,
    // 1 THEMES, 2 ASSESSMENTS, 3 SOUND_WIZ, 4 SOUND_LESSON, 5 PROGRESS, 6 DICTIONARY,
    // 7 SUGGESTED_WORDS.
    void setBreadcrumb(const QString& homeText, int section, const QString& subText);
    QString sectionText(int section) const;
    int section() const { return m_section; }
    // The whole breadcrumb as shown ("Home > Themes").
    QString breadcrumbText() const;

    // Shows a short note at the right of the band (model loading); empty hides it.
    void setStatus(const QString& text);

    QToolButton* btnFile;
    QToolButton* btnSettings;
    QToolButton* btnTools;
    QToolButton* btnHelp;
    QAction* actLogout;
    QAction* actExit;
    QAction* actAppSettings;
    QAction* actUserManagement;
    QAction* actSoundWizard;
    QAction* actDownloadPacks;
    QAction* actAbout;
    QAction* actHelp;

    GradientPanel* pnlBand;
    QLabel* lbl1;
    QLabel* lbl2;
    QLabel* lbl3;
    QLabel* lbl4;
    QLabel* lbl5;
    QLabel* lblStatus;
    SkinButton* imgHelp;
    SkinButton* imgBack;
    // Opens the display-language chooser, or in the units edition the products box; the main
    // window gives it the caption that says which.
    SkinButton* imgLanguage;

  signals:
    void homeClicked();     // lbl1
    void sectionClicked();  // lbl3

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int m_section = 0;
    WidgetStyle m_style;
};

}  // namespace varnolt
