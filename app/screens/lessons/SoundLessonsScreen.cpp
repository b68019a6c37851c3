/*
 * Two-step entry to the sound lessons. showSoundLessons rebuilds the tracker's progress and fills
 * the phoneme list, one row per phoneme of the accent. m_rowPhonemes maps each row to its phoneme,
 * and row places serve as the list's keys. A chosen row goes through phonemeSelected into
 * m_phoneme, which refreshes the progress bars of the kind rows. Clicking a kind hands its id and
 * the phoneme to onOpenLessons, but only once a phoneme is chosen. The optional return callback
 * shows a button leading back to the practised item.
 */
#include "screens/lessons/SoundLessonsScreen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "analysis/PhonemeTable.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/MessagePresenter.h"
#include "config/Session.h"
#include "data/ProgressRepository.h"
#include "data/ProgressTracker.h"
#include "data/ReportQueries.h"
#include "screens/lessons/LessonTexts.h"
#include "widgets/GradientPanel.h"
#include "widgets/ItemList.h"
#include "widgets/PictureLists.h"
#include "widgets/RecordListView.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

SoundLessonsScreen::SoundLessonsScreen(const PracticeServices& services, ProgressTracker& tracker,
                                       QWidget* parent)
    : QFrame(parent), m_services(services), m_tracker(tracker) {
    setObjectName(QStringLiteral("fmeSoundLessons"));
    paintBackground(this, m_services.colour(SkinColour::Background));
    // The minimal-pairs row is offered in every edition but this one; without it, step 2 lists
    // only the word lessons.
    m_minimalPairs = m_services.config.edition != Edition::PellucanIndia;

    m_background = new GradientPanel(this);
    m_background->setColor1(m_services.colour(SkinColour::Background));
    m_background->setColor2(m_services.colour(SkinColour::AltBackground));
    m_background->setHorizontal(false);

    auto* step1 = new QWidget(m_background);
    phonemeList = new RecordListView(m_services.style(), step1);
    phonemeList->setObjectName(QStringLiteral("fmePhonemes"));
    phonemeList->setCaption(text("PHONEMES", "Sounds"));
    phonemeList->lvw->setTabKeyNavigation(false);
    auto* step1Layout = new QVBoxLayout(step1);
    step1Layout->setContentsMargins(0, 0, 0, 0);
    step1Layout->addWidget(stepLabel(m_services.standardFont(), step1, QStringLiteral("lblStep1"),
                                     text("SL_STEP1", "Step 1: Choose a sound")));
    step1Layout->addWidget(phonemeList, 1);

    auto* step2 = new QWidget(m_background);
    kindList = new ItemList(m_services.style(), step2);
    kindList->setObjectName(QStringLiteral("fmeItemListTypes"));
    kindList->setAccessibleName(text("SL_STEP2", "Step 2: Choose a kind of lesson"));
    const QString words = text("WORDS", "Words");
    // The row's id is its LessonKind, the id later read by setLargeItemProgress and passed on to
    // onOpenLessons.
    kindList->addLargeItem(WordLessons, words, 0, 0, words,
                           skinPictureFile(m_services.skin, QStringLiteral("THEMES_WORDS_IMAGE")));
    kindList->addDivider();
    if (m_minimalPairs) {
        const QString pairs = text("MIN_PAIRS", "Minimal Pairs");
        kindList->addLargeItem(
            MinimalPairLessons, pairs, 0, 0, pairs,
            skinPictureFile(m_services.skin, QStringLiteral("SL_MINIMALPAIRS_IMAGE")));
        kindList->addDivider();
    }
    kindList->onItemSelected = [this](ItemListEntry* row) { lessonKindClicked(row); };
    auto* step2Layout = new QVBoxLayout(step2);
    step2Layout->setContentsMargins(0, 0, 0, 0);
    step2Layout->addWidget(stepLabel(m_services.standardFont(), step2, QStringLiteral("lblStep2"),
                                     text("SL_STEP2", "Step 2: Choose a kind of lesson")));
    step2Layout->addWidget(kindList, 1);
    btnReturn = new QPushButton(text("BACK_TO_PRACTICE", "Back to my practice"), step2);
    btnReturn->setObjectName(QStringLiteral("btnReturn"));
    btnReturn->setFont(m_services.standardFont());
    btnReturn->hide();
    connect(btnReturn, &QPushButton::clicked, this, [this] {
        // A copy: going back may replace this screen's way back.
        const std::function<void()> back = m_return;
        if (back) back();
    });
    step2Layout->addWidget(btnReturn, 0, Qt::AlignRight);

    // The two steps side by side in equal halves.
    auto* steps = new QHBoxLayout(m_background);
    steps->setContentsMargins(12, 12, 12, 12);
    steps->setSpacing(12);
    steps->addWidget(step1, 1);
    steps->addWidget(step2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_background);

    // Maps a list row to its phoneme; -1 or a row outside m_rowPhonemes becomes kNoPhoneme.
    phonemeList->onSelect = [this](int row) {
        phonemeSelected(row >= 0 && row < m_rowPhonemes.size() ? m_rowPhonemes.at(row) : kNoPhoneme);
    };
    // An emptied selection also resets the chosen phoneme; the check skips the reset when none is
    // chosen already.
    connect(phonemeList->lvw->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                if (phonemeList->selectedRow() < 0 && m_phoneme != kNoPhoneme)
                    phonemeSelected(kNoPhoneme);
            });
}

