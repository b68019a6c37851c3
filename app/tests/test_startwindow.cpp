// The start window must say which version runs and that the engine library came up.
#include <QDir>
#include <QLabel>
#include <QtTest>

#include "shell/StartWindow.h"
#include "version.h"

class TestStartWindow : public QObject {
    Q_OBJECT
private slots:
    void showsNameVersionAndEngine() {
        TfrmStart window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* title = window.findChild<QLabel*>("lblTitle");
        auto* version = window.findChild<QLabel*>("lblVersion");
        QVERIFY(title && version);
        QCOMPARE(title->text(), QString("Varnolt"));
        QVERIFY(version->text().contains(VARNOLT_VERSION));
        QCOMPARE(window.engineStatus(), QString("Speech engine: ready"));

        // Kept under the build folder so a person can look at the window.
        const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            QVERIFY(window.grab().save(dir + "/start-window.png"));
    }
};

QTEST_MAIN(TestStartWindow)
#include "test_startwindow.moc"
