// The wizard around the pack download: the pages, the buttons that are offered, the error line,
// and what the window looks like on each page.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

#include "PackDownloadFixture.h"
#include "screens/packdownload/PackDownloadWizard.h"
#include "widgets/PictureButton.h"
#include "widgets/tests/ProgramLook.h"

namespace varnolt {
namespace {

// Adds to the fixture a way to save pictures of the window and a lookup of child widgets by object
// name.
class PackDownloadWizardTest : public PackDownloadFixture {
  protected:
    // The picture is for looking at only; when its folder cannot be made nothing is saved and the
    // test goes on.
    void shoot(QWidget& w, const QString& name) {
        const QString dir = QStringLiteral("/work/shots/s6/client");
        if (!QDir().mkpath(dir)) return;
        w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Finds a child widget of type T by its object name.
    template <typename T>
    T* child(QWidget& w, const char* name) {
        return w.findChild<T*>(QString::fromLatin1(name));
    }
};

// The address contains blanks. Page 2 is the wizard's last page, reached only after the pack went
// in.
TEST_F(PackDownloadWizardTest, AWebPackGoesInAndTheLastPageOffersFinishOnly) {
    PackInstall install(m_repos->content, m_repos->assessments, words(), cache());
    PackDownloadWizard wizard(programLook().style(), install, m_server.url("packs/pack one.pck"),
                              {});
    wizard.resize(600, 420);
    wizard.show();
    shoot(wizard, "pack-wizard-source");
    wizard.pressNext();
    // On a timeout, the error line's text explains why the last page was never reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.page() == 2; }, 20000))
        << qPrintable(child<QLabel>(wizard, "lblError")->text());
    EXPECT_TRUE(wizard.packAdded());
    EXPECT_EQ(themeItems(), 2);
    EXPECT_FALSE(child<PictureButton>(wizard, "imgNext")->isVisible());
    EXPECT_FALSE(child<PictureButton>(wizard, "imgPrevious")->isVisible());
    // The cancel button's picture file tells whether it is showing finish.
    EXPECT_TRUE(child<PictureButton>(wizard, "imgCancel")->shownFile().contains("finish"))
        << qPrintable(child<PictureButton>(wizard, "imgCancel")->shownFile());
    shoot(wizard, "pack-wizard-finished");
    wizard.pressCancel();
    // Closing from the last page after a pack went in accepts the dialog.
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

TEST_F(PackDownloadWizardTest, AFailedDownloadStaysOnItsPageWithTheErrorAndNextDisabled) {
    // Half of the announced bytes are sent, so the download arrives short and must fail.
    m_server.sent = m_server.content.size() / 2;
    PackInstall install(m_repos->content, m_repos->assessments, words(), cache());
    PackDownloadWizard wizard(programLook().style(), install, m_server.url("p.pck"), {});
    wizard.resize(600, 420);
    wizard.show();
    wizard.pressNext();
    auto* error = child<QLabel>(wizard, "lblError");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !error->text().isEmpty(); }, 20000));
    // After the failure the wizard stays on the download page, page 1.
    EXPECT_EQ(wizard.page(), 1);
    EXPECT_FALSE(child<PictureButton>(wizard, "imgNext")->isEnabled());
    EXPECT_TRUE(child<PictureButton>(wizard, "imgPrevious")->isVisible());
    EXPECT_EQ(themeItems(), 0);
    shoot(wizard, "pack-wizard-failed");
    wizard.pressCancel();
    // Closing after a failure rejects the dialog.
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
}

TEST_F(PackDownloadWizardTest, ACancelledFileChoiceShowsNoErrorAndAPickedFileGoesIn) {
    PackInstall install(m_repos->content, m_repos->assessments, words(), cache());
    QString picked;
    // The picker returns `picked`. It is empty at first, which stands for a cancelled choice.
    PackDownloadWizard wizard(programLook().style(), install, QString(), [&] { return picked; });
    wizard.show();
    child<QRadioButton>(wizard, "rbDisk")->setChecked(true);
    wizard.pressNext();
    // A short wait lets any queued work run before the page and error line are checked.
    QTest::qWait(50);
    EXPECT_EQ(wizard.page(), 1);
    EXPECT_TRUE(child<QLabel>(wizard, "lblError")->text().isEmpty());
    // A disk choice never sends anything to the web server.
    EXPECT_TRUE(m_server.requests.isEmpty());

    // Going back and picking the fixture's pack must then import it from the disk.
    wizard.pressPrevious();
    picked = m_packFile;
    wizard.pressNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.page() == 2; }, 20000));
    EXPECT_EQ(themeItems(), 2);
}

}  // namespace
}  // namespace varnolt
