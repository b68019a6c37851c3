// A fresh world per test: VARNOLT_HOME and the program folder are empty temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "config/AppConfig.h"

namespace varnolt {

class ConfigTest : public ::testing::Test {
  public:
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

  protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid() && m_program.isValid());
        m_hadHome = qEnvironmentVariableIsSet("VARNOLT_HOME");
        m_savedHome = qgetenv("VARNOLT_HOME");
        qputenv("VARNOLT_HOME", m_home.path().toUtf8());
    }
    void TearDown() override {
        if (m_hadHome)
            qputenv("VARNOLT_HOME", m_savedHome);
        else
            qunsetenv("VARNOLT_HOME");
    }

    QString programFolder() const { return m_program.path() + "/"; }
    QString configFolder() const { return m_home.path() + "/config/"; }
    QString dataFolder() const { return m_home.path() + "/data/"; }
    QString configFile() const { return configFolder() + "varnolt.cfg"; }
    QString backupFile() const { return configFolder() + "varnolt.cfg.bak"; }

    // The user's configuration as if a previous start had made it.
    void writeConfig(const QByteArray& text) { writeFile(configFile(), text); }
    // A program folder holding a default configuration and a seed database.
    void writeProgramFolder(const QByteArray& defaultConfig) {
        writeFile(programFolder() + "varnolt.cfg", defaultConfig);
        writeFile(programFolder() + "Data/varnolt.db", "seed database");
    }

    QTemporaryDir m_home;
    QTemporaryDir m_program;

  private:
    bool m_hadHome = false;
    QByteArray m_savedHome;
};

}  // namespace varnolt
