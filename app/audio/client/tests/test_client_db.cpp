// The client against the database: the phoneme table from the seed rows, and a whole analysis of
// a spoken word whose phoneme scores land in USER_PHONEME_SCORE.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "ClientTestSupport.h"
#include "DatabaseTestFixture.h"
#include "audio/client/THalvikDLLUnit.h"
#include "audio/client/TPhonemeInformationUnit.h"
#include "data/DatabaseOperations.h"

namespace {

// Builds fresh database operations and a phoneme table for each test, with the pictures folder
// pointing at an empty temporary folder so no picture exists until a test writes one.
class ClientDatabaseTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A skipped or failed base setup leaves no usable connection, so nothing below may run.
        if (IsSkipped() || HasFatalFailure()) return;
        ops = std::make_unique<TDatabaseOperations>(*db);
        us = ops->FindAccentId("US");
        // The cases and the analysis contexts below depend on the seed rows having a US accent.
        ASSERT_GT(us, 0);
        ASSERT_TRUE(pictures.isValid());
        table = std::make_unique<TPhonemeInformation>(ops.get(), pictures.path() + "/");
    }
    void TearDown() override {
        // The table holds a pointer to the operations, and the operations wrap the base class's
        // connection, so they are released in that order before the base teardown.
        table.reset();
        ops.reset();
        DatabaseTest::TearDown();
    }
    QString folder() const { return pictures.path() + "/"; }

    QTemporaryDir pictures;
    std::unique_ptr<TDatabaseOperations> ops;
    std::unique_ptr<TPhonemeInformation> table;
    int us = -1;
};

using PhonemeTable = ClientDatabaseTest;

// Checks every accessor against seed rows, for a vowel, a consonant, an unknown value and an
// unknown accent; the misses must give empty strings and -1.
TEST_P(PhonemeTable, SeedRowsByAccentAndValue) {
    ASSERT_FALSE(table->Records().isEmpty());
    EXPECT_EQ(table->Records().first().Value, 1);  // heaviest first

    struct Case {
        int accent, value;
        QString name, picture, small, mouth;
        int vowel;
    } cases[] = {
        {us, 2, QString::fromUtf8("\u026A"), folder() + "ih.png", folder() + "Small/ih.png",
         folder() + "mouth_ih.png", 1},
        {us, -9, QString::fromUtf8("\u0283"), folder() + "sh.png", folder() + "Small/sh.png",
         folder() + "mouth_sh.png", 0},
        {us, 99, "", "", "", "", -1},       // a value the accent does not have
        {us + 100, 2, "", "", "", "", -1},  // an accent without phonemes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table->PhonemeName(c.accent, c.value), c.name) << c.value;
        EXPECT_EQ(table->PictureFile(c.accent, c.value), c.picture) << c.value;
        EXPECT_EQ(table->SmallPictureFile(c.accent, c.value), c.small) << c.value;
        EXPECT_EQ(table->MouthFile(c.accent, c.value), c.mouth) << c.value;
        EXPECT_EQ(table->IsVowel(c.accent, c.value), c.vowel) << c.value;
    }

    // Starting with one default record shows that PhonemesOfAccent appends instead of replacing.
    TPhonemeRecs recs = {TPhonemeRec{}};
    table->PhonemesOfAccent(us, recs);
    // The size must equal the whole table plus one, which holds only if every seed row belongs to
    // the US accent.
    ASSERT_EQ(recs.size(), table->Records().size() + 1);  // appended after what was there
    EXPECT_EQ(recs[1].Value, 1);
    // In the seed rows a positive value is expected to mark a vowel and any other value a
    // consonant.
    for (int i = 1; i < recs.size(); ++i) EXPECT_EQ(recs[i].Kind, recs[i].Value > 0 ? "Vowel" : "Consonant");
}

