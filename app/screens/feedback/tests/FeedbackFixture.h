// A hand-made analysis of "Please sit on the sofa" shortened to three words ("Please sit sofa"):
// what the analyser would hand the screens after a fair attempt in which the vowel of "sit" was
// heard as the one of "see". Also a fresh SQLite database with the seeded phoneme table, so that
// pictures and vowel positions are the program's own.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "audio/client/LumeriseResults.h"
#include "audio/client/TPhonemeInformationUnit.h"
#include "data/DDatabaseDataModule.h"
#include "data/DatabaseOperations.h"
#include "screens/feedback/FeedbackCommon.h"
#include "shell/DUtilitiesDatamodule.h"

namespace feedbacktest {

struct PhonemePlan {
    int code;
    int heard;
    double score;
    int start, end;  // teacher ms; the learner's are shifted and stretched
    TVowelPlotPoints teacherTrack, learnerTrack;
};

inline TSyllableResult side(const QString& text, const QList<PhonemePlan>& phonemes, bool teacher,
                            double pitch, double loud) {
    TSyllableResult s;
    s.Text = text;
    s.Pitch = pitch;
    s.Loudness = loud;
    for (const PhonemePlan& p : phonemes) {
        TPhonemeResult r;
        r.Code = teacher ? p.code : p.heard;
        r.Score = teacher ? 0.0 : p.score;
        r.Scored = true;
        r.Start = teacher ? p.start : 40 + p.start * 11 / 10;
        r.End = teacher ? p.end : 40 + p.end * 11 / 10;
        r.VowelPoints = teacher ? p.teacherTrack : p.learnerTrack;
        s.Phonemes.append(r);
        s.Score += r.Score / phonemes.size();
    }
    s.Duration = s.Phonemes.last().End - s.Phonemes.first().Start;
    return s;
}

inline TVowelPlotPoints track(int f2a, int f1a, int f2b, int f1b, int n) {
    TVowelPlotPoints points;
    for (int i = 0; i < n; ++i)
        points.append({f2a + (f2b - f2a) * i / std::max(1, n - 1),
                       f1a + (f1b - f1a) * i / std::max(1, n - 1)});
    return points;
}

inline TLumeriseResult SampleResult() {
    TLumeriseResult r;
    r.ItemText = QStringLiteral("Please sit sofa");
    r.Overall = 68;
    r.Pronunciation = 66;
    r.Pitch = 74;
    r.Timing = 81;
    r.Loudness = 90;

    TWordResult please;
    please.Text = QStringLiteral("Please");
    please.Pronunciation = 86;
    const QList<PhonemePlan> pl = {
        {-21, -21, 92, 100, 180, {}, {}},
        {-29, -29, 78, 180, 240, {}, {}},
        {1, 1, 88, 240, 420, track(2150, 390, 2200, 380, 9), track(2120, 400, 2160, 395, 10)},
        {-8, -7, 55, 420, 520, {}, {}},
    };
    please.TeacherSyllables = {side("please", pl, true, 80, 70)};
    please.StudentSyllables = {side("please", pl, false, 62, 66)};

    TWordResult sit;
    sit.Text = QStringLiteral("sit");
    sit.Pronunciation = 48;
    const QList<PhonemePlan> si = {
        {-7, -7, 81, 600, 720, {}, {}},
        {2, 1, 24, 720, 820, track(1880, 450, 1860, 470, 6), track(2120, 380, 2140, 370, 7)},
        {-3, -3, 64, 820, 900, {}, {}},
    };
    sit.TeacherSyllables = {side("sit", si, true, 70, 80)};
    sit.StudentSyllables = {side("sit", si, false, 74, 77)};

    TWordResult sofa;
    sofa.Text = QStringLiteral("sofa");
    sofa.Pronunciation = 71;
    const QList<PhonemePlan> so = {
        {-7, -7, 90, 1000, 1100, {}, {}},
        {16, 16, 66, 1100, 1260, track(1000, 460, 880, 360, 10), track(1020, 610, 900, 520, 11)},
    };
    const QList<PhonemePlan> fa = {
        {-13, -13, 83, 1260, 1360, {}, {}},
        {11, 11, 70, 1360, 1500, track(1500, 500, 1480, 510, 8), track(1470, 520, 1450, 530, 8)},
    };
    sofa.TeacherSyllables = {side("so", so, true, 90, 85), side("fa", fa, true, 55, 50)};
    sofa.StudentSyllables = {side("so", so, false, 58, 88), side("fa", fa, false, 60, 20)};
    sofa.TeacherSyllables[1].Duration = 240;
    sofa.StudentSyllables[1].Duration = 130;

    r.WordResults = {please, sit, sofa};

    // Curves shaped by the words: loud while a word is spoken, quiet between them.
    const auto envelope = [&r](double ms, bool teacher) {
        double level = 0.02;
        for (int w = 0; w < r.WordResults.size(); ++w) {
            const TSpan span = WordSpan(r, teacher, w);
            if (ms >= span.first && ms <= span.second) {
                const double x = (ms - span.first) / std::max(1, span.second - span.first);
                level = std::max(level, std::sin(x * M_PI) * (0.6 + 0.4 * std::sin(ms / 37.0)));
            }
        }
        return level;
    };
    for (int i = 0; i < 706; ++i)  // 1.6 s of display samples
        r.TeacherWave.append(int16_t(12000 * envelope(i / 0.441, true) * (i % 2 ? 1 : 0.8)));
    quint32 seed = 12345;
    for (int i = 0; i < 44100 * 17 / 10; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(int(seed >> 16) - 32768) / 32768.0;
        r.UserSamples.append(int16_t(14000 * envelope(i / 44.1, false) * noise));
    }
    for (int i = 0; i < 800; ++i) {
        const double ms = i * 2.0;
        r.TeacherPitch.append(envelope(ms, true) > 0.05 ? 50 + 30 * std::sin(ms / 300.0) : 10);
        r.UserPitch.append(envelope(ms * 1.06, false) > 0.05 ? 45 + 20 * std::sin(ms / 260.0) : 10);
    }
    for (int i = 0; i < 170; ++i) {
        r.TeacherLoud.append(100 * envelope(i * 10.0, true));
        r.UserLoud.append(100 * envelope(i * 10.0, false));
    }
    return r;
}

// The database, the phoneme table and the services of the frames, on the program's seeded rows.
class Program {
  public:
    Program() {
        const QString file = folder.path() + QStringLiteral("/varnolt.db");
        QFile create(file);
        create.open(QIODevice::WriteOnly);
        create.close();
        db = std::make_unique<TdtmDatabase>(QStringLiteral("feedback"));
        ok = db->ConnectTo(TProgressLocation::Home, QStringLiteral("DATA SOURCE=") + file + ';');
        operations = std::make_unique<TDatabaseOperations>(*db);
        accent = operations->FindAccentId(QStringLiteral("US"));
        phonemes = std::make_unique<TPhonemeInformation>(
            operations.get(),
            QStringLiteral(VARNOLT_SHARE_DIR) + QStringLiteral("/Data/PhonemeImages/"));
        ok = ok && accent >= 0 && phonemes->Load();
        if (dtmUtilities) {
            dtmUtilities->CurrentAccentId = accent;
            dtmUtilities->CurrentMale = true;
        }
        PracticeServices.Phonemes = phonemes.get();
        PracticeServices.Operations = operations.get();
    }
    ~Program() {
        PracticeServices = TPracticeServices();
        phonemes.reset();
        operations.reset();
        db->Disconnect();
    }

    QTemporaryDir folder;
    std::unique_ptr<TdtmDatabase> db;
    std::unique_ptr<TDatabaseOperations> operations;
    std::unique_ptr<TPhonemeInformation> phonemes;
    int accent = -1;
    bool ok = false;
};

}  // namespace feedbacktest
