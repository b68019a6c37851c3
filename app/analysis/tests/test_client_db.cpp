// The client against the database: the phoneme table from the seed rows, and a whole analysis of
// a spoken word whose phoneme scores are kept for the attempt's save.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "ClientTestSupport.h"
#include "DatabaseTestFixture.h"
#include "analysis/AnalysisClient.h"
#include "analysis/PhonemeTable.h"
#include "data/Repositories.h"

namespace varnolt {

namespace {

// Every database test of this file runs on this base. It builds the repositories over the
// connected database, looks up the id of the US accent (which must be positive), and creates a
// phoneme table whose picture paths are rooted in a fresh temporary folder.
class ClientDatabaseTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // An ASSERT inside the base SetUp only returns from that function. Without this check the
        // lines below would still run on a skipped or failed database setup.
        if (IsSkipped() || HasFatalFailure()) return;
        m_ops = std::make_unique<Repositories>(*m_db);
        m_us = m_ops->content.findAccentId("US");
        ASSERT_GT(m_us, 0);
        ASSERT_TRUE(m_pictures.isValid());
        // The folder is passed with its trailing slash because the expected paths below are built
        // as folder() plus a file name.
        m_table = std::make_unique<PhonemeTable>(&m_ops->content, m_pictures.path() + "/");
    }
    void TearDown() override {
        // The table is given a pointer to m_ops->content, so it is destroyed before the
        // repositories. Both go before the base TearDown.
        m_table.reset();
        m_ops.reset();
        DatabaseTest::TearDown();
    }
    QString folder() const { return m_pictures.path() + "/"; }

    QTemporaryDir m_pictures;
    std::unique_ptr<Repositories> m_ops;
    std::unique_ptr<PhonemeTable> m_table;
    int m_us = -1;
};

using PhonemeTableTest = ClientDatabaseTest;

TEST_P(PhonemeTableTest, SeedRowsByAccentAndValue) {
    ASSERT_FALSE(m_table->records().isEmpty());
    EXPECT_EQ(m_table->records().first().value, 1);  // heaviest first

    // Each case lists what the five lookups return for one accent and value. A value the accent
    // lacks, or an accent without phonemes, gives empty names and paths and -1 from isVowel.
    struct Case {
        int accent, value;
        QString name, picture, small, mouth;
        int vowel;
    } cases[] = {
        {m_us, 2, QString::fromUtf8("\u026A"), folder() + "ih.png", folder() + "Small/ih.png",
         folder() + "mouth_ih.png", 1},
        {m_us, -9, QString::fromUtf8("\u0283"), folder() + "sh.png", folder() + "Small/sh.png",
         folder() + "mouth_sh.png", 0},
        {m_us, 99, "", "", "", "", -1},       // a value the accent does not have
        {m_us + 100, 2, "", "", "", "", -1},  // an accent without phonemes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_table->phonemeName(c.accent, c.value), c.name) << c.value;
        EXPECT_EQ(m_table->pictureFile(c.accent, c.value), c.picture) << c.value;
        EXPECT_EQ(m_table->smallPictureFile(c.accent, c.value), c.small) << c.value;
        EXPECT_EQ(m_table->mouthFile(c.accent, c.value), c.mouth) << c.value;
        EXPECT_EQ(m_table->isVowel(c.accent, c.value), c.vowel) << c.value;
    }

    // The list starts with one default entry so the check can show that phonemesOfAccent appends
    // after existing entries instead of replacing them.
    PhonemeInfoList recs = {PhonemeInfo{}};
    m_table->phonemesOfAccent(m_us, recs);
    ASSERT_EQ(recs.size(), m_table->records().size() + 1);  // appended after what was there
    EXPECT_EQ(recs[1].value, 1);
    // Every returned row's kind follows the sign of its value: a positive value is a vowel, zero
    // or a negative value a consonant.
    for (int i = 1; i < recs.size(); ++i) EXPECT_EQ(recs[i].kind, recs[i].value > 0 ? "Vowel" : "Consonant");
}

// The temporary folder starts empty, so the picture does not exist yet and loadPicture gives a
// placeholder of the asked size. A saved real picture keeps its own 5 by 7 size. A file that is
// not an image gives a placeholder again, 64 by 64 when no size is passed.
TEST_P(PhonemeTableTest, MissingPicturesGiveAPlaceholder) {
    const QString file = m_table->pictureFile(m_us, 2);
    EXPECT_FALSE(PhonemeTable::pictureExists(file));
    const QImage placeholder = PhonemeTable::loadPicture(file, 32);
    EXPECT_FALSE(placeholder.isNull());
    EXPECT_EQ(placeholder.size(), QSize(32, 32));

    QImage picture(5, 7, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file, "PNG"));
    EXPECT_TRUE(PhonemeTable::pictureExists(file));
    EXPECT_EQ(PhonemeTable::loadPicture(file).size(), QSize(5, 7));

    QFile broken(m_table->mouthFile(m_us, 2));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    EXPECT_EQ(PhonemeTable::loadPicture(broken.fileName()).size(), QSize(64, 64));
}

struct RecordingUploader : PhonemeScoreUploader {
    int calls = 0;
    int userId = -1;
    QList<PhonemeProgressEntry> entries;
    void uploadPhonemeScores(int user, const QList<PhonemeProgressEntry>& list) override {
        ++calls;
        userId = user;
        entries = list;
    }
};