// The pictures folder starts empty, so the first lookup names a file that does not exist yet.
TEST_P(PhonemeTable, MissingPicturesGiveAPlaceholder) {
    const QString file = table->PictureFile(us, 2);
    EXPECT_FALSE(TPhonemeInformation::PictureExists(file));
    const QImage placeholder = TPhonemeInformation::LoadPicture(file, 32);
    EXPECT_FALSE(placeholder.isNull());
    EXPECT_EQ(placeholder.size(), QSize(32, 32));

    QImage picture(5, 7, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // A real 5x7 PNG is written at that path, so LoadPicture must return it at its own size rather
    // than a placeholder.
    ASSERT_TRUE(picture.save(file, "PNG"));
    EXPECT_TRUE(TPhonemeInformation::PictureExists(file));
    EXPECT_EQ(TPhonemeInformation::LoadPicture(file).size(), QSize(5, 7));

    // Here the file exists and is readable but holds no image, so loading fails and the default
    // 64x64 placeholder comes back.
    QFile broken(table->MouthFile(us, 2));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    EXPECT_EQ(TPhonemeInformation::LoadPicture(broken.fileName()).size(), QSize(64, 64));
}

// Records how many uploads the analysis made and keeps the last user and entry list, so the test
// can see whether scores were sent.
struct RecordingUploader : TPhonemeScoreUploader {
    int calls = 0;
    int userId = -1;
    QList<TPhonemeProgressEntry> entries;
    void UploadPhonemeScores(int user, const QList<TPhonemeProgressEntry>& list) override {
        ++calls;
        userId = user;
        entries = list;
    }
};

// The models and the teacher's "ship" are written once; the spoken word is made once.
class ClientAnalysis : public ClientDatabaseTest {
  protected:
    // Writes the models and synthesises the spoken word once for the whole suite; spoken holds
    // nullopt when the synthesiser is unavailable.
    static void SetUpTestSuite() {
        models = std::make_unique<lumerise::TempDir>("varnolt_client_analysis");
        clienttest::writeModelsAndShip(models->path());
        spoken = new std::optional<QList<int16_t>>(clienttest::spokenShip());
    }
    static void TearDownTestSuite() {
        delete spoken;
        spoken = nullptr;
        models.reset();
    }
    static std::unique_ptr<lumerise::TempDir> models;
    static std::optional<QList<int16_t>>* spoken;
};
std::unique_ptr<lumerise::TempDir> ClientAnalysis::models;
std::optional<QList<int16_t>>* ClientAnalysis::spoken = nullptr;

TSyllablePhoneme phon(int code) {
    TSyllablePhoneme p;
    p.PhonemeValue = code;
    p.Display = 1;
    return p;
}

TEST_P(ClientAnalysis, SpokenWordGivesResultsScoresAndPhonemeRows) {
    // Without synthesised speech the test fails when espeak is required, and is skipped otherwise.
    if (!*spoken) {
        if (clienttest::espeakRequired()) FAIL() << clienttest::espeakMissing();
        GTEST_SKIP() << clienttest::espeakMissing();
    }
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const QString root = QString::fromStdString(models->path());

    TLumeriser client;
    // The first argument joins the model root and the output folder with a comma; the output
    // folder later receives test.wav.
    ASSERT_TRUE(client.StartModelLoading(root + "," + output.path() + "/", "Torvin", true));
    RecordingUploader uploader;
    TAnalysisContext context;
    context.UserId = 7;
    context.CurrentAccentId = us;
    context.UsAccentId = us;
    client.Operations = ops.get();
    client.Phonemes = table.get();
    client.Uploader = &uploader;
    // The lambda captures context by reference, so later changes to UnitsMode and UsAccentId reach
    // the next analysis.
    client.Context = [&] { return context; };
    client.Settings = [] { return TScoreSettings{}; };

    TThemeItem item;
    item.Name = "ship";
    item.AccentId = 0;  // the current accent stands in
    TSyllable sh, ip;
    sh.Name = "sh";
    sh.Phonemes = {phon(-9)};
    ip.Name = "ip";
    ip.Phonemes = {phon(2), phon(-1)};
    TWrd word;
    word.Word = "ship";
    word.Syllables = {sh, ip};
    item.Words = {word};

    auto storedRows = [&] {
        return db->Query("SELECT UPS_PHONEME, UPS_VOWEL, UPS_PRON FROM USER_PHONEME_SCORE WHERE "
                         "UPS_USR_ID = ? ORDER BY UPS_ID",
                         {7});
    };

    // The units edition records only the US accent's phonemes.
    context.UnitsMode = true;
    // In units mode with a US id that differs from the current accent, nothing is stored or
    // uploaded, yet scores are still computed for all three phonemes.
    context.UsAccentId = us + 1;
    QString status;
    ASSERT_TRUE(client.AnalyseRecording(**spoken, "ship", status, item)) << qPrintable(status);
    EXPECT_EQ(storedRows().Count(), 0);
    EXPECT_EQ(uploader.calls, 0);
    EXPECT_EQ(client.LastPhonemeScores().size(), 3);

    // With the ids equal again, the current accent counts as US and this run stores rows and
    // uploads scores.
    context.UsAccentId = us;
    ASSERT_TRUE(client.AnalyseRecording(**spoken, "ship", status, item)) << qPrintable(status);
    EXPECT_EQ(status, "Scores set");
    EXPECT_TRUE(QFileInfo::exists(output.path() + "/test.wav"));

    const TEngineOutput& out = client.LastOutput();
    ASSERT_EQ(out.PhonScores.size(), 3);
    const TLumeriseResult& r = client.Result;
    EXPECT_EQ(r.Pronunciation, static_cast<int>(out.TotalScore));
    EXPECT_GE(r.Pronunciation, 20);
    for (int score : {r.Overall, r.Pronunciation, r.Pitch, r.Timing, r.Loudness}) {
        EXPECT_GE(score, 0);
        EXPECT_LE(score, 100);
    }
    EXPECT_EQ(r.Overall, OverallScore(r.Pronunciation, r.Pitch, r.Timing));
    // Teacher times from the word file, learner times and heard codes from the engine.
    EXPECT_EQ(client.TeacherPhonemeSpan(0, 1, 0), TSpan(120, 260));
    EXPECT_EQ(client.StudentPhonemeSpan(0, 1, 1), TSpan(out.UserBnd[2], out.UserBnd[5]));
    // The first phoneme of syllable 1 (code 2) is the second phoneme of the word overall, so its
    // heard code is HeardPhon[1].
    EXPECT_EQ(r.WordResults[0].StudentSyllables[1].Phonemes[0].Code, out.HeardPhon[1]);
    EXPECT_EQ(r.UserSamples.size(), (*spoken)->size());

    const TSqlRows rows = storedRows();
    ASSERT_EQ(rows.Count(), 3);
    // The rows come back in insertion order and follow the word's order sh, i, p; only code 2 is
    // marked as a vowel.
    const int codes[3] = {-9, 2, -1}, vowels[3] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows.Int(i, 0), codes[i]);
        EXPECT_EQ(rows.Int(i, 1), vowels[i]);
        // The stored pronunciation is the engine's phoneme score truncated to an int.
        EXPECT_EQ(rows.Int(i, 2), static_cast<int>(out.PhonScores[i]));
    }
    // There is exactly one upload because the units-mode run before it sent none.
    EXPECT_EQ(uploader.calls, 1);
    EXPECT_EQ(uploader.userId, 7);
    EXPECT_EQ(uploader.entries.size(), 3);
}

VARNOLT_BOTH_BACKENDS(PhonemeTable);
VARNOLT_BOTH_BACKENDS(ClientAnalysis);

}  // namespace

int main(int argc, char** argv) {
    // The Qt core application is created before the tests are initialised and lives until every
    // test has run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