// Cuts the lists' callbacks to this screen before its members go, since the child widgets outlive
// this destructor's body.
SoundLessonsScreen::~SoundLessonsScreen() {
    phonemeList->onSelect = nullptr;
    kindList->onItemSelected = nullptr;
    disconnect(phonemeList->lvw->selectionModel(), nullptr, this, nullptr);
}

QString SoundLessonsScreen::text(const char* key, const char* defaultText) const {
    return lessonText(m_services.texts, key, defaultText);
}

void SoundLessonsScreen::prepareProgress(int accent) {
    // The figures are built per learner, accent and voice (1 for a male voice, 0 otherwise).
    m_tracker.buildSoundLessonProgress(m_services.session.currentUserId, accent,
                                       m_services.session.currentMale ? 1 : 0);
}

void SoundLessonsScreen::setReturn(std::function<void()> back) {
    m_return = std::move(back);
    btnReturn->setVisible(bool(m_return));
}

int SoundLessonsScreen::rowOfPhoneme(int phoneme) const {
    // Phoneme to key to row: a phoneme at place 3 of m_rowPhonemes has key 3; one not listed gives
    // key -1, which no row has.
    return phonemeList->model()->rowOfKey(int(m_rowPhonemes.indexOf(phoneme)));
}

LessonProgress SoundLessonsScreen::progress(int phoneme, int kind) const {
    const SoundLessonFigures* figures = m_tracker.soundLessonProgress(phoneme);
    // No figures for the phoneme give zero progress; any kind other than MinimalPairLessons reads
    // the word lessons' figures.
    if (!figures) return {};
    const LessonKindFigures& k =
        kind == MinimalPairLessons ? figures->minimalPairs : figures->wordLessons;
    return {k.completion, k.average};
}

