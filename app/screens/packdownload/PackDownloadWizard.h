// PackDownloadWizard: "Download Language Packs Wizard". The learner picks where a content pack
// comes from (a web address, by default the progress server's pack folder, or a file on this
// computer); the download page fetches and imports it with three progress bars (download,
// unpacking, database) and an error line; the last page says the pack was added and that the
// learner is logged off so the new content shows at the next log-on. The window keeps painting
// throughout; nothing changes when a fetch or import fails.
#pragma once

#include <QDialog>

#include "widgets/WidgetStyle.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QStackedWidget;

namespace varnolt {

class PackInstall;
class PictureButton;

class PackDownloadWizard : public QDialog {
    Q_OBJECT
  public:
    // defaultAddress fills the address field; pickFile asks for a pack file (empty: cancelled).
    PackDownloadWizard(WidgetStyle style, PackInstall& install, QString defaultAddress,
                       std::function<QString()> pickFile, QWidget* parent = nullptr);

    int page() const;
    // Whether the pack went in (the wizard then closes with OK).
    bool packAdded() const { return m_added; }

    // The buttons, as the mouse would press them.
    void pressNext();
    void pressPrevious();
    void pressCancel();

  private:
    enum Page { SourcePage, DownloadPage, FinishPage };
    void showPage(int page);
    void startInstall();
    void installFinished(bool ok, const QString& error);
    void updateButtons();

    WidgetStyle m_style;
    PackInstall& m_install;
    std::function<QString()> m_pickFile;
    QLabel* m_instruction = nullptr;
    QStackedWidget* m_pages = nullptr;
    QRadioButton* m_fromWeb = nullptr;
    QRadioButton* m_fromDisk = nullptr;
    QLineEdit* m_address = nullptr;
    QProgressBar* m_downloadBar = nullptr;
    QProgressBar* m_unpackBar = nullptr;
    QProgressBar* m_databaseBar = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_finishedText = nullptr;
    PictureButton* m_previous = nullptr;
    PictureButton* m_next = nullptr;
    PictureButton* m_cancel = nullptr;
    bool m_done = false;  // the current page's work is done
    bool m_added = false;
};

}  // namespace varnolt
