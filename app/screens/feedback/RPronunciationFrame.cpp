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
    (*play)->SetSkinImages(QStringLiteral("BTN_PLAY_SMALL"),
                           QStringLiteral("BTN_PLAY_SMALL_HOVER"));
    *picture = new TPictureBox(cell);
    (*picture)->setFixedSize(28, 28);
    (*picture)->setToolTip(hint);
    layout->addWidget(*play);
    layout->addWidget(*picture);
    return cell;
}

}  // namespace

TfmePhonemeScore::TfmePhonemeScore(QWidget* parent) : TfmeItemListItem(parent) {
    setFixedHeight(30);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblWord = MakeLabel(this, QStringLiteral("lblWord"), QString());
    lblWord->setFixedWidth(140);
    lblWord->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(lblWord);
    layout->addWidget(MakeDivider(this));
    pnlUserSyllable = MakeSyllableCell(this, QStringLiteral("pnlUserSyllable"),
                                       &imgHoverUserSyllable, &lblUserSyllable);
    layout->addWidget(pnlUserSyllable);
    layout->addWidget(MakeDivider(this));
    pnlTeacherSyllable = MakeSyllableCell(this, QStringLiteral("pnlTeacherSyllable"),
                                          &imgHoverTeacherSyllable, &lblTeacherSyllable);
    layout->addWidget(pnlTeacherSyllable);
    layout->addWidget(MakeDivider(this));
    pnlPhonemeStudent = phonemeCell(
        this, QStringLiteral("pnlPhonemeStudent"),
        QStringLiteral("Student Phoneme: Click on the picture on the right for more detail."),
        &imgHoverPlayStudentPhnm, &imgPhnmStudent);
    layout->addWidget(pnlPhonemeStudent);
    layout->addWidget(MakeDivider(this));
    pnlPhonemeTeacher = phonemeCell(
        this, QStringLiteral("pnlPhonemeTeacher"),
        QStringLiteral("Teacher Phoneme: : Click on the picture on the right for more detail."),
        &imgHoverPlayPhonemeTeacher, &imgPhnmTeacher);
    layout->addWidget(pnlPhonemeTeacher);
    layout->addWidget(MakeDivider(this));
    imgScore = new TScoreBar(this);
    imgScore->setObjectName(QStringLiteral("imgScore"));
    imgScore->setFixedWidth(106);
    layout->addWidget(imgScore);
    layout->addStretch(1);

    imgHoverTeacherSyllable->OnClick = [this](TImageHover*) { ChoosePart(PartTeacherSyllable); };
    imgHoverUserSyllable->OnClick = [this](TImageHover*) { ChoosePart(PartLearnerSyllable); };
    imgHoverPlayPhonemeTeacher->OnClick = [this](TImageHover*) { ChoosePart(PartTeacherPhoneme); };
    imgHoverPlayStudentPhnm->OnClick = [this](TImageHover*) { ChoosePart(PartLearnerPhoneme); };
    imgPhnmTeacher->OnClick = [this] { ChoosePart(PartTeacherPhoneme); };
    imgPhnmStudent->OnClick = [this] { ChoosePart(PartLearnerPhoneme); };
    for (QWidget* w :
         {static_cast<QWidget*>(lblTeacherSyllable), static_cast<QWidget*>(lblUserSyllable)})
        w->installEventFilter(this);
}

