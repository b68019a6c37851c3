/*
 * Builds the pronunciation tab: a list of phoneme rows for one word on the left and, in a
 * fixed-width right panel, the mouth diagram with two lesson buttons under it. showWord fills the
 * list from m_result. Choosing a row goes through phonemeRowChosen, which records the chosen word,
 * syllable, phoneme and side, redraws the diagram, offers lessons and plays the chosen part
 * through m_play. openLargeMouth reuses that recorded choice, so it does nothing until a row has
 * been chosen. m_result is read on every call and must outlive the tab.
 */
#include "screens/feedback/PronunciationTab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/PhonemeTable.h"
#include "widgets/ItemList.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureLists.h"
#include "widgets/ScoreBar.h"
#include "widgets/SkinPictures.h"
#include "screens/feedback/PracticeServices.h"
#include "screens/feedback/LargeMouthDialog.h"
#include "screens/feedback/MouthDiagram.h"
#include "screens/feedback/PhonemeScoreEntry.h"
#include "config/Session.h"

namespace varnolt {

PronunciationTab::PronunciationTab(const PracticeServices& services, const AnalysisResult* r,
                                   QWidget* parent)
    : QFrame(parent), m_services(services), m_result(r) {
    setObjectName(QStringLiteral("fmePronunciation"));
    // The frame paints its own background in the skin's Control colour, which shows around and
    // between the child widgets.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, m_services.colour(SkinColour::Control));
    setPalette(p);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    itemList = new ItemList(m_services.style(), this);
    itemList->setObjectName(QStringLiteral("fmeItemList"));
    layout->addWidget(itemList, 1);
    pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    // The right panel keeps a fixed width, so the list, added with stretch 1, takes all the width
    // the layout gains.
    pnlRight->setFixedWidth(257);
    auto* right = new QVBoxLayout(pnlRight);
    right->setContentsMargins(4, 4, 4, 4);
    mouthDiagram = new MouthDiagram(m_services, m_result, true, pnlRight);
    // A click on the small diagram opens the large form for the phoneme chosen last.
    mouthDiagram->onClick = [this] { openLargeMouth(); };
    right->addWidget(mouthDiagram);
    btnSoundLesson = new QPushButton(m_services.text("PRACTISE_SOUND", "Practise this sound"), pnlRight);
    btnSoundLesson->setObjectName(QStringLiteral("btnSoundLesson"));
    btnMinimalPairs = new QPushButton(m_services.text("MIN_PAIRS", "Minimal Pairs"), pnlRight);
    btnMinimalPairs->setObjectName(QStringLiteral("btnMinimalPairs"));
    for (QPushButton* b : {btnSoundLesson, btnMinimalPairs}) {
        b->setFont(m_services.standardFont());
        // Both buttons start hidden; only offerLessons shows them.
        b->hide();
        right->addWidget(b);
    }
    // The diagram keeps the room it had; the buttons take theirs only when shown.
    right->setStretchFactor(mouthDiagram, 1);
    connect(btnSoundLesson, &QPushButton::clicked, this, [this] {
        // The phoneme is read at click time from m_offeredPhoneme, which is 0 while the buttons
        // are hidden, so a click then opens nothing.
        if (onOpenSoundLesson && m_offeredPhoneme != 0) onOpenSoundLesson(m_offeredPhoneme);
    });
    connect(btnMinimalPairs, &QPushButton::clicked, this, [this] {
        if (onOpenMinimalPairs && m_offeredPhoneme != 0) onOpenMinimalPairs(m_offeredPhoneme);
    });
    layout->addWidget(pnlRight);

    itemList->showCaptions();
    // Each caption over its cell and the divider after it.
    itemList->addCaption(m_services.text("WORD", "Word"), PhonemeScoreEntry::kWordWidth + 2,
                         Qt::AlignLeft);
    itemList->addCaption(m_services.text("STUDENT", "Student"), 82, Qt::AlignLeft);
    itemList->addCaption(m_services.text("TEACHER", "Teacher"), 82, Qt::AlignLeft);
    itemList->addCaption(m_services.text("HEARD", "Heard"), 62, Qt::AlignLeft);
    itemList->addCaption(m_services.text("EXPECTED", "Expected"), 62, Qt::AlignLeft);
    itemList->addCaption(m_services.text("MOUTHS", "Mouth"), PhonemeScoreEntry::kMouthsWidth + 2,
                         Qt::AlignLeft);
    itemList->addCaption(m_services.text("SCORE", "Score"), 106, Qt::AlignLeft);
    // Captions in the lists' text font, so that the narrow columns' headings fit.
    for (QLabel* caption : itemList->pnlCaptions->findChildren<QLabel*>()) {
        QFont font = m_services.standardFont();
        font.setBold(true);
        caption->setFont(font);
    }
    itemList->onItemSelected = [this](ItemListEntry* row) { phonemeRowChosen(row); };
}

void PronunciationTab::showWord(int w) {
    // Clearing the diagram and calling offerLessons with phoneme 0 hides both buttons, so nothing
    // from the previous word stays on the right.
    mouthDiagram->clear();
    offerLessons(0, 100);
    // The list is hidden while it is rebuilt and shown again at the end.
    itemList->setVisible(false);
    itemList->clear();
    m_word = w;
    // An index outside wordResults leaves an empty list holding only its divider.
    if (w >= 0 && w < m_result->wordResults.size()) {
        const WordResult& wr = m_result->wordResults[w];
        const PhonemeTable& table = m_services.phonemeTable;
        const int accent = m_services.session.currentAccentId;
        for (int i = 0; i < wr.teacherSyllables.size(); ++i) {
            const SyllableResult& ts = wr.teacherSyllables[i];
            for (int j = 0; j < ts.phonemes.size(); ++j) {
                const int a = ts.phonemes[j].code;
                // Learner phonemes are paired with the teacher's by the same syllable and phoneme
                // index. Where the learner's syllable is shorter or missing, lp is null and the
                // row gets code 0 and score 0. Example: a teacher syllable of three phonemes
                // against a learner syllable of two gives a third row with heard code 0.
                const PhonemeResult* lp =
                    i < wr.learnerSyllables.size() && j < wr.learnerSyllables[i].phonemes.size()
                        ? &wr.learnerSyllables[i].phonemes[j]
                        : nullptr;
                const int b = lp ? lp->code : 0;
                const int score = lp ? static_cast<int>(lp->score) : 0;
                // What was heard beside what was expected; nothing where nothing was heard.
                PhonemeScoreEntry::Pictures pictures;
                pictures.expectedSymbol = table.pictureFile(accent, a);
                pictures.expectedMouth = table.mouthFile(accent, a);
                // Code 0 means nothing was heard, so the heard pictures stay empty.
                if (b != 0) {
                    pictures.heardSymbol = table.pictureFile(accent, b);
                    pictures.heardMouth = table.mouthFile(accent, b);
                }
                auto* row = new PhonemeScoreEntry(m_services);
                // id holds the phoneme's index within its syllable, which the loop after the
                // divider uses to find each syllable's first row.
                row->id = j;
                // The word text goes only on the word's very first row and the syllable text only
                // on each syllable's first phoneme, so later rows leave those cells blank.
                row->setRow(i == 0 && j == 0 ? wr.text : QString(), j == 0 ? ts.text : QString(), j,
                            i, w, b, a, score, pictures);
                itemList->addRow(row, QStringLiteral("phonemeScore"));
            }
        }
    }
    itemList->addDivider();
    // Each row with id 0, the first phoneme of every syllable, is set to PartNone.
    for (ItemListEntry* row : itemList->rows())
        if (auto* p = qobject_cast<PhonemeScoreEntry*>(row); p && p->id == 0)
            p->choosePart(PhonemeScoreEntry::PartNone);
    itemList->setVisible(true);
}

void PronunciationTab::phonemeRowChosen(ItemListEntry* row) {
    // A row that is not a phoneme row clears the diagram and hides the lesson buttons.
    auto* p = qobject_cast<PhonemeScoreEntry*>(row);
    if (!p) {
        mouthDiagram->clear();
        offerLessons(0, 100);
        return;
    }
    offerLessons(p->teacherValue, p->score);
    m_chosenWord = p->wordIndex;
    m_chosenSyllable = p->syllableIndex;
    m_chosenPhoneme = p->phonemeIndex;
    // Only a chosen teacher phoneme shows the teacher's side in the diagram; a chosen teacher
    // syllable leaves it on the learner's side.
    m_chosenTeacher = p->chosenPart == PhonemeScoreEntry::PartTeacherPhoneme;
    mouthDiagram->showPhoneme(m_chosenWord, m_chosenSyllable, m_chosenTeacher, m_chosenPhoneme);
    // Without a play handler the choice still updates the diagram and the buttons, but nothing is
    // heard.
    if (!m_play) return;
    switch (p->chosenPart) {
        case PhonemeScoreEntry::PartLearnerPhoneme:
            m_play(m_chosenWord, m_chosenSyllable, false, m_chosenPhoneme);
            break;
        case PhonemeScoreEntry::PartTeacherPhoneme:
            m_play(m_chosenWord, m_chosenSyllable, true, m_chosenPhoneme);
            break;
        case PhonemeScoreEntry::PartLearnerSyllable:
            // Phoneme -1 asks the handler for the whole syllable rather than one phoneme.
            m_play(m_chosenWord, m_chosenSyllable, false, -1);
            break;
        case PhonemeScoreEntry::PartTeacherSyllable:
            m_play(m_chosenWord, m_chosenSyllable, true, -1);
            break;
        default:
            break;
    }
}

void PronunciationTab::offerLessons(int phoneme, int score) {
    // Lessons are offered only when a sound-lesson handler exists, the phoneme is non-zero and the
    // score is below PictureLists::kPassMark; a score equal to the mark offers nothing. The
    // minimal-pairs button needs, in addition, both of its callbacks and a true answer from
    // hasMinimalPairs.
    const bool offer = onOpenSoundLesson && phoneme != 0 && score < PictureLists::kPassMark;
    m_offeredPhoneme = offer ? phoneme : 0;
    btnSoundLesson->setVisible(offer);
    btnMinimalPairs->setVisible(offer && onOpenMinimalPairs && hasMinimalPairs &&
                                hasMinimalPairs(phoneme));
}

void PronunciationTab::openLargeMouth() {
    // m_chosenWord stays -1 until a phoneme row has been chosen.
    if (m_chosenWord < 0) return;
    auto* form = new LargeMouthDialog(m_services, m_result, m_chosenWord, m_chosenSyllable,
                                      m_chosenPhoneme, m_chosenTeacher, window());
    // The dialog plays through the same handler as the tab.
    form->playPhoneme = m_play;
    if (showLargeForm) {
        showLargeForm(form);
    } else {
        form->exec();
    }
    // The form is deleted as soon as showLargeForm or exec returns, so a showLargeForm handler
    // must not keep the pointer.
    delete form;
}

}  // namespace varnolt
