/*
 * Builds the pronunciation tab: for one word it fills an item list with a TfmePhonemeScore row per
 * teacher phoneme, pairs each with the learner's phoneme at the same syllable and position, and
 * shows the selected phoneme's mouth diagram beside the list. A row stores which part was clicked
 * (teacher or learner, syllable or phoneme) in chosenPart and then calls select(). The list's
 * onItemSelected hook sends that row to phonemeRowChosen, which redraws the diagram and plays the
 * matching span through the handler given to setPlayHandler. Clicking the diagram opens the large
 * mouth form for the last chosen phoneme, which is deleted once shown.
 */
#include "screens/feedback/RPronunciationFrame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "audio/client/TPhonemeInformationUnit.h"
#include "screens/components/CItemListFrame.h"
#include "screens/components/ImageHover.h"
#include "screens/components/ScoreImages.h"
#include "screens/components/SkinPictures.h"
#include "screens/feedback/FeedbackCommon.h"
#include "screens/feedback/RMouthDiagramFrame.h"

namespace {

// Builds one phoneme column cell of fixed width 60: a small play button and a 28-pixel picture.
// Both are returned through the out-pointers so the row can wire their clicks. The hint becomes
// the tooltip of both the cell and the picture.
QWidget* phonemeCell(QWidget* parent, const QString& name, const QString& hint, TImageHover** play,
                     TPictureBox** picture) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(name);
    cell->setFixedWidth(60);
    cell->setToolTip(hint);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(2);
    *play = new TImageHover(cell);
    (*play)->setFixedSize(18, 18);
    (*play)->setSkinImages(QStringLiteral("BTN_PLAY_SMALL"),
                           QStringLiteral("BTN_PLAY_SMALL_HOVER"));
    *picture = new TPictureBox(cell);
    (*picture)->setFixedSize(28, 28);
    (*picture)->setToolTip(hint);
    layout->addWidget(*play);
    layout->addWidget(*picture);
    return cell;
}

}  // namespace

// Lays the row out left to right with dividers: word label (140), learner syllable, teacher
// syllable, learner phoneme, teacher phoneme, then score bar (106). These widths line up with the
// captions that TfmePronunciation adds in the same order.
TfmePhonemeScore::TfmePhonemeScore(QWidget* parent) : TfmeItemListItem(parent) {
    setFixedHeight(30);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblWord = makeLabel(this, QStringLiteral("lblWord"), QString());
    lblWord->setFixedWidth(140);
    lblWord->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(lblWord);
    layout->addWidget(makeDivider(this));
    pnlUserSyllable = makeSyllableCell(this, QStringLiteral("pnlUserSyllable"),
                                       &imgHoverUserSyllable, &lblUserSyllable);
    layout->addWidget(pnlUserSyllable);
    layout->addWidget(makeDivider(this));
    pnlTeacherSyllable = makeSyllableCell(this, QStringLiteral("pnlTeacherSyllable"),
                                          &imgHoverTeacherSyllable, &lblTeacherSyllable);
    layout->addWidget(pnlTeacherSyllable);
    layout->addWidget(makeDivider(this));
    pnlPhonemeStudent = phonemeCell(
        this, QStringLiteral("pnlPhonemeStudent"),
        QStringLiteral("Student Phoneme: Click on the picture on the right for more detail."),
        &imgHoverPlayStudentPhnm, &imgPhnmStudent);
    layout->addWidget(pnlPhonemeStudent);
    layout->addWidget(makeDivider(this));
    pnlPhonemeTeacher = phonemeCell(
        this, QStringLiteral("pnlPhonemeTeacher"),
        QStringLiteral("Teacher Phoneme: : Click on the picture on the right for more detail."),
        &imgHoverPlayPhonemeTeacher, &imgPhnmTeacher);
    layout->addWidget(pnlPhonemeTeacher);
    layout->addWidget(makeDivider(this));
    imgScore = new TScoreBar(this);
    imgScore->setObjectName(QStringLiteral("imgScore"));
    imgScore->setFixedWidth(106);
    layout->addWidget(imgScore);
    layout->addStretch(1);

    // Each clickable piece maps to one part number. The two syllable labels have no click hook of
    // their own, so their presses go through eventFilter instead.
    imgHoverTeacherSyllable->onClick = [this](TImageHover*) { choosePart(PartTeacherSyllable); };
    imgHoverUserSyllable->onClick = [this](TImageHover*) { choosePart(PartLearnerSyllable); };
    imgHoverPlayPhonemeTeacher->onClick = [this](TImageHover*) { choosePart(PartTeacherPhoneme); };
    imgHoverPlayStudentPhnm->onClick = [this](TImageHover*) { choosePart(PartLearnerPhoneme); };
    imgPhnmTeacher->onClick = [this] { choosePart(PartTeacherPhoneme); };
    imgPhnmStudent->onClick = [this] { choosePart(PartLearnerPhoneme); };
    for (QWidget* w :
         {static_cast<QWidget*>(lblTeacherSyllable), static_cast<QWidget*>(lblUserSyllable)})
        w->installEventFilter(this);
}

