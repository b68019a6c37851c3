// The two message boxes as a user sees them: caption, text, and that OK closes them.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "config/Skin.h"
#include "shell/MessageBoxPresenter.h"

namespace varnolt {

class TestMessageBoxes : public QObject {
    Q_OBJECT
  private:
    // Shows the box and presses OK on it as soon as it is up; returns its caption and text.
    static QStringList showAndClose(const std::function<void()>& show) {
        QStringList seen;
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen << box->windowTitle() << box->text();
            QTest::mouseClick(static_cast<QWidget*>(box->button(QMessageBox::Ok)), Qt::LeftButton);
        });
        show();
        return seen;
    }

  private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("VARNOLT_HOME", m_home.path().toUtf8());
    }

    void errorAndWarning() {
        Skin skin;
        MessageBoxPresenter presenter(&skin);
        QCOMPARE(showAndClose([&] { presenter.showError("Something failed"); }),
                 (QStringList{"Error", "Something failed"}));
        presenter.setProductName("Varnolt School");
        QCOMPARE(showAndClose([&] { presenter.showWarning("Careful"); }),
                 (QStringList{"Varnolt School", "Careful"}));
    }

  private:
    QTemporaryDir m_home;
};

}  // namespace varnolt

QTEST_MAIN(varnolt::TestMessageBoxes)

#include "test_message_boxes.moc"
