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

inline TThemeItem Item(int themeId, const QString& name, int type,
                       const QString& definition = QString()) {
    TSyllablePhoneme p;
    p.PhonemeValue = 2;
    p.Display = 1;
    TSyllable s;
    s.Name = name;
    s.Phonemes = {p};
    TWrd w;
    w.Word = name;
    w.Syllables = {s};
    TThemeItem item;
    item.ThemeId = themeId;
    item.Name = name;
    item.ItemType = type;
    item.Male = 1;
    item.FileName = name + QStringLiteral("1.wav");
    item.Definition = definition;
    item.Words = {w};
    return item;
}

class PracticeDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(db.ConnectTo(TProgressLocation::Home, folder.filePath("practice.db"), true))
            << db.ConnectError().toStdString();
        ops = std::make_unique<TDatabaseOperations>(db);
        PracticeServices.Operations = ops.get();
        PracticeServices.Lumeriser = &lumeriser;
        accent = ops->FindAccentId(QStringLiteral("US"));
        phonemes = std::make_unique<TPhonemeInformation>(
            ops.get(), QStringLiteral(VARNOLT_SHARE_DIR "/Data/PhonemeImages/"));
        phonemes->Load();
        PracticeServices.Phonemes = phonemes.get();
        TUser user;
        user.Name = user.Logon = QStringLiteral("learner");
        user.Male = 1;
        user.AccentId = accent;
        ASSERT_TRUE(ops->SaveUserLocal(0, user));
        dtmUtilities->CurrentUserId = user.Id;
        dtmUtilities->CurrentAccentId = accent;
        dtmUtilities->CurrentMale = true;
        TdtmUtilities::SetMessagePresenter(
            [this](TMessageKind, const QString&, const QString& text) { messages << text; });
    }
    void TearDown() override {
        TdtmUtilities::SetMessagePresenter({});
        PracticeServices = TPracticeServices();
        dtmUtilities->CurrentUserId = -1;
        phonemes.reset();
        ops.reset();
        db.Disconnect();
    }

    // A theme of the learner's accent; returns its id.
    int AddTheme(const QString& name, int level) {
        TTheme theme;
        theme.Name = name;
        theme.AccentId = accent;
        theme.Level = level;
        return ops->AddTheme(theme);
    }
    int AddItem(int themeId, const QString& name, int type, const QString& definition = QString()) {
        TThemeItem item = Item(themeId, name, type, definition);
        EXPECT_TRUE(ops->SaveThemeItem(item)) << db.LastErrorText().toStdString();
        return item.Id;
    }
    // The learner's stored five scores of an item; empty when none is stored.
    QList<int> StoredScores(int itemId) {
        const TSqlRows rows = db.Query(
            "SELECT UTP_OVERALL, UTP_PRON, UTP_PITCH, UTP_TIMING, UTP_LOUDNESS FROM "
            "USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND UTP_THI_ID = ?",
            {dtmUtilities->CurrentUserId, itemId});
        QList<int> scores;
        if (rows.Count() == 1)
            for (int k = 0; k < 5; ++k) scores << rows.Int(0, k);
        return scores;
    }

    QTemporaryDir folder;
    TdtmDatabase db{QStringLiteral("practice")};
    std::unique_ptr<TDatabaseOperations> ops;
    std::unique_ptr<TPhonemeInformation> phonemes;
    TLumeriser lumeriser;  // its models are never loaded here
    TdtmImages images;
    int accent = -1;
    QStringList messages;
};

}  // namespace practicetest