// A press on either syllable label selects that syllable part and is consumed. Other events go on
// to the base item's filter, apart from presses on the listed buttons and pictures.
bool TfmePhonemeScore::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == lblTeacherSyllable) {
            choosePart(PartTeacherSyllable);
            return true;
        }
        if (watched == lblUserSyllable) {
            choosePart(PartLearnerSyllable);
            return true;
        }
        // These choose their part themselves; the row's own selection would come first.
        if (watched == imgHoverTeacherSyllable || watched == imgHoverUserSyllable ||
            watched == imgHoverPlayPhonemeTeacher || watched == imgHoverPlayStudentPhnm ||
            watched == imgPhnmTeacher || watched == imgPhnmStudent)
            return false;
    }
    return TfmeItemListItem::eventFilter(watched, event);
}

void TfmePhonemeScore::setRow(const QString& wordText, const QString& syllableText,
                              int phonemeIndex, int syllableIndex, int wordIndex, int learnerValue,
                              int teacherValue, int score, const QString& learnerPicture,
                              const QString& teacherPicture) {
    lblWord->setText(wordText);
    // An empty syllable text hides both syllable play buttons and labels. showWord passes text
    // only on a syllable's first phoneme, so each syllable's controls appear once, on its first
    // row.
    const bool hasSyllable = !syllableText.isEmpty();
    lblUserSyllable->setText(syllableText);
    lblTeacherSyllable->setText(syllableText);
    for (QWidget* w :
         {static_cast<QWidget*>(imgHoverUserSyllable), static_cast<QWidget*>(lblUserSyllable),
          static_cast<QWidget*>(imgHoverTeacherSyllable),
          static_cast<QWidget*>(lblTeacherSyllable)})
        w->setVisible(hasSyllable);
    // These indices are what phonemeRowChosen reads back to show and play the chosen phoneme.
    this->phonemeIndex = phonemeIndex;
    this->syllableIndex = syllableIndex;
    this->wordIndex = wordIndex;
    this->learnerValue = learnerValue;
    this->teacherValue = teacherValue;
    imgPhnmStudent->setPictureFile(learnerPicture);
    imgPhnmTeacher->setPictureFile(teacherPicture);
    imgScore->setScore(score);
    imgScore->setToolTip(scoreImageHint(score));
}

// Both phoneme cells are first reset to the row's window colour, then only a phoneme part
// highlights its own cell. Syllable parts and PartNone leave both cells plain. chosenPart is set
// before select() so that the list's selection hook reads the new part.
void TfmePhonemeScore::choosePart(int part) {
    const QColor parent = palette().color(QPalette::Window);
    paintCell(pnlPhonemeStudent, parent, false);
    paintCell(pnlPhonemeTeacher, parent, false);
    chosenPart = part;
    if (part == PartTeacherPhoneme)
        paintCell(pnlPhonemeTeacher, skinColour(TSkinColour::Highlight), true);
    if (part == PartLearnerPhoneme)
        paintCell(pnlPhonemeStudent, skinColour(TSkinColour::Highlight), true);
    select();
}