// The models and the teacher's "ship" are written once; the spoken word is made once.
class ClientAnalysis : public ClientDatabaseTest {
  protected:
    // The models and the spoken word are made once for all tests of the suite. spoken holds an
    // empty optional when no spoken word could be made; each test then skips, or fails when speech
    // synthesis is required.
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

// Display 1 is the value that marks a phoneme as scored in the result rules.
SyllablePhoneme phon(int code) {
    SyllablePhoneme p;
    p.phonemeValue = code;
    p.display = 1;
    return p;
}

TEST_P(ClientAnalysis, SpokenWordGivesResultsScoresAndPhonemeRows) {
    if (!*spoken) {
        if (clienttest::espeakRequired()) FAIL() << clienttest::espeakMissing();
        GTEST_SKIP() << clienttest::espeakMissing();
    }
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const QString root = QString::fromStdString(models->path());

    AnalysisClient client;
    // The model path holds two comma-separated folders: the model root, then the output folder.
    // The trimmed recording test.wav is expected to appear in the output folder.
    ASSERT_TRUE(client.startModelLoading(root + "," + output.path() + "/", "Torvin", true));
    RecordingUploader uploader;
    AnalysisContext context;
    context.userId = 7;
    context.currentAccentId = m_us;
    context.usAccentId = m_us;
    client.content = &m_ops->content;
    client.phonemes = m_table.get();
    client.uploader = &uploader;
    // The lambda captures context by reference. The changes made to it between the analyses below
    // are therefore seen by the client at each call.
    client.context = [&] { return context; };
    client.settings = [] { return ScoreSettings{}; };

    ThemeItem item;
    item.name = "ship";
    item.accentId = 0;  // the current accent stands in
    Syllable sh, ip;
    sh.name = "sh";
    sh.phonemes = {phon(-9)};
    ip.name = "ip";
    // Three expected phonemes in all (sh: -9; ip: 2, -1). This matches the three scores the engine
    // gives for this word.
    ip.phonemes = {phon(2), phon(-1)};
    Word word;
    word.word = "ship";
    word.syllables = {sh, ip};
    item.words = {word};

    // The units edition records only the US accent's phonemes.
    context.unitsMode = true;
    // In units mode with a US accent id that differs from the current accent, nothing is kept and
    // nothing is uploaded. The per-phoneme scores of the attempt are still produced.
    context.usAccentId = m_us + 1;
    QString status;
    ASSERT_TRUE(client.analyseRecording(**spoken, "ship", status, item)) << qPrintable(status);
    EXPECT_TRUE(client.phonemeScoresToSave().isEmpty());
    EXPECT_EQ(uploader.calls, 0);
    EXPECT_EQ(client.lastPhonemeScores().size(), 3);

    context.usAccentId = m_us;
    ASSERT_TRUE(client.analyseRecording(**spoken, "ship", status, item)) << qPrintable(status);
    EXPECT_EQ(status, "Scores set");
    EXPECT_TRUE(QFileInfo::exists(output.path() + "/test.wav"));

    const EngineOutput& out = client.lastOutput();
    ASSERT_EQ(out.phonScores.size(), 3);
    const AnalysisResult& r = client.result;
    // The item pronunciation is the engine's total score truncated to an int.
    EXPECT_EQ(r.pronunciation, static_cast<int>(out.totalScore));
    EXPECT_GE(r.pronunciation, 20);
    for (int score : {r.overall, r.pronunciation, r.pitch, r.timing, r.loudness}) {
        EXPECT_GE(score, 0);
        EXPECT_LE(score, 100);
    }
    EXPECT_EQ(r.overall, overallScore(r.pronunciation, r.pitch, r.timing));
    // Teacher times from the word file, learner times and heard codes from the engine.
    EXPECT_EQ(client.teacherPhonemeSpan(0, 1, 0), Span(120, 260));
    // The engine boundaries hold all phoneme starts and then all ends. With three phonemes,
    // phoneme 2 (syllable 1, phoneme 1) runs from userBnd[2] to userBnd[2 + 3].
    EXPECT_EQ(client.learnerPhonemeSpan(0, 1, 1), Span(out.userBnd[2], out.userBnd[5]));
    // Phoneme 1 overall is the first phoneme of the second syllable. The learner side shows the
    // code the engine heard there.
    EXPECT_EQ(r.wordResults[0].learnerSyllables[1].phonemes[0].code, out.heardPhon[1]);
    EXPECT_EQ(r.userSamples.size(), (*spoken)->size());

    // Kept for the caller to save with the attempt: the expected phoneme, its class, the score.
    const QList<PhonemeScore>& kept = client.phonemeScoresToSave();
    ASSERT_EQ(kept.size(), 3);
    const int codes[3] = {-9, 2, -1}, vowels[3] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kept[i].phoneme, codes[i]);
        EXPECT_EQ(kept[i].isVowel, vowels[i]);
        EXPECT_EQ(kept[i].pron, static_cast<int>(out.phonScores[i]));
    }
    // Nobody logged on: nothing to keep.
    context.userId = -1;
    ASSERT_TRUE(client.analyseRecording(**spoken, "ship", status, item)) << qPrintable(status);
    EXPECT_TRUE(client.phonemeScoresToSave().isEmpty());
    EXPECT_EQ(client.lastPhonemeScores().size(), 3);
    EXPECT_EQ(uploader.calls, 1);
    EXPECT_EQ(uploader.userId, 7);
    EXPECT_EQ(uploader.entries.size(), 3);
}

VARNOLT_BOTH_BACKENDS(PhonemeTableTest);
VARNOLT_BOTH_BACKENDS(ClientAnalysis);

}  // namespace

}  // namespace varnolt

using namespace varnolt;

// A QCoreApplication exists for the whole run, before any test touches Qt.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
