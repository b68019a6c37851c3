// What the shell's window tests share: a QApplication, a fresh VARNOLT_HOME per test, message
// boxes recorded instead of shown, quick password hashing, screenshots, and a way to act on a
// modal dialog once it is open.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "config/tests/RecordingPresenter.h"
#include "data/Passwords.h"
#include "widgets/tests/ProgramLook.h"

namespace varnolt {

struct ShownMessage {
    MessageKind kind;
    QString text;
};

class ShellUiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        qputenv("VARNOLT_HOME", m_home.path().toUtf8());
        Passwords::setIterationsForTesting(1000);
    }
    void TearDown() override {
        Passwords::setIterationsForTesting(0);
        qunsetenv("VARNOLT_HOME");
    }

    QString homePath() const { return m_home.path(); }
    QString lastMessage() const { return m_messages.isEmpty() ? QString() : m_messages.last().text; }

    // Saves the widget as <build>/screenshots/<name>@<scale>x.png.
    static void screenshot(QWidget* widget, const QString& name) {
        const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
        if (dir.isEmpty() || !widget) return;
        QDir().mkpath(dir);
        QApplication::processEvents();
        const QString scale = QString::number(widget->devicePixelRatioF());
        widget->grab().save(dir + QStringLiteral("/") + name + QStringLiteral("@") + scale +
                            QStringLiteral("x.png"));
    }

    // Runs action on the first modal dialog of type T that opens (polled on the event loop).
    template <class T>
    static void whenModal(std::function<void(T*)> action) {
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, action] {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                action(dialog);
            }
        });
        timer->start();
    }

    // Lets the event loop run until the condition holds or the wait limit passes.
    static bool waitFor(const std::function<bool()>& condition, int limitMs = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > limitMs) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    QTemporaryDir m_home;
    QList<ShownMessage> m_messages;
    // Hand this to the object under test: its messages are recorded in m_messages.
    RecordingPresenter m_presenter{[this](MessageKind kind, const QString&, const QString& text) {
        m_messages.append({kind, text});
    }};
};

}  // namespace varnolt
