// A hand-made analysis of "Please sit on the sofa" shortened to three words ("Please sit sofa"):
// what the analyser would hand the screens after a fair attempt in which the vowel of "sit" was
// heard as the one of "see". Also a fresh SQLite database with the seeded phoneme table, so that
// pictures and vowel positions are the program's own.
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "analysis/AnalysisResult.h"
#include "analysis/PhonemeTable.h"
#include "audio/SoundPlayer.h"
#include "data/Database.h"
#include "data/Repositories.h"
#include "screens/feedback/PracticeServices.h"
#include "screens/practice/PracticeScoreUploader.h"
#include "widgets/PictureLists.h"
#include "widgets/tests/ProgramLook.h"

namespace varnolt {

namespace feedbacktest {

// One phoneme planned for both sides: the expected code, the code heard, the learner's score,
// teacher times from which side() derives the learner's times, and one vowel track for each side.
struct PhonemePlan {
    int code;
    int heard;
    double score;
    int start, end;  // teacher ms; the learner's are shifted and stretched
    VowelPlotPoints teacherTrack, learnerTrack;
};

// Builds one syllable for either side from the same plan. The teacher gets the expected codes,
// score 0 and the plan's times. The learner gets the heard codes, the plan's scores and times
// mapped t → 40 + t·11/10 in integer arithmetic, so 720 becomes 832.
inline SyllableResult side(const QString& text, const QList<PhonemePlan>& phonemes, bool teacher,
                            double pitch, double loud) {
    SyllableResult s;
    s.text = text;
    s.pitch = pitch;
    s.loudness = loud;
    for (const PhonemePlan& p : phonemes) {
        PhonemeResult r;
        r.code = teacher ? p.code : p.heard;
        r.score = teacher ? 0.0 : p.score;
        r.scored = true;
        r.start = teacher ? p.start : 40 + p.start * 11 / 10;
        r.end = teacher ? p.end : 40 + p.end * 11 / 10;
        r.vowelPoints = teacher ? p.teacherTrack : p.learnerTrack;
        s.phonemes.append(r);
        // Each phoneme adds its score divided by the phoneme count, so the syllable score builds
        // up to their mean.
        s.score += r.score / phonemes.size();
    }
    // Needs at least one phoneme; each plan below has two or more.
    s.duration = s.phonemes.last().end - s.phonemes.first().start;
    return s;
}

// Returns n points evenly spaced from (f2a, f1a) to (f2b, f1b) in integer steps: track(1880, 450,
// 1860, 470, 6) steps F2 through 1880, 1876, … 1860. max(1, n − 1) keeps a one-point track from
// dividing by zero.
inline VowelPlotPoints track(int f2a, int f1a, int f2b, int f1b, int n) {
    VowelPlotPoints points;
    for (int i = 0; i < n; ++i)
        points.append({f2a + (f2b - f2a) * i / std::max(1, n - 1),
                       f1a + (f1b - f1a) * i / std::max(1, n - 1)});
    return points;
}

// Three words with hand-set scores and phonemes, followed by waves and curves for both sides that
// are all shaped by one envelope over the words' spans.
inline AnalysisResult sampleResult() {
    AnalysisResult r;
    r.itemText = QStringLiteral("Please sit sofa");
    r.overall = 68;
    r.pronunciation = 66;
    r.pitch = 74;
    r.timing = 81;
    r.loudness = 90;

    WordResult please;
    please.text = QStringLiteral("Please");
    please.pronunciation = 86;
    // Fields in order: code, heard, score, start, end, teacher track, learner track. The last
    // phoneme's heard code differs from its expected code, so this word also has a sound heard as
    // another.
    const QList<PhonemePlan> pl = {
        {-21, -21, 92, 100, 180, {}, {}},
        {-29, -29, 78, 180, 240, {}, {}},
        {1, 1, 88, 240, 420, track(2150, 390, 2200, 380, 9), track(2120, 400, 2160, 395, 10)},
        {-8, -7, 55, 420, 520, {}, {}},
    };
    please.teacherSyllables = {side("please", pl, true, 80, 70)};
    please.learnerSyllables = {side("please", pl, false, 62, 66)};

    WordResult sit;
    sit.text = QStringLiteral("sit");
    sit.pronunciation = 48;
    // The middle phoneme's heard code differs from the expected one and has the low score, and its
    // learner track sits at a higher F2 than the teacher's.
    const QList<PhonemePlan> si = {
        {-7, -7, 81, 600, 720, {}, {}},
        {2, 1, 24, 720, 820, track(1880, 450, 1860, 470, 6), track(2120, 380, 2140, 370, 7)},
        {-3, -3, 64, 820, 900, {}, {}},
    };
    sit.teacherSyllables = {side("sit", si, true, 70, 80)};
    sit.learnerSyllables = {side("sit", si, false, 74, 77)};

    WordResult sofa;
    sofa.text = QStringLiteral("sofa");
    sofa.pronunciation = 71;
    const QList<PhonemePlan> so = {
        {-7, -7, 90, 1000, 1100, {}, {}},
        {16, 16, 66, 1100, 1260, track(1000, 460, 880, 360, 10), track(1020, 610, 900, 520, 11)},
    };
    const QList<PhonemePlan> fa = {
        {-13, -13, 83, 1260, 1360, {}, {}},
        {11, 11, 70, 1360, 1500, track(1500, 500, 1480, 510, 8), track(1470, 520, 1450, 530, 8)},
    };
    sofa.teacherSyllables = {side("so", so, true, 90, 85), side("fa", fa, true, 55, 50)};
    sofa.learnerSyllables = {side("so", so, false, 58, 88), side("fa", fa, false, 60, 20)};
    // The teacher's fa already measures 1500 − 1260 = 240 from its phonemes. The learner's would
    // measure 1690 − 1426 = 264 and is set to 130 instead.
    sofa.teacherSyllables[1].duration = 240;
    sofa.learnerSyllables[1].duration = 130;

    r.wordResults = {please, sit, sofa};

    // Curves shaped by the words: loud while a word is spoken, quiet between them.
    const auto envelope = [&r](double ms, bool teacher) {
        // For a time in ms, returns the larger of a 0.02 floor and, for each word whose span holds
        // that time, a half-sine over the span multiplied by a factor that wobbles between 0.2 and
        // 1.0. It reads wordSpan on r, so it must run after wordResults is set.
        double level = 0.02;
        for (int w = 0; w < r.wordResults.size(); ++w) {
            const Span span = wordSpan(r, teacher, w);
            if (ms >= span.first && ms <= span.second) {
                // max(1, …) keeps a zero-length span from dividing by zero.
                const double x = (ms - span.first) / std::max(1, span.second - span.first);
                level = std::max(level, std::sin(x * M_PI) * (0.6 + 0.4 * std::sin(ms / 37.0)));
            }
        }
        return level;
    };
    for (int i = 0; i < 706; ++i)  // 1.6 s of display samples
        r.teacherWave.append(int16_t(12000 * envelope(i / 0.441, true) * (i % 2 ? 1 : 0.8)));
    // A fixed seed for this linear congruential step gives the same learner noise on every run.
    // seed >> 16 minus 32768, divided by 32768, lies in −1..1.
    quint32 seed = 12345;
    // 1.7 s at 44100 Hz is 74970 samples, and sample i stands at i / 44.1 ms.
    for (int i = 0; i < 44100 * 17 / 10; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(int(seed >> 16) - 32768) / 32768.0;
        r.userSamples.append(int16_t(14000 * envelope(i / 44.1, false) * noise));
    }
    for (int i = 0; i < 800; ++i) {
        const double ms = i * 2.0;
        // 800 points at 2 ms each cover 1.6 s. Where the envelope is above 0.05 the curve wobbles
        // round a level; elsewhere it stays at 10. The learner's time is stretched by 1.06.
        r.teacherPitch.append(envelope(ms, true) > 0.05 ? 50 + 30 * std::sin(ms / 300.0) : 10);
        r.userPitch.append(envelope(ms * 1.06, false) > 0.05 ? 45 + 20 * std::sin(ms / 260.0) : 10);
    }
    for (int i = 0; i < 170; ++i) {
        // 170 points at 10 ms each cover 1.7 s, scaled to 0..100.
        r.teacherLoud.append(100 * envelope(i * 10.0, true));
        r.userLoud.append(100 * envelope(i * 10.0, false));
    }
    return r;
}

// The database, the phoneme table and the services of the frames, on the program's seeded rows.
class Program {
  public:
    Program() {
        // Connects a Database to an empty file in the temporary folder, then builds the
        // repositories and the phoneme table on that database.
        const QString file = folder.path() + QStringLiteral("/varnolt.db");
        QFile create(file);
        create.open(QIODevice::WriteOnly);
        create.close();
        db = std::make_unique<Database>(QStringLiteral("feedback"));
        ok = db->connectTo(ProgressLocation::Home, QStringLiteral("DATA SOURCE=") + file + ';');
        repositories = std::make_unique<Repositories>(*db);
        accent = repositories->content.findAccentId(QStringLiteral("US"));
        phonemes = std::make_unique<PhonemeTable>(
            &repositories->content,
            QStringLiteral(VARNOLT_SHARE_DIR) + QStringLiteral("/Data/PhonemeImages/"));
        // ok holds only if the connection, the accent lookup and the phoneme load all succeed; the
        // fixtures assert it in SetUp.
        ok = ok && accent >= 0 && phonemes->load();
        session.currentAccentId = accent;
        session.currentMale = true;
        // No sound output here: every play fails as it does on a machine without one.
        sound.playerFactory = [](const QString&, int, AudioPlayError* error) {
            error->message = QStringLiteral("No audio output.");
            return std::unique_ptr<AudioFilePlayer>();
        };
    }
    ~Program() {
        // Releases in reverse order of building: the table holds the content repository, and the
        // repositories hold the database.
        phonemes.reset();
        repositories.reset();
        db->disconnect();
    }

