/*
 * Builds the rows and the shared table of the pitch, timing and loudness tabs. TfmeComparisonFrame
 * sets its captions by kind, and ShowWord turns ComparisonRows for one word into
 * TfmeComparisonItem rows. Each row shows the syllable twice, once per recording, each with a play
 * button, plus a score bar per side and a comment. Clicking a side's label or play button goes
 * through ChooseSide, which highlights that cell and selects the row. The frame's list reports
 * selections to ItemListSelectionChanged, which plays the syllable from the chosen side through
 * the handler.
 */
#include "screens/feedback/RComparisonFrames.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "screens/components/CItemListFrame.h"
#include "screens/components/ImageHover.h"
#include "screens/components/ScoreImages.h"
#include "screens/components/SkinPictures.h"
#include "screens/feedback/FeedbackCommon.h"

QWidget* MakeSyllableCell(QWidget* parent, const QString& name, TImageHover** button,
                          QLabel** label) {
    // The cell is 80 wide and leaves its background unfilled, so the row's colour shows until
    // ChooseSide paints it. Its width plus the divider's 2 matches the 82 of the Student and
    // Teacher captions.
    auto* cell = new QWidget(parent);
    cell->setObjectName(name);
    cell->setFixedWidth(80);
    cell->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);
    *button = new TImageHover(cell);
    (*button)->setFixedSize(18, 18);
    (*button)->SetSkinImages(QStringLiteral("BTN_PLAY_SMALL"),
                             QStringLiteral("BTN_PLAY_SMALL_HOVER"));
    *label = MakeLabel(cell, QString(), QString());
    (*label)->setCursor(Qt::PointingHandCursor);
    layout->addWidget(*button);
    // The label takes what remains of the cell after the 18-wide button and the margins.
    layout->addWidget(*label, 1);
    return cell;
}

TfmeComparisonItem::TfmeComparisonItem(QWidget* parent) : TfmeItemListItem(parent) {
    // Column widths mirror the frame's captions less 2 for each divider: 140 for the word, 80 per
    // syllable cell, 130 per score bar; the comments take the rest.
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
    imgStudent = new TScoreBar(this);
    imgStudent->setObjectName(QStringLiteral("imgStudent"));
    imgStudent->setFixedWidth(130);
    layout->addWidget(imgStudent);
    layout->addWidget(MakeDivider(this));
    imgTeacher = new TScoreBar(this);
    imgTeacher->setObjectName(QStringLiteral("imgTeacher"));
    imgTeacher->setFixedWidth(130);
    layout->addWidget(imgTeacher);
    layout->addWidget(MakeDivider(this));
    lblComments = MakeLabel(this, QStringLiteral("lblComments"), QString());
    layout->addWidget(lblComments, 1);

    // Side 0 is the learner's recording, 1 the teacher's.
    imgHoverUserSyllable->OnClick = [this](TImageHover*) { ChooseSide(0); };
    imgHoverTeacherSyllable->OnClick = [this](TImageHover*) { ChooseSide(1); };
    // The labels are plain QLabels, so their presses are caught here by this row's eventFilter.
    lblUserSyllable->installEventFilter(this);
    lblTeacherSyllable->installEventFilter(this);
}

bool TfmeComparisonItem::eventFilter(QObject* watched, QEvent* event) {
    // A press on either syllable label chooses that side and is consumed; everything else goes to
    // the base item's filter.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == lblUserSyllable) {
            ChooseSide(0);
            return true;
        }
        if (watched == lblTeacherSyllable) {
            ChooseSide(1);
            return true;
        }
        // The play buttons choose their side on their own click; selecting the row on the press
        // as well would play the old side first.
        if (watched == imgHoverUserSyllable || watched == imgHoverTeacherSyllable) return false;
    }
    return TfmeItemListItem::eventFilter(watched, event);
}

void TfmeComparisonItem::SetRow(const QString& wordText, const QString& syllableText,
                                const QString& comment, int teacherValue, int learnerValue) {
    lblWord->setText(wordText);
    // An empty syllable text hides both play buttons, leaving a row with nothing to play.
    const bool hasSyllable = !syllableText.isEmpty();
    for (QLabel* l : {lblUserSyllable, lblTeacherSyllable}) l->setText(syllableText);
    imgHoverUserSyllable->setVisible(hasSyllable);
    imgHoverTeacherSyllable->setVisible(hasSyllable);
    imgStudent->SetScore(learnerValue, true);
    imgStudent->setToolTip(ScoreImageHint(learnerValue));
    imgTeacher->SetScore(teacherValue, true);
    imgTeacher->setToolTip(ScoreImageHint(teacherValue));
    // The two leading spaces keep the comment text off the divider before it.
    lblComments->setText(QStringLiteral("  ") + comment);
}