void SoundLessonsScreen::showSoundLessons(int phoneme) {
    // Refilling the list clears its selection, and with it the remembered phoneme.
    const int wanted = phoneme != kNoPhoneme ? phoneme : m_phoneme;
    // Zeros first, so the bars never show the old accent's figures while the list refills.
    for (int kind : {int(WordLessons), int(MinimalPairLessons)}) kindList->setLargeItemProgress(kind, 0, 0);
    const int accent = lessonAccent(m_services);
    // Must come before phonemeSelected below, which reads the figures built here.
    prepareProgress(accent);

    // The accent's phonemes with their pictures, how often he said each and his average.
    PhonemeInfoList phonemes;
    m_services.phonemeTable.phonemesOfAccent(accent, phonemes);
    // A picture that cannot be loaded leaves its place empty and is only logged: a message box
    // per missing picture would stand between the learner and every showing of this list.
    const qreal dpr = devicePixelRatioF();
    const QSize size(PictureLists::kSmallSize, PictureLists::kSmallSize);
    QList<QPixmap> pictures;
    m_rowPhonemes.clear();
    for (const PhonemeInfo& p : phonemes) {
        QPixmap picture = loadPicture(p.pictureFile, dpr, size);
        if (picture.isNull()) {
            qWarning().noquote() << "Unable to load" << p.pictureFile;
            // A transparent picture of the same size keeps the pictures aligned with the rows, so
            // row i still gets picture i.
            picture = QPixmap(size * dpr);
            picture.fill(Qt::transparent);
            picture.setDevicePixelRatio(dpr);
        }
        pictures << picture;
        m_rowPhonemes << p.value;
    }
    // Keyed by phoneme code; a phoneme never said, or said zero times, gets a count of 0 and an
    // empty score.
    QHash<int, AverageRow> said;
    for (const AverageRow& row :
         m_services.reports.userPhonemeAverages(m_services.session.currentUserId).rows)
        said.insert(row.key, row);
    phonemeList->setSmallPictures(pictures);
    phonemeList->setColumns({{ColumnKind::Picture, QString()},
                             {ColumnKind::Text, text("NAME", "Name")},
                             {ColumnKind::Text, text("TYPE", "Type")},
                             {ColumnKind::Text, text("ATTEMPTED", "Attempted")},
                             {ColumnKind::Progress, text("SCORE", "Score")}},
                            true);
    QList<ListRecord> records;
    for (int i = 0; i < phonemes.size(); ++i) {
        const PhonemeInfo& p = phonemes.at(i);
        const auto found = said.constFind(p.value);
        const bool tried = found != said.constEnd() && found->count > 0;
        // Rows are keyed by their place: -1 is a phoneme's code ("p") but no key of a list.
        records.append({int(i),
                        {i, p.name, p.kind, tried ? found->count : 0,
                         tried ? QVariant(found->average) : QVariant()}});
    }
    phonemeList->setRecords(records);

    // The wanted phoneme is selected again only if the new accent still has it; otherwise the
    // choice is cleared and the kind bars drop to zero.
    if (wanted != kNoPhoneme && phonemeList->selectByKey(int(m_rowPhonemes.indexOf(wanted)), true))
        phonemeSelected(wanted);
    else
        phonemeSelected(kNoPhoneme);
    // Step 2 starts unselected each time, so a kind is opened only by a fresh click.
    kindList->clearSelection();
}

void SoundLessonsScreen::phonemeSelected(int phoneme) {
    m_phoneme = phoneme;
    showKindProgress();
}

void SoundLessonsScreen::showKindProgress() {
    for (int kind : {int(WordLessons), int(MinimalPairLessons)}) {
        // With no phoneme chosen, both kind rows show zero completion and average.
        const LessonProgress p = m_phoneme != kNoPhoneme ? progress(m_phoneme, kind) : LessonProgress();
        kindList->setLargeItemProgress(kind, p.completed, p.average);
    }
}

void SoundLessonsScreen::lessonKindClicked(ItemListEntry* row) {
    if (!row) return;
    if (m_phoneme == kNoPhoneme) {
        // Clearing the row keeps step 2 from looking chosen while no phoneme is, and lets the same
        // row be clicked again.
        kindList->clearSelection();
        m_services.messages.showWarning(
            text("SL_SELECT_PHONEME", "Please choose a sound from the list first."));
        return;
    }
    // The row id is the lesson kind, so the listener gets WordLessons or MinimalPairLessons with
    // the chosen phoneme.
    if (onOpenLessons) onOpenLessons(row->id, m_phoneme);
}

}  // namespace varnolt