bool TfmePhonemeScore::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == lblTeacherSyllable) {
            ChoosePart(PartTeacherSyllable);
            return true;
        }
        if (watched == lblUserSyllable) {
            ChoosePart(PartLearnerSyllable);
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

void TfmePhonemeScore::SetRow(const QString& wordText, const QString& syllableText,
                              int phonemeIndex, int syllableIndex, int wordIndex, int learnerValue,
                              int teacherValue, int score, const QString& learnerPicture,
                              const QString& teacherPicture) {
    lblWord->setText(wordText);
    const bool hasSyllable = !syllableText.isEmpty();
    lblUserSyllable->setText(syllableText);
    lblTeacherSyllable->setText(syllableText);
    for (QWidget* w :
         {static_cast<QWidget*>(imgHoverUserSyllable), static_cast<QWidget*>(lblUserSyllable),
          static_cast<QWidget*>(imgHoverTeacherSyllable),
          static_cast<QWidget*>(lblTeacherSyllable)})
        w->setVisible(hasSyllable);
    PhonemeIndex = phonemeIndex;
    SyllableIndex = syllableIndex;
    WordIndex = wordIndex;
    LearnerValue = learnerValue;
    TeacherValue = teacherValue;
    imgPhnmStudent->SetPictureFile(learnerPicture);
    imgPhnmTeacher->SetPictureFile(teacherPicture);
    imgScore->SetScore(score);
    imgScore->setToolTip(ScoreImageHint(score));
}

void TfmePhonemeScore::ChoosePart(int part) {
    const QColor parent = palette().color(QPalette::Window);
    PaintCell(pnlPhonemeStudent, parent, false);
    PaintCell(pnlPhonemeTeacher, parent, false);
    ChosenPart = part;
    if (part == PartTeacherPhoneme)
        PaintCell(pnlPhonemeTeacher, SkinColour(TSkinColour::Highlight), true);
    if (part == PartLearnerPhoneme)
        PaintCell(pnlPhonemeStudent, SkinColour(TSkinColour::Highlight), true);
    Select();
}

TfmePronunciation::TfmePronunciation(const TLumeriseResult* r, QWidget* parent)
    : QFrame(parent), result(r) {
    setObjectName(QStringLiteral("fmePronunciation"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, SkinColour(TSkinColour::Control));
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
    fmeMouthDiagram = new TfmeMouthDiagram(result, true, pnlRight);
    fmeMouthDiagram->OnClick = [this] { fmeMouthDiagramimgMouthClick(); };
    right->addWidget(fmeMouthDiagram);
    layout->addWidget(pnlRight);

    fmeItemList->ShowCaptions();
    fmeItemList->AddCaption(UiText("WORD", "Word"), 142, Qt::AlignLeft);
    fmeItemList->AddCaption(UiText("STUDENT", "Student"), 82, Qt::AlignLeft);
    fmeItemList->AddCaption(UiText("TEACHER", "Teacher"), 82, Qt::AlignLeft);
    fmeItemList->AddCaption(UiText("STUDENT", "Student"), 62, Qt::AlignLeft);
    fmeItemList->AddCaption(UiText("TEACHER", "Teacher"), 62, Qt::AlignLeft);
    fmeItemList->AddCaption(UiText("SCORE", "Score"), 106, Qt::AlignLeft);
    // Captions in the lists' text font, so that the narrow columns' headings fit.
    for (QLabel* caption : fmeItemList->pnlCaptions->findChildren<QLabel*>()) {
        QFont font = StandardFont();
        font.setBold(true);
        caption->setFont(font);
    }
    fmeItemList->OnItemSelected = [this](TfmeItemListItem* row) { PhonemeRowChosen(row); };
}

void TfmePronunciation::ShowWord(int w) {
    fmeMouthDiagram->Clear();
    fmeItemList->setVisible(false);
    fmeItemList->Clear();
    word = w;
    if (w >= 0 && w < result->WordResults.size()) {
        const TWordResult& wr = result->WordResults[w];
        TPhonemeInformation* table = PracticeServices.PhonemeTable();
        const int accent = CurrentAccent();
        for (int i = 0; i < wr.TeacherSyllables.size(); ++i) {
            const TSyllableResult& ts = wr.TeacherSyllables[i];
            for (int j = 0; j < ts.Phonemes.size(); ++j) {
                const int a = ts.Phonemes[j].Code;
                const TPhonemeResult* lp =
                    i < wr.StudentSyllables.size() && j < wr.StudentSyllables[i].Phonemes.size()
                        ? &wr.StudentSyllables[i].Phonemes[j]
                        : nullptr;
                const int b = lp ? lp->Code : 0;
                const int score = lp ? static_cast<int>(lp->Score) : 0;
                const QString picture = table ? table->PictureFile(accent, a) : QString();
                auto* row = new TfmePhonemeScore;
                row->Id = j;
                row->SetRow(i == 0 && j == 0 ? wr.Text : QString(), j == 0 ? ts.Text : QString(), j,
                            i, w, b, a, score, picture, picture);
                fmeItemList->AddRow(row, QStringLiteral("phonemeScore"));
            }
        }
    }
    fmeItemList->AddDivider();
    for (TfmeItemListItem* row : fmeItemList->Rows())
        if (auto* p = qobject_cast<TfmePhonemeScore*>(row); p && p->Id == 0)
            p->ChoosePart(TfmePhonemeScore::PartNone);
    fmeItemList->setVisible(true);
}

void TfmePronunciation::PhonemeRowChosen(TfmeItemListItem* row) {
    auto* p = qobject_cast<TfmePhonemeScore*>(row);
    if (!p) {
        fmeMouthDiagram->Clear();
        return;
    }
    chosenWord = p->WordIndex;
    chosenSyllable = p->SyllableIndex;
    chosenPhoneme = p->PhonemeIndex;
    chosenTeacher = p->ChosenPart == TfmePhonemeScore::PartTeacherPhoneme;
    fmeMouthDiagram->ShowPhoneme(chosenWord, chosenSyllable, chosenTeacher, chosenPhoneme);
    if (!play) return;
    switch (p->ChosenPart) {
        case TfmePhonemeScore::PartLearnerPhoneme:
            play(chosenWord, chosenSyllable, false, chosenPhoneme);
            break;
        case TfmePhonemeScore::PartTeacherPhoneme:
            play(chosenWord, chosenSyllable, true, chosenPhoneme);
            break;
        case TfmePhonemeScore::PartLearnerSyllable:
            play(chosenWord, chosenSyllable, false, -1);
            break;
        case TfmePhonemeScore::PartTeacherSyllable:
            play(chosenWord, chosenSyllable, true, -1);
            break;
        default:
            break;
    }
}

void TfmePronunciation::fmeMouthDiagramimgMouthClick() {
    if (chosenWord < 0) return;
    auto* form = new TfrmLargeMouth(result, chosenWord, chosenSyllable, chosenPhoneme,
                                    chosenTeacher, window());
    form->PlayPhoneme = play;
    if (ShowLargeForm) {
        ShowLargeForm(form);
    } else {
        form->exec();
    }
    delete form;
}