void TfmeComparisonItem::ChooseSide(int chosen) {
    side = chosen;
    // Both cells are first reset to the row's own window colour, unfilled, so that only the newly
    // chosen cell shows the highlight.
    PaintCell(pnlUserSyllable, palette().color(QPalette::Window), false);
    PaintCell(pnlTeacherSyllable, palette().color(QPalette::Window), false);
    PaintCell(chosen == 0 ? pnlUserSyllable : pnlTeacherSyllable,
              SkinColour(TSkinColour::Highlight), true);
    // Select comes last, so side already holds the new choice when the selection is handled.
    Select();
}

TfmeComparisonFrame::TfmeComparisonFrame(TComparisonKind k, const TLumeriseResult* r,
                                         QWidget* parent)
    : QFrame(parent), kind(k), result(r) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, SkinColour(TSkinColour::Control));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fmeItemList = new TfmeItemList(this);
    fmeItemList->setObjectName(QStringLiteral("fmeItemList"));
    layout->addWidget(fmeItemList);
    fmeItemList->ShowCaptions();
    QString learner, teacher;
    // Only the object name and the two value captions differ by kind.
    switch (kind) {
        case TComparisonKind::Pitch:
            setObjectName(QStringLiteral("fmePitch"));
            learner = UiText("STUDENT_PITCH", "Your pitch");
            teacher = UiText("TEACHER_PITCH", "Teacher's pitch");
            break;
        case TComparisonKind::Timing:
            setObjectName(QStringLiteral("fmeTiming"));
            learner = UiText("STUDENT_TIMING", "Your timing");
            teacher = UiText("TEACHER_TIMING", "Teacher's timing");
            break;
        case TComparisonKind::Loudness:
            setObjectName(QStringLiteral("fmeLoudness"));
            learner = UiText("STUDENT_LOUDNESS", "Your loudness");
            teacher = UiText("TEACHER_LOUDNESS", "Teacher's loudness");
            break;
    }
    // Each width is its row cell's width plus 2 for the divider after it, e.g. 142 = 140 + 2 for
    // the word.
    fmeItemList->AddCaption(UiText("WORD", "Word"), 142, Qt::AlignLeft);
    fmeItemList->AddCaption(UiText("STUDENT", "Student"), 82, Qt::AlignLeft);
    fmeItemList->AddCaption(UiText("TEACHER", "Teacher"), 82, Qt::AlignLeft);
    fmeItemList->AddCaption(learner, 132, Qt::AlignLeft);
    fmeItemList->AddCaption(teacher, 132, Qt::AlignLeft);
    fmeItemList->AddCaption(UiText("COMMENTS", "Comments"), 151, Qt::AlignRight);
    // Captions in the lists' text font, so that the narrow columns' headings fit.
    for (QLabel* caption : fmeItemList->pnlCaptions->findChildren<QLabel*>()) {
        QFont font = StandardFont();
        font.setBold(true);
        caption->setFont(font);
    }
    fmeItemList->OnItemSelected = [this](TfmeItemListItem* row) { ItemListSelectionChanged(row); };
}

void TfmeComparisonFrame::ShowWord(int w) {
    // Only the loudness table is hidden during the rebuild and shown again afterwards; the other
    // two rebuild in view.
    const bool hide = kind == TComparisonKind::Loudness;
    if (hide) fmeItemList->setVisible(false);
    fmeItemList->Clear();
    word = w;
    for (const TComparisonRow& row : ComparisonRows(*result, w, kind)) {
        auto* item = new TfmeComparisonItem;
        item->Syllable = row.Syllable;
        // Id and Syllable both take the row's syllable number.
        item->Id = row.Syllable;
        // An empty comment key gives an empty comment instead of a text lookup.
        const QString comment = row.CommentKey.isEmpty() ? QString() : UiTextOf(row.CommentKey);
        item->SetRow(row.WordText, row.SyllableText, comment, row.Teacher, row.Learner);
        fmeItemList->AddRow(item, QStringLiteral("fmeComparisonItem"));
    }
    fmeItemList->AddDivider();
    if (hide) fmeItemList->setVisible(true);
}

void TfmeComparisonFrame::ItemListSelectionChanged(TfmeItemListItem* row) {
    auto* item = qobject_cast<TfmeComparisonItem*>(row);
    // Rows that are not comparison items, or a frame without a play handler, play nothing.
    if (!item || !play) return;
    // Side 1 means the teacher's recording; phoneme -1 plays the whole syllable.
    play(word, item->Syllable, item->Side() == 1, -1);
}
