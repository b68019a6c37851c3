// An import killed at any point: a child process imports a pack over an earlier one and kills
// itself with SIGKILL at its n-th step, for every n until it finishes. After each kill the next
// import's recovery leaves the database and the word folder both in the old state or both in the
// new one, never a mix, and no work folder; the next import then gives the new state.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include "ContentImporter.h"
#include "ContentPackWriter.h"
#include "ImportWorkFolder.h"
#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"

namespace varnolt {

namespace {

using PackFiles = QList<QPair<QString, QByteArray>>;

QByteArray item(const char* name, const char* file) {
    return QByteArray("US,Travel_BEG,[") + name + "],WORD,MALE,[" + file +
           "],NORMAL,[a thing to say],[" + name + ",[" + name + ",1,[5,0,10,1][8,10,25,1]]]\n";
}

// The old pack: two words; the new one: a third word, a new recording for an old word and new
// recordings in a folder that did not exist.
const PackFiles kOldPack = {
    {"themeitems.thi", item("hello", "hello_m.wav") + item("ship", "ship_m.wav")},
    {"Torvin\\hello_m.wav", "old hello"},
    {"Torvin\\ship_m.wav", "old ship"}};
const PackFiles kNewPack = {
    {"themeitems.thi",
     item("hello", "hello_m.wav") + item("ship", "ship_m.wav") + item("sheep", "sheep_m.wav")},
    {"Torvin\\hello_m.wav", "new hello"},
    {"Torvin\\sheep_m.wav", "new sheep"},
    {"Lessa\\sheep_f.wav", "new sheep, female"},
    {"Lessa\\hello_f.wav", "new hello, female"}};

void writePack(const QString& path, const PackFiles& files) {
    ContentPackWriter writer(path);
    ASSERT_TRUE(writer.open());
    for (const auto& f : files) ASSERT_TRUE(writer.addFile(f.first, f.second));
    ASSERT_TRUE(writer.commit());
}

// What the database and the word folder hold: the item rows and every file with its content.
struct State {
    QStringList items;
    QMap<QString, QByteArray> files;
    bool operator==(const State&) const = default;
};

std::string shown(const State& s) {
    QStringList lines = s.items;
    for (auto it = s.files.begin(); it != s.files.end(); ++it)
        lines << it.key() + " = " + QString::fromUtf8(it.value());
    return lines.join("; ").toStdString();
}

class Home {
  public:
    explicit Home(const QString& root) : m_root(root) { QDir().mkpath(root); }
    QString database() const { return m_root + "/varnolt.db"; }
    QString words() const { return m_root + "/data/Data/SoundData/words_dat"; }

    ImportResult import(const QString& pack, std::function<void(const char*)> step = {}) {
        Database db(QStringLiteral("recovery"));
        if (!db.connectTo(ProgressLocation::Home, database(), true)) {
            ImportResult failed;
            failed.errors << db.connectError();
            return failed;
        }
        ContentRepository content(db);
        AssessmentRepository assessments(db);
        ContentImporter importer(content, assessments);
        ImportOptions options;
        options.wordsFolder = words();
        options.step = std::move(step);
        ImportResult result = importer.importPack(pack, options);
        db.disconnect();
        return result;
    }

    QStringList recover() {
        Database db(QStringLiteral("recovery"));
        EXPECT_TRUE(db.connectTo(ProgressLocation::Home, database(), false));
        ContentRepository content(db);
        AssessmentRepository assessments(db);
        ContentImporter importer(content, assessments);
        const QStringList log = importer.recoverInterruptedImports(words());
        db.disconnect();
        return log;
    }

