// varnolt-analyse --course, the built program run as a child process against a course (the
// build's sample course when it exists, else a hand-made one), and the item key rule it uses.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <iostream>
#include <string>
#include <vector>

#include "CourseTestSupport.h"
#include "child_process.h"

namespace varnolt {

namespace {

// The key is the file name without its folder, with either slash kind, minus its last five
// characters. For example "hello_there1.mp3" loses "1.mp3" and gives "hello_there". Names of five
// characters or fewer give an empty key.
TEST(TeacherItemKey, TakesTheFileNameWithoutFolderAndItsLastFiveCharacters) {
    struct Case {
        const char* file;
        Edition edition;
        const char* key;
    } cases[] = {
        {"ship1.wav", Edition::Standard, "ship"},
        {"[APPDIR]\\Data\\SoundData\\Torvin\\hello_there1.mp3", Edition::Standard, "hello_there"},
        {"/usr/share/varnolt/words/Lessa/cat1.wav", Edition::Standard, "cat"},
        {"dog.mp3", Edition::PellucanIndia, "dog"},         // the edition keeps one more
        {"US_dog1.mp3", Edition::PellucanIndia, "US_dog"},  // unless the name is a US one
        {"a.wav", Edition::Standard, ""},
        {"", Edition::Standard, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(teacherItemKey(c.file, c.edition), c.key) << c.file;
}

// Exit status and the captured standard output and error of one run of the program.
struct ProgramRun {
    int status = -1;
    QString out, err;
};

// The first argument is the path of the built program. A child that did not start is recorded as a
// test failure, but the run is still returned so the caller's checks report too.
ProgramRun runProgram(const QStringList& args) {
    std::vector<std::string> argv{VARNOLT_ANALYSE_PROGRAM};
    for (const QString& a : args) argv.push_back(a.toStdString());
    const tools::ChildRun child = tools::runProgram(argv);
    EXPECT_TRUE(child.started) << child.error;
    ProgramRun run;
    run.status = child.exitCode;
    run.out = QString::fromStdString(child.out);
    run.err = QString::fromStdString(child.err);
    return run;
}

class CourseMode : public ::testing::Test {
  protected:
    // The course, the learner recordings of both words of the pair, a damaged wave file and the
    // output folder are made once. When anything cannot be made, ready stays false and problem
    // keeps the reason for each test's SetUp.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        course = new coursetest::TestCourse();
        QString why;
        ready = coursetest::prepareCourse(dir->path(), *course, &why);
        problem = why.toStdString();
        if (!ready) return;
        std::cout << "[ course    ] " << course->description.toStdString() << "\n";
        for (const QString& word : {course->item, course->otherWord}) {
            const auto said = coursetest::learnerSays(word.toStdString());
            if (!said) {
                ready = false;
                problem = clienttest::espeakMissing();
                return;
            }
            writeLearnerWave(file(word), int(said->size()), said->data());
        }
        QFile damaged(file("damaged"));
        damaged.open(QIODevice::WriteOnly);
        // The length is given because the text holds zero bytes. A plain C-string write would stop
        // after the size field, leaving a RIFF header with no valid format data.
        damaged.write("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24);
        damaged.close();
        QDir().mkpath(dir->path() + "/out");
    }
    static void TearDownTestSuite() {
        delete course;
        delete dir;
    }
    // The suite setup cannot skip tests, so each test checks ready here. It fails when speech
    // synthesis is required and skips otherwise.
    void SetUp() override {
        if (ready) return;
        if (clienttest::espeakRequired()) FAIL() << problem;
        GTEST_SKIP() << problem;
    }
    static QString file(const QString& word) { return dir->path() + "/" + word + ".wav"; }
    // Every run of this fixture starts with --course, so no case repeats it.
    static ProgramRun run(QStringList args) {
        args.prepend("--course");
        return runProgram(args);
    }
    static QStringList courseArgs() {
        return {"--db", course->database, "--data", course->dataRoot};
    }

    static QTemporaryDir* dir;
    static coursetest::TestCourse* course;
    static bool ready;
    static std::string problem;
};
QTemporaryDir* CourseMode::dir = nullptr;
coursetest::TestCourse* CourseMode::course = nullptr;
bool CourseMode::ready = false;
std::string CourseMode::problem;

// Parses one output line as a JSON object. A parse error is recorded as a failure and an empty
// object is returned, so the checks that follow fail instead of crashing.
QJsonObject jsonLine(const QString& line) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    return doc.object();
}

TEST_F(CourseMode, AnAttemptPrintsTheEnginesResultAndTheClientsScoresWordsAndPhonemes) {
    const QString out = dir->path() + "/out";
    // The item is given in upper case, yet both outputs name it as stored. The item lookup
    // therefore does not depend on case here.
    const ProgramRun r = run(courseArgs() + QStringList{"--item", course->item.toUpper(), "--out",
                                                        out, file(course->item)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The program prints two JSON lines: the engine's result first, then the client's.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    const QJsonObject engine = jsonLine(lines[0]);
    const QJsonObject client = jsonLine(lines[1]);

    EXPECT_TRUE(engine["ok"].toBool());
    EXPECT_EQ(engine["word"].toString(), course->item);  // the key of "<word>1.wav"
    EXPECT_EQ(client["key"].toString(), course->item);
    EXPECT_EQ(client["item"].toString(), course->item);
    EXPECT_EQ(client["voice"].toString(), "Torvin");
    EXPECT_TRUE(client["male"].toBool());
    EXPECT_EQ(client["status"].toString(), "Scores set");
    EXPECT_EQ(client["trimmedRecording"].toString(), out + "/test.wav");
    EXPECT_GT(QFileInfo(out + "/test.wav").size(), 44);

    const int pron = client["pronunciation"].toInt(), pitch = client["pitch"].toInt(),
              timing = client["timing"].toInt();
    EXPECT_EQ(pron, int(engine["totalScore"].toDouble()));
    // Integer division of the weighted sum. For example pronunciation 77, pitch 100 and timing 94
    // give (616 + 194) / 10 = 81.
    EXPECT_EQ(client["overall"].toInt(), (8 * pron + pitch + timing) / 10);
    for (const char* k : {"overall", "pronunciation", "pitch", "timing", "loudness"}) {
        EXPECT_GE(client[k].toInt(-1), 0) << k;
        EXPECT_LE(client[k].toInt(101), 100) << k;
    }
    // One word of one syllable: pitch and loudness compare nothing.
    EXPECT_EQ(client["pitch"].toInt(), 100);
    EXPECT_EQ(client["loudness"].toInt(), 100);

    // The words, syllables and phonemes of the item, with the engine's heard codes and times.
    const QJsonArray words = client["words"].toArray();
    ASSERT_EQ(words.size(), 1);
    EXPECT_EQ(words[0]["word"].toString(), course->item);
    QList<int> codes, heard;
    // Codes and heard codes are gathered in syllable order. They must line up, one to one, with
    // the engine's phoneme list below.
    for (const QJsonValue& syllable : words[0]["syllables"].toArray())
        for (const QJsonValue& p : syllable["phonemes"].toArray()) {
            codes << p["code"].toInt();
            heard << p["heard"].toInt();
            EXPECT_LE(p["startMs"].toInt(), p["endMs"].toInt());
            EXPECT_TRUE(p["scored"].toBool());
        }
    EXPECT_EQ(codes, course->codes);
    const QJsonArray enginePhonemes = engine["phonemes"].toArray();
    ASSERT_EQ(enginePhonemes.size(), codes.size());
    for (int k = 0; k < codes.size(); ++k) {
        EXPECT_EQ(enginePhonemes[k]["code"].toInt(), codes[k]);
        EXPECT_EQ(enginePhonemes[k]["heard"].toInt(), heard[k]);
    }
    // The pass mark is only checked with the trained models and the real course. The test model
    // set gives no meaningful score.
    if (course->real) {
        EXPECT_GE(pron, Database::kPassMark) << "a correct attempt passes";
    }
}

TEST_F(CourseMode, TheOtherWordOfTheMinimalPairScoresLower) {
    // The engine's test model set decides nothing; only trained models can tell the words apart.
    if (!course->real) GTEST_SKIP() << "needs the trained models and the sample course";
    auto pronunciation = [](const QString& word) {
        const ProgramRun r = run(courseArgs() + QStringList{"--item", course->item, file(word)});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        // A run without exactly two lines gives -1, which the ASSERT_GE checks below catch.
        return lines.size() == 2 ? jsonLine(lines[1])["pronunciation"].toInt(-1) : -1;
    };
    const int right = pronunciation(course->item);
    const int wrong = pronunciation(course->otherWord);
    ASSERT_GE(right, 0);
    ASSERT_GE(wrong, 0);
    EXPECT_LT(wrong, right);
}

TEST_F(CourseMode, BadInputIsNamedAndExitsWithStatus2) {
    // An item whose teacher word data does not exist, in a copy of the course database.
    const QString noData = dir->path() + "/nodata.db";
    ASSERT_TRUE(QFile::copy(course->database, noData));
    {
        Database db("nodata");
        ASSERT_TRUE(db.connectTo(ProgressLocation::Home, noData, false));
        ASSERT_TRUE(
            db.command("UPDATE THEME_ITEMS SET THI_FILENAME = 'qqqq1.wav' WHERE THI_NAME = ?",
                       {course->item}));
        db.disconnect();
    }
    const QString empty = dir->path() + "/empty.db";
    // A zero-byte file: the empty database case.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString damagedDb = dir->path() + "/damaged.db";
    {
        QFile f(damagedDb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a database at all, just some text");
    }
    const QString data = course->dataRoot;
    const QString item = course->item;
    const QString said = file(course->item);
    struct Case {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"--db", course->database, "--data", data, "--item", "no such item", said},
         "no item of the course reads \"no such item\""},
        {{"--db", dir->path() + "/missing.db", "--item", item, said}, "does not exist"},
        {{"--db", damagedDb, "--item", item, said}, "is damaged or is not a database"},
        {{"--db", empty, "--item", item, said}, "is empty: it holds no course"},
        {{"--db", course->database, "--data", data, "--item", item, file("damaged")},
         "damaged.wav"},
        {{"--db", course->database, "--data", data, "--item", item, file("missing")},
         "missing.wav"},
        {{"--db", course->database, "--data", data, "--item", item, "--voice", "Odran", said},
         "the teacher Odran has no recording of the item"},
        {{"--db", noData, "--data", data, "--item", item, said},
         "no teacher word data qqqq_all.dat or qqqq_phoneme.dat"},
        {{"--db", course->database, "--data", dir->path() + "/nowhere", "--item", item, said},
         "the data folder"},
        {{"--db", course->database, "--item", item}, "no recording given"},
        {{"--db", course->database, said}, "--course needs --item"},
        {{"--db", course->database, "--word", "ship", said}, "unknown option --word"},
    };
    // Every bad input must exit with status 2, name the problem on standard error and print
    // nothing on standard output.
    for (const Case& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // Nothing was created or changed.
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir->path() + "/missing.db"));
}

// The data folder holds only the teacher's word data for the item. The program then finds the word
// data but no models, and must say so.
TEST_F(CourseMode, ModelsThatDoNotLoadAreNamed) {
    QTemporaryDir noModels;
    QDir().mkpath(noModels.path() + "/words_dat");
    // The teacher's word data alone, without any model file.
    QDir().mkpath(noModels.path() + "/words_dat/Torvin");
    // The word data file name comes from the course's own data, so the copy matches whatever key
    // the item uses.
    const QString key =
        QFileInfo(teacherWordDataFile(course->dataRoot, "Torvin", course->item)).fileName();
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(QFile::copy(course->dataRoot + "words_dat/Torvin/" + key,
                            noModels.path() + "/words_dat/Torvin/" + key));
    const ProgramRun r = run({"--db", course->database, "--data", noModels.path(), "--item",
                              course->item, file(course->item)});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("cannot load the models from")) << r.err.toStdString();
}

}  // namespace

}  // namespace varnolt

using namespace varnolt;

// A QCoreApplication exists for the whole run, before any test touches Qt.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