TfmePronunciation::TfmePronunciation(const TLumeriseResult* r, QWidget* parent)
    : QFrame(parent), m_result(r) {
    setObjectName(QStringLiteral("fmePronunciation"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, skinColour(TSkinColour::Control));
    setPalette(p);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fmeItemList = new TfmeItemList(this);
    fmeItemList->setObjectName(QStringLiteral("fmeItemList"));
    layout->addWidget(fmeItemList, 1);
    pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    pnlRight->setFixedWidth(257);
    auto* right = new QVBoxLayout(pnlRight);
    right->setContentsMargins(4, 4, 4, 4);
    fmeMouthDiagram = new TfmeMouthDiagram(m_result, true, pnlRight);
    fmeMouthDiagram->onClick = [this] { fmeMouthDiagramimgMouthClick(); };
    right->addWidget(fmeMouthDiagram);
    layout->addWidget(pnlRight);

    fmeItemList->showCaptions();
    fmeItemList->addCaption(uiText("WORD", "Word"), 142, Qt::AlignLeft);
    fmeItemList->addCaption(uiText("STUDENT", "Student"), 82, Qt::AlignLeft);
    fmeItemList->addCaption(uiText("TEACHER", "Teacher"), 82, Qt::AlignLeft);
    fmeItemList->addCaption(uiText("STUDENT", "Student"), 62, Qt::AlignLeft);
    fmeItemList->addCaption(uiText("TEACHER", "Teacher"), 62, Qt::AlignLeft);
    fmeItemList->addCaption(uiText("SCORE", "Score"), 106, Qt::AlignLeft);
    // Captions in the lists' text font, so that the narrow columns' headings fit.
    for (QLabel* caption : fmeItemList->pnlCaptions->findChildren<QLabel*>()) {
        QFont font = standardFont();
        font.setBold(true);
        caption->setFont(font);
    }
    fmeItemList->onItemSelected = [this](TfmeItemListItem* row) { phonemeRowChosen(row); };
}

void TfmePronunciation::showWord(int w) {
    // The diagram is cleared and the list is hidden while its rows are rebuilt. A word index out
    // of range leaves a list that holds only the divider.
    fmeMouthDiagram->clear();
    fmeItemList->setVisible(false);
    fmeItemList->clear();
    m_word = w;
    if (w >= 0 && w < m_result->wordResults.size()) {
        const TWordResult& wr = m_result->wordResults[w];
        TPhonemeInformation* table = practiceServices.phonemeTable();
        const int accent = currentAccent();
        // Rows follow the teacher's syllables and phonemes. If the learner has no phoneme at the
        // same syllable i and position j, the row gets learner value 0 and score 0. For example,
        // if teacher syllable 0 has 3 phonemes and the learner's has 2, the third row has no
        // learner phoneme.
        for (int i = 0; i < wr.teacherSyllables.size(); ++i) {
            const TSyllableResult& ts = wr.teacherSyllables[i];
            for (int j = 0; j < ts.phonemes.size(); ++j) {
                const int a = ts.phonemes[j].code;
                const TPhonemeResult* lp =
                    i < wr.studentSyllables.size() && j < wr.studentSyllables[i].phonemes.size()
                        ? &wr.studentSyllables[i].phonemes[j]
                        : nullptr;
                const int b = lp ? lp->code : 0;
                const int score = lp ? static_cast<int>(lp->score) : 0;
                const QString picture = table ? table->pictureFile(accent, a) : QString();
                auto* row = new TfmePhonemeScore;
                // id is the phoneme's position within its syllable, and selectionId returns it, so
                // rows in different syllables share ids. Only the word's first row carries the
                // word text, and only each syllable's first row carries the syllable text.
                row->id = j;
                row->setRow(i == 0 && j == 0 ? wr.text : QString(), j == 0 ? ts.text : QString(), j,
                            i, w, b, a, score, picture, picture);
                fmeItemList->addRow(row, QStringLiteral("phonemeScore"));
            }
        }
    }
    fmeItemList->addDivider();
    // Each syllable's first row (id 0) is given PartNone, which clears its cell highlights and
    // runs its select().
    for (TfmeItemListItem* row : fmeItemList->rows())
        if (auto* p = qobject_cast<TfmePhonemeScore*>(row); p && p->id == 0)
            p->choosePart(TfmePhonemeScore::PartNone);
    fmeItemList->setVisible(true);
}

// A row that is not a phoneme row, such as the divider, just clears the diagram. The teacher side
// is shown only when the teacher phoneme cell was chosen, so syllable parts show the learner side.
// Phoneme parts then play that phoneme and syllable parts pass -1 to play the whole syllable.
// PartNone plays nothing.
void TfmePronunciation::phonemeRowChosen(TfmeItemListItem* row) {
    auto* p = qobject_cast<TfmePhonemeScore*>(row);
    if (!p) {
        fmeMouthDiagram->clear();
        return;
    }
    m_chosenWord = p->wordIndex;
    m_chosenSyllable = p->syllableIndex;
    m_chosenPhoneme = p->phonemeIndex;
    m_chosenTeacher = p->chosenPart == TfmePhonemeScore::PartTeacherPhoneme;
    fmeMouthDiagram->showPhoneme(m_chosenWord, m_chosenSyllable, m_chosenTeacher, m_chosenPhoneme);
    if (!m_play) return;
    switch (p->chosenPart) {
        case TfmePhonemeScore::PartLearnerPhoneme:
            m_play(m_chosenWord, m_chosenSyllable, false, m_chosenPhoneme);
            break;
        case TfmePhonemeScore::PartTeacherPhoneme:
            m_play(m_chosenWord, m_chosenSyllable, true, m_chosenPhoneme);
            break;
        case TfmePhonemeScore::PartLearnerSyllable:
            m_play(m_chosenWord, m_chosenSyllable, false, -1);
            break;
        case TfmePhonemeScore::PartTeacherSyllable:
            m_play(m_chosenWord, m_chosenSyllable, true, -1);
            break;
        default:
            break;
    }
}

// Nothing opens until a phoneme row has been chosen. The form is deleted as soon as showLargeForm
// or exec returns, so a showLargeForm hook must be done with it before it returns.
void TfmePronunciation::fmeMouthDiagramimgMouthClick() {
    if (m_chosenWord < 0) return;
    auto* form = new TfrmLargeMouth(m_result, m_chosenWord, m_chosenSyllable, m_chosenPhoneme,
                                    m_chosenTeacher, window());
    form->playPhoneme = m_play;
    if (showLargeForm) {
        showLargeForm(form);
    } else {
        form->exec();
    }
    delete form;
}
