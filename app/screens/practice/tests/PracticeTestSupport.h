// What the practice screen tests share: a fresh SQLite database with one theme of sentences and
// words and a logged-on learner, the analyser client whose results the screens read, and the
// messages shown instead of dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

#include "analysis/AnalysisClient.h"
#include "analysis/PhonemeTable.h"
#include "audio/SoundPlayer.h"
#include "config/tests/RecordingPresenter.h"
#include "data/AttemptHistory.h"
#include "data/Database.h"
#include "data/ProgressTracker.h"
#include "data/Repositories.h"
#include "screens/feedback/PracticeServices.h"
#include "screens/practice/PracticeScoreUploader.h"
#include "widgets/PictureLists.h"
#include "widgets/tests/ProgramLook.h"

namespace varnolt {

namespace practicetest {

// Saves the widget as <name>.png when VARNOLT_SCREENSHOT_DIR names a folder.
inline void screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
}

inline ThemeItem makeItem(int themeId, const QString& name, int type,
                       const QString& definition = QString()) {
    SyllablePhoneme p;
    p.phonemeValue = 2;
    p.display = 1;
    Syllable s;
    s.name = name;
    s.phonemes = {p};
    Word w;
    w.word = name;
    w.syllables = {s};
    ThemeItem item;
    item.themeId = themeId;
    item.name = name;
    item.itemType = type;
    item.male = 1;
    item.fileName = name + QStringLiteral("1.wav");
    item.definition = definition;
    item.words = {w};
    return item;
}

class PracticeDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_db.connectTo(ProgressLocation::Home, m_folder.filePath("practice.db"), true))
            << m_db.connectError().toStdString();
        m_ops = std::make_unique<Repositories>(m_db);
        m_tracker = std::make_unique<ProgressTracker>(m_ops->reports, programLook().texts,
                                                      ProgressTracker::PhonemeSource());
        m_accent = m_ops->content.findAccentId(QStringLiteral("US"));
        m_phonemes = std::make_unique<PhonemeTable>(
            &m_ops->content, QStringLiteral(VARNOLT_SHARE_DIR "/Data/PhonemeImages/"));
        m_phonemes->load();
        User user;
        user.name = user.logon = QStringLiteral("learner");
        user.male = 1;
        user.accentId = m_accent;
        ASSERT_TRUE(m_ops->users.saveUserLocal(0, user));
        m_session.currentUserId = user.id;
        m_session.currentAccentId = m_accent;
        m_session.currentMale = true;
        // No sound output here: every play fails as it does on a machine without one.
        m_sound.playerFactory = [](const QString&, int, AudioPlayError* error) {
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

    // A theme of the learner's accent; returns its id.
    int addTheme(const QString& name, int level) {
        Theme theme;
        theme.name = name;
        theme.accentId = m_accent;
        theme.level = level;
        return m_ops->content.addTheme(theme);
    }
    int addItem(int themeId, const QString& name, int type, const QString& definition = QString()) {
        ThemeItem item = makeItem(themeId, name, type, definition);
        EXPECT_TRUE(m_ops->content.saveThemeItem(item)) << m_db.lastErrorText().toStdString();
        return item.id;
    }
    // The learner's stored five scores of an item; empty when none is stored.
    QList<int> storedScores(int itemId) {
        const SqlRows rows = m_db.query(
            "SELECT UTP_OVERALL, UTP_PRON, UTP_PITCH, UTP_TIMING, UTP_LOUDNESS FROM "
            "USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND UTP_THI_ID = ?",
            {m_session.currentUserId, itemId});
        QList<int> scores;
        if (rows.count() == 1)
            for (int k = 0; k < 5; ++k) scores << rows.integer(0, k);
        return scores;
    }

    // What the screens are handed; the configuration, texts and skin are the test program's own,
    // the session is this fixture's.
    PracticeServices services() {
        ProgramLook& look = programLook();
        return {&m_lumeriser,    m_sound,        *m_phonemes,     m_images,    m_ops->content,
                m_ops->progress, m_ops->reports, m_session,       look.config, m_presenter,
                look.texts,      look.skin,      *m_scoreUploader};
    }

    QTemporaryDir m_folder;
    Database m_db{QStringLiteral("practice")};
    std::unique_ptr<Repositories> m_ops;
    std::unique_ptr<ProgressTracker> m_tracker;  // the program has one; so do the screens here
    AttemptHistory m_history{m_db};
    std::unique_ptr<PhonemeTable> m_phonemes;
    AnalysisClient m_lumeriser;  // its models are never loaded here
    QStringList m_messages;
    RecordingPresenter m_presenter{
        [this](MessageKind, const QString&, const QString& text) { m_messages << text; }};
    Session m_session;  // the learner logged on by SetUp
    PictureLists m_images{programLook().skin, m_presenter};
    SoundPlayer m_sound{m_presenter};
    PracticeScoreUploader m_noUpload;
    PracticeScoreUploader* m_scoreUploader = &m_noUpload;  // where saved scores go
    int m_accent = -1;
};

}  // namespace practicetest

}  // namespace varnolt
