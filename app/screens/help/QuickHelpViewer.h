// QuickHelpViewer: the modal window that shows a screen's quick-help page, with the box that
// turns the automatic help on screen changes on or off (AUTO_HELP, written at once) and a close
// button. Links to other pages of the help open inside it; outside links in the browser.
#pragma once

#include <QDialog>

class QCheckBox;
class QTextBrowser;

namespace varnolt {

class AppConfig;
class LanguageTexts;

class QuickHelpViewer : public QDialog {
    Q_OBJECT
  public:
    QuickHelpViewer(AppConfig& config, const LanguageTexts& texts, QWidget* parent = nullptr);

    // Loads a page file; false (and an empty view) when it does not exist.
    bool setPage(const QString& fileName);
    QString pageTitle() const;
    QTextBrowser* browser() const { return m_browser; }

    // Shows the page modally; false without showing anything when the page does not exist.
    static bool showPage(const QString& fileName, AppConfig& config, const LanguageTexts& texts,
                         QWidget* parent);

  private:
    AppConfig& m_config;
    QTextBrowser* m_browser;
    QCheckBox* m_autoHelp;
};

}  // namespace varnolt