    // Declared first so it is destroyed last, after the database that uses the file inside it.
    QTemporaryDir folder;
    std::unique_ptr<Database> db;
    std::unique_ptr<Repositories> repositories;
    std::unique_ptr<PhonemeTable> phonemes;
    StandardErrorPresenter messages;
    // messages is declared above sound and pictures, so it is constructed before both of them take
    // it.
    SoundPlayer sound{messages};
    PictureLists pictures{programLook().skin, messages};
    Session session;
    // Keeps the failures a recorder reports for the progress server.
    struct FailureKeepingUploader : PracticeScoreUploader {
        void reportRecordingFailure(const QString& themeName, const QString& itemName,
                                    int minLevel, int maxLevel, int recordedMs,
                                    const QString& message) override {
            // Keeps one entry per failure, with the fields joined by '|', for example
            // "Greetings|Please sit sofa|-52|-7|1230|Zero length voice recorded.".
            failures << QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(themeName, itemName)
                            .arg(minLevel)
                            .arg(maxLevel)
                            .arg(recordedMs)
                            .arg(message);
        }
        QStringList failures;
    } uploader;
    int accent = -1;
    bool ok = false;

    // What the frames are handed; the configuration, texts and skin are the test program's own.
    PracticeServices services(AnalysisClient* client = nullptr) {
        // Built on each call from the members above; with no client given, the frames have no
        // analysis client.
        ProgramLook& look = programLook();
        return {client,
                sound,
                *phonemes,
                pictures,
                repositories->content,
                repositories->progress,
                repositories->reports,
                session,
                look.config,
                messages,
                look.texts,
                look.skin,
                uploader};
    }
};

}  // namespace feedbacktest

}  // namespace varnolt
