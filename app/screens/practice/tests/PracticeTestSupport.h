// What the practice screen tests share: a fresh SQLite database with one theme of sentences and
// words and a logged-on learner, the analyser client whose results the screens read, and the
// messages shown instead of dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "audio/client/THalvikDLLUnit.h"
#include "audio/client/TPhonemeInformationUnit.h"
#include "data/DDatabaseDataModule.h"
#include "data/DatabaseOperations.h"
#include "screens/components/DImagesDatamodule.h"
#include "screens/feedback/FeedbackCommon.h"
#include "shell/DUtilitiesDatamodule.h"

namespace practicetest {

inline TThemeItem makeItem(int themeId, const QString& name, int type,
                       const QString& definition = QString()) {
    TSyllablePhoneme p;
    p.phonemeValue = 2;
    p.display = 1;
    TSyllable s;
    s.name = name;
    s.phonemes = {p};
    TWrd w;
    w.word = name;
    w.syllables = {s};
    TThemeItem item;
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
        ASSERT_TRUE(m_db.connectTo(TProgressLocation::Home, m_folder.filePath("practice.db"), true))
            << m_db.connectError().toStdString();
        m_ops = std::make_unique<TDatabaseOperations>(m_db);
        practiceServices.operations = m_ops.get();
        practiceServices.lumeriser = &m_lumeriser;
        m_accent = m_ops->findAccentId(QStringLiteral("US"));
        m_phonemes = std::make_unique<TPhonemeInformation>(
            m_ops.get(), QStringLiteral(VARNOLT_SHARE_DIR "/Data/PhonemeImages/"));
        m_phonemes->load();
        practiceServices.phonemes = m_phonemes.get();
        TUser user;
        user.name = user.logon = QStringLiteral("learner");
        user.male = 1;
        user.accentId = m_accent;
        ASSERT_TRUE(m_ops->saveUserLocal(0, user));
        dtmUtilities->currentUserId = user.id;
        dtmUtilities->currentAccentId = m_accent;
        dtmUtilities->currentMale = true;
        TdtmUtilities::setMessagePresenter(
            [this](TMessageKind, const QString&, const QString& text) { m_messages << text; });
    }
    void TearDown() override {
        TdtmUtilities::setMessagePresenter({});
        practiceServices = TPracticeServices();
        dtmUtilities->currentUserId = -1;
        m_phonemes.reset();
        m_ops.reset();
        m_db.disconnect();
    }

    // A theme of the learner's accent; returns its id.
    int addTheme(const QString& name, int level) {
        TTheme theme;
        theme.name = name;
        theme.accentId = m_accent;
        theme.level = level;
        return m_ops->addTheme(theme);
    }
    int addItem(int themeId, const QString& name, int type, const QString& definition = QString()) {
        TThemeItem item = makeItem(themeId, name, type, definition);
        EXPECT_TRUE(m_ops->saveThemeItem(item)) << m_db.lastErrorText().toStdString();
        return item.id;
    }
    // The learner's stored five scores of an item; empty when none is stored.
    QList<int> storedScores(int itemId) {
        const TSqlRows rows = m_db.query(
            "SELECT UTP_OVERALL, UTP_PRON, UTP_PITCH, UTP_TIMING, UTP_LOUDNESS FROM "
            "USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND UTP_THI_ID = ?",
            {dtmUtilities->currentUserId, itemId});
        QList<int> scores;
        if (rows.count() == 1)
            for (int k = 0; k < 5; ++k) scores << rows.integer(0, k);
        return scores;
    }

    QTemporaryDir m_folder;
    TdtmDatabase m_db{QStringLiteral("practice")};
    std::unique_ptr<TDatabaseOperations> m_ops;
    std::unique_ptr<TPhonemeInformation> m_phonemes;
    TLumeriser m_lumeriser;  // its models are never loaded here
    TdtmImages m_images;
    int m_accent = -1;
    QStringList m_messages;
};

}  // namespace practicetest
