// What the lesson, game and dictionary screen tests share: a copy of the build's seed database
// (the sample course as the program ships it) with a logged-on learner, the services a screen is
// handed, and the messages shown instead of dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

#include "analysis/AnalysisClient.h"
#include "analysis/PhonemeTable.h"
#include "audio/SoundPlayer.h"
#include "config/Session.h"
#include "config/tests/RecordingPresenter.h"
#include "data/Database.h"
#include "data/ProgressTracker.h"
#include "data/Repositories.h"
#include "screens/feedback/PracticeServices.h"
#include "screens/practice/PracticeScoreUploader.h"
#include "widgets/PictureLists.h"
#include "widgets/tests/ProgramLook.h"

namespace varnolt::lessontest {

class CourseDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString seed = QStringLiteral(VARNOLT_SHARE_DIR "/Data/varnolt.db");
        if (!QFile::exists(seed)) GTEST_SKIP() << "no seed database in the program folder";
        const QString file = m_folder.filePath(QStringLiteral("course.db"));
        ASSERT_TRUE(QFile::copy(seed, file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(m_db.connectTo(ProgressLocation::Home, file, false))
            << m_db.connectError().toStdString();
        // The speakers' folders name the program folder as the program resolves it.
        m_ops = std::make_unique<Repositories>(m_db, UserRules{}, [](const QString& path) {
            return programLook().config.expandPath(path);
        });
        m_accent = m_ops->content.findAccentId(QStringLiteral("US"));
        ASSERT_GE(m_accent, 0);
        m_ops->content.primarySpeaker = m_ops->content.loadSpeaker(m_accent, 1);
        m_tracker = std::make_unique<ProgressTracker>(m_ops->reports, programLook().texts,
                                                      ProgressTracker::PhonemeSource());
        m_phonemes = std::make_unique<PhonemeTable>(
            &m_ops->content, QStringLiteral(VARNOLT_SHARE_DIR "/Data/PhonemeImages/"));
        m_phonemes->load();
        User user;
        user.name = user.logon = QStringLiteral("learner");
        user.male = 1;
        user.accentId = m_accent;
        ASSERT_TRUE(m_ops->users.saveUserLocal(0, user));
        m_user = user.id;
        m_session.currentUserId = user.id;
        m_session.currentAccentId = m_accent;
        m_session.currentMale = true;
        m_session.usAccentId = m_accent;
        // No sound output by default: every play fails at once, as on a machine without one.
        m_sound.playerFactory = [this](const QString& file, int, AudioPlayError* error) {
            m_played << file;
            error->message = QStringLiteral("No audio output.");
            return std::unique_ptr<AudioFilePlayer>();
        };
    }
    void TearDown() override {
        m_tracker.reset();
        m_phonemes.reset();
        m_ops.reset();
        m_db.disconnect();
    }

    // What a screen is handed; the configuration, texts and skin are the test program's own,
    // the session is this fixture's.
    PracticeServices services() { return servicesWith(*m_phonemes); }
    PracticeServices servicesWith(PhonemeTable& phonemes) {
        ProgramLook& look = programLook();
        return {&m_analyser,     m_sound,        phonemes,  m_pictures,  m_ops->content,
                m_ops->progress, m_ops->reports, m_session, look.config, m_presenter,
                look.texts,      look.skin,      m_uploader};
    }

    // The item of the course with that name and type, for the male teacher.
    int itemId(const QString& name, int type) {
        return m_ops->content.findThemeItemByName(name, type, 1);
    }

    // The messages shown, without the sound player's: with no sound output here, it reports
    // every fourth failed play ("[file] reason").
    QStringList shown() const {
        QStringList out;
        for (const QString& m : m_messages)
            if (!m.startsWith(QLatin1Char('['))) out << m;
        return out;
    }

    // Saves a picture of the widget as shown, under VARNOLT_SCREENSHOT_DIR (nothing without it).
    static void screenshot(QWidget* widget, const QString& name) {
        const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
        if (dir.isEmpty() || !widget) return;
        QDir().mkpath(dir);
        // Shown and laid out at its final size, as the main window shows a screen.
        widget->show();
        waitFor([] { return false; }, 100);
        widget->resize(widget->size() + QSize(1, 0));
        widget->resize(widget->size() - QSize(1, 0));
        waitFor([] { return false; }, 200);
        EXPECT_TRUE(widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    static bool waitFor(const std::function<bool()>& condition, int limitMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > limitMs) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return true;
    }

    QTemporaryDir m_folder;
    Database m_db{QStringLiteral("course")};
    std::unique_ptr<Repositories> m_ops;
    std::unique_ptr<ProgressTracker> m_tracker;  // the program's one tracker, for the screens
    std::unique_ptr<PhonemeTable> m_phonemes;
    AnalysisClient m_analyser;  // its models are never loaded here
    QStringList m_messages;
    QStringList m_played;  // the files the sound player was asked to play
    RecordingPresenter m_presenter{
        [this](MessageKind, const QString&, const QString& text) { m_messages << text; }};
    Session m_session;  // the learner logged on by SetUp
    PictureLists m_pictures{programLook().skin, m_presenter};
    SoundPlayer m_sound{m_presenter};
    PracticeScoreUploader m_uploader;
    int m_accent = -1;
    int m_user = -1;
};

}  // namespace varnolt::lessontest