    State state() {
        State s;
        {
            Database db(QStringLiteral("recovery"));
            EXPECT_TRUE(db.connectTo(ProgressLocation::Home, database(), false));
            const SqlRows rows = db.query(QStringLiteral(
                "SELECT THI_NAME, THI_FILENAME, THI_TIT_TYPE FROM THEME_ITEMS ORDER BY 1, 2, 3"));
            for (int r = 0; r < rows.count(); ++r)
                s.items << rows.text(r, 0) + "/" + rows.text(r, 1) + "/" + rows.text(r, 2);
            db.disconnect();
        }
        QDirIterator it(words(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            s.files[QDir(words()).relativeFilePath(path)] = f.readAll();
        }
        return s;
    }

    // Hidden things an import leaves beside the word folder.
    QStringList leftovers() const {
        return QDir(QFileInfo(words()).path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
            .filter(QRegularExpression("^\\."));
    }

    void copyFrom(const Home& other) {
        QDir(m_root).removeRecursively();
        copyTree(other.m_root, m_root);
    }

  private:
    static void copyTree(const QString& from, const QString& to) {
        QDir().mkpath(to);
        for (const QFileInfo& info :
             QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString target = to + "/" + info.fileName();
            if (info.isDir())
                copyTree(info.filePath(), target);
            else
                QFile::copy(info.filePath(), target);
        }
    }

    QString m_root;
};

TEST(ImportRecovery, KilledAtAnyStepTheNextImportGivesOldOrNewStateNeverAMix) {
    static int argc = 1;
    static char name[] = "recovery";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString oldPack = dir.filePath("old.pck"), newPack = dir.filePath("new.pck");
    writePack(oldPack, kOldPack);
    writePack(newPack, kNewPack);

    Home base(dir.filePath("base"));
    const ImportResult first = base.import(oldPack);
    ASSERT_TRUE(first.ok) << first.errorText().toStdString();
    const State oldState = base.state();
    Home finished(dir.filePath("finished"));
    finished.copyFrom(base);
    const ImportResult second = finished.import(newPack);
    ASSERT_TRUE(second.ok) << second.errorText().toStdString();
    const State newState = finished.state();
    ASSERT_NE(oldState, newState);
    ASSERT_EQ(newState.files.value("Torvin/hello_m.wav"), "new hello");

    Home round(dir.filePath("round"));
    int kills = 0;
    bool sawOld = false, sawNew = false;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE(killAt);
        round.copyFrom(base);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int steps = 0;
            const ImportResult r = round.import(newPack, [&](const char*) {
                if (++steps == killAt) ::raise(SIGKILL);
            });
            ::_exit(r.ok ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!WIFSIGNALED(status)) {
            // Past the last step: the import ran to its end.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(round.state(), newState);
            break;
        }
        ASSERT_EQ(WTERMSIG(status), SIGKILL);
        ++kills;

        // What the program's next start does (the next import does the same first).
        const QStringList log = round.recover();
        const State recovered = round.state();
        EXPECT_TRUE(recovered == oldState || recovered == newState) << shown(recovered) << "\n"
                                                                    << log.join('\n').toStdString();
        sawOld = sawOld || recovered == oldState;
        sawNew = sawNew || recovered == newState;
        EXPECT_TRUE(importWorkFolders(round.words()).isEmpty());

        // The next import itself.
        const ImportResult again = round.import(newPack);
        ASSERT_TRUE(again.ok) << again.errorText().toStdString();
        EXPECT_EQ(round.state(), newState);
        EXPECT_EQ(round.leftovers(), QStringList()) << round.leftovers().join(' ').toStdString();
    }
    // Kills both before the import was decided and after.
    EXPECT_GT(kills, 5);
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

// At the program's start another process may be importing: its work folder and lock are left
// alone, and the log says why. Without any cut-off import nothing is touched, not even the lock.
TEST(ImportRecovery, AtStartAnImportRunningElsewhereKeepsItsWorkFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Home home(dir.filePath("home"));
    QDir().mkpath(home.words());
    {
        Database db(QStringLiteral("recovery"));
        ASSERT_TRUE(db.connectTo(ProgressLocation::Home, home.database(), true));
        db.disconnect();
    }
    EXPECT_EQ(home.recover(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(importLockFile(home.words())));

    const QString work = importWorkFolderPrefix(home.words()) + "running";
    ASSERT_TRUE(QDir().mkpath(work));
    QLockFile running(importLockFile(home.words()));
    ASSERT_TRUE(running.tryLock(0));
    const QStringList log = home.recover();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("is running")) << log[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(work));
    running.unlock();

    home.recover();
    EXPECT_FALSE(QFileInfo::exists(work));
}

}  // namespace

}  // namespace varnolt
