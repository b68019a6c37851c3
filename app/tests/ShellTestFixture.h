// A fresh world per test: VARNOLT_HOME and the program folder are empty temporary folders, and
// message boxes are recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include "shell/DUtilitiesDatamodule.h"

// One call the message presenter received, kept in the order the calls came.
struct RecordedMessage {
    TMessageKind kind;
    QString caption;
    QString text;
};

class ShellTest : public ::testing::Test {
  public:
    // The parent folders are created first; the ASSERTs only return from this helper, so a caller
    // carries on unless it checks for a fatal failure.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        // A missing or unreadable file reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid() && program.isValid());
        // Both whether the variable was set and its value are kept, so TearDown can restore it or
        // unset it exactly.
        hadHome = qEnvironmentVariableIsSet("VARNOLT_HOME");
        savedHome = qgetenv("VARNOLT_HOME");
        qputenv("VARNOLT_HOME", home.path().toUtf8());
        // The lambda captures this, which is why TearDown installs an empty presenter before the
        // fixture goes away.
        TdtmUtilities::SetMessagePresenter(
            [this](TMessageKind kind, const QString& caption, const QString& text) {
                messages.append({kind, caption, text});
            });
    }
    void TearDown() override {
        TdtmUtilities::SetMessagePresenter({});
        if (hadHome)
            qputenv("VARNOLT_HOME", savedHome);
        else
            qunsetenv("VARNOLT_HOME");
    }

    // Each folder path ends in "/" so file names can be appended directly.
    QString programFolder() const { return program.path() + "/"; }
    QString configFolder() const { return home.path() + "/config/"; }
    QString dataFolder() const { return home.path() + "/data/"; }
    QString configFile() const { return configFolder() + "varnolt.cfg"; }
    QString backupFile() const { return configFolder() + "varnolt.cfg.bak"; }

    // The user's configuration as if a previous start had made it.
    void writeConfig(const QByteArray& text) { writeFile(configFile(), text); }
    // A program folder holding a default configuration and a seed database.
    void writeProgramFolder(const QByteArray& defaultConfig) {
        writeFile(programFolder() + "varnolt.cfg", defaultConfig);
        // The seed sits under Data/ in the program folder, next to the default configuration.
        writeFile(programFolder() + "Data/varnolt.db", "seed database");
    }

    QTemporaryDir home;
    QTemporaryDir program;
    QList<RecordedMessage> messages;

  private:
    bool hadHome = false;
    QByteArray savedHome;
};
