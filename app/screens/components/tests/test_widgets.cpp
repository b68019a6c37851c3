// The list, tab strips, picture button and list view, driven as a user would drive them.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "screens/components/CFourTabsFrame.h"
#include "screens/components/CItemListFrame.h"
#include "screens/components/CVirtualListViewFrame.h"
#include "screens/components/ImageHover.h"
#include "screens/components/SkinPictures.h"

namespace {

// Sends a left press and then a release with no buttons held, both at the centre, so release-based
// clicks see the release inside the widget.
void click(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Sends only a key press, no release; handlers that act in keyPressEvent need nothing more.
void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Delivers an enter event at (1,1) without moving the real mouse.
void enter(QWidget* w) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &e);
}

// A row made elsewhere, as the practice screens make theirs: selection through its own parts.
class PartRow : public TfmeItemListItem {
  public:
    explicit PartRow(QWidget* parent = nullptr) : TfmeItemListItem(parent) {
        // Made a child before AddRow, so the test can check that AddRow wires existing children
        // for selection.
        part = new QLabel("part", this);
    }
    // Records which part was chosen before selecting, so a test can see that SelectById reached
    // this override.
    void SelectFirstPart() override {
        chosenPart = 0;
        Select();
    }
    // Offsets the selection id from Id by 500: Id 2 gives 502, the value SelectedId then reports.
    qint32 SelectionId() const override { return 500 + Id; }
    QLabel* part;
    int chosenPart = -1;
};

}  // namespace

TEST(ItemList, RowsAreNamedBySmallestFreeNumberAndSelectionIsSingle) {
    TfmeItemList list;
    list.resize(500, 400);
    int events = 0;
    list.OnItemSelected = [&](TfmeItemListItem*) { ++events; };
    list.AddCaptionRow("THEMES");
    auto* first = list.AddItem(7, "Shopping", 1, 50, 72);
    auto* second = list.AddItem(8, "Travel", 1, 0, 0);
    list.AddDivider();
    auto* line = list.AddLineItem(9, "ship", 3, 40);
    // Each row kind numbers its names separately: the two items are fmeItem1 and fmeItem2, while
    // the line item starts again at fmeLineItem1.
    EXPECT_EQ(first->objectName(), QString("fmeItem1"));
    EXPECT_EQ(second->objectName(), QString("fmeItem2"));
    EXPECT_EQ(line->objectName(), QString("fmeLineItem1"));
    // Four rows: the caption, two items and the line item; the divider counts only as a spacer
    // panel.
    EXPECT_EQ(list.Rows().size(), 4);
    EXPECT_TRUE(list.pnlAll->findChild<QWidget*>("pnlSpacer1"));

    // The caption row is skipped, so the first selectable id is the first item's, 7.
    EXPECT_EQ(list.FirstSelectableId(), 7);
    click(second->lblCaption);  // a click on a label inside the row selects the row
    EXPECT_EQ(second->State(), TfmeItemListItem::StateSelected);
    EXPECT_EQ(list.SelectedId(), 8);
    EXPECT_EQ(list.SelectedTag(), 1);
    list.SelectById(9);
    EXPECT_EQ(second->State(), TfmeItemListItem::StateNormal);
    EXPECT_EQ(line->State(), TfmeItemListItem::StateSelected);
    EXPECT_EQ(list.SelectedTag(), 3);
    // One event for the click and one for SelectById.
    EXPECT_EQ(events, 2);

    // A caption row never becomes selected.
    auto* caption = list.Rows().first();
    caption->Select();
    EXPECT_EQ(caption->State(), TfmeItemListItem::StateNormal);
    EXPECT_EQ(list.SelectedId(), 9);

    // After a row is freed, the next row of its kind takes its number again.
    delete first;
    // With fmeItem1 deleted and fmeItem2 still alive, the new item takes the freed number 1.
    EXPECT_EQ(list.AddItem(10, "Work", 1, 0, 0)->objectName(), QString("fmeItem1"));

    list.Clear();
    EXPECT_TRUE(list.Rows().isEmpty());
    EXPECT_EQ(list.SelectedId(), -1);
    // Clear empties the rows, resets the selection to -1 and restarts numbering.
    EXPECT_EQ(list.AddItem(1, "Again", 1, 0, 0)->objectName(), QString("fmeItem1"));
}

TEST(ItemList, HoverIsExclusiveAndNeverOverSelection) {
    TfmeItemList list;
    auto* a = list.AddItem(1, "a", 1, 0, 0);
    auto* b = list.AddItem(2, "b", 1, 0, 0);
    auto* play = list.AddRolePlayItem(3, "Teacher", true, "Hello.");
    enter(a);
    EXPECT_EQ(a->State(), TfmeItemListItem::StateHovered);
    enter(b->lblCaption);  // the mouse reaching a child hovers its row
    EXPECT_EQ(b->State(), TfmeItemListItem::StateHovered);
    EXPECT_EQ(a->State(), TfmeItemListItem::StateNormal);
    b->Select();
    // Hovering a selected row leaves it selected.
    b->Hover();
    EXPECT_EQ(b->State(), TfmeItemListItem::StateSelected);
    play->Hover();  // role-play lines do not hover
    EXPECT_EQ(play->State(), TfmeItemListItem::StateNormal);
    a->Hover();
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // A move over the list's own viewport clears hover from a, but does not touch b's selection.
    QApplication::sendEvent(list.sbox->viewport(), &move);  // over the list's own panel
    EXPECT_EQ(a->State(), TfmeItemListItem::StateNormal);
    EXPECT_EQ(b->State(), TfmeItemListItem::StateSelected);
}

TEST(ItemList, CaptionOnlyListHasNoSelectableRowAndKeysMoveSelection) {
    TfmeItemList list;
    list.AddCaptionRow("PHONEMES");
    list.AddCaptionRow("WORDS");
    EXPECT_EQ(list.FirstSelectableId(), -1);
    // With only caption rows, Down selects nothing.
    key(&list, Qt::Key_Down);
    EXPECT_EQ(list.SelectedId(), -1);

    list.AddLineItem(4, "ship", 3, 10);
    list.AddLineItem(5, "chip", 3, 90);
    // The first Down selects the first selectable row, id 4.
    key(&list, Qt::Key_Down);
    EXPECT_EQ(list.SelectedId(), 4);
    key(&list, Qt::Key_Down);
    key(&list, Qt::Key_Down);  // stops at the last row
    EXPECT_EQ(list.SelectedId(), 5);
    key(&list, Qt::Key_Home);
    EXPECT_EQ(list.SelectedId(), 4);
}

TEST(ItemList, RowsMadeElsewhereJoinThroughAddRow) {
    TfmeItemList list;
    list.AddItem(1, "a", 1, 0, 0);
    auto* row = new PartRow;
    row->Id = 2;
    row->Tag = 9;
    // AddRow names the row with the given prefix plus the smallest free number, and reparents it
    // into pnlAll.
    list.AddRow(row, "phonemeScore");
    EXPECT_EQ(row->objectName(), QString("phonemeScore1"));
    EXPECT_EQ(row->parentWidget(), list.pnlAll);
    click(row->part);  // children added before AddRow are wired by it
    // 502 comes from the SelectionId override, not from Id.
    EXPECT_EQ(list.SelectedId(), 502);
    EXPECT_EQ(list.SelectedTag(), 9);
    list.SelectById(1);
    EXPECT_EQ(row->State(), TfmeItemListItem::StateNormal);
    list.SelectById(502);
    EXPECT_EQ(row->chosenPart, 0);
    EXPECT_EQ(row->State(), TfmeItemListItem::StateSelected);
}

TEST(ItemList, UpdatesByIdReachTheirRows) {
    TfmeItemList list;
    auto* large = list.AddLargeItem(3, "Sentences", 0, 0, "hint", SkinPictureFile("LOGO_IMAGE"));
    auto* learner = list.AddRolePlayItem(4, "You", false, "Fine, thanks.");
    auto* teacher = list.AddRolePlayItem(5, "Teacher", true, "How are you?");
    // Progress for the large item with id 3: completed 40, average 85.
    list.SetLargeItemProgress(3, 40, 85);
    list.SetRolePlayScore(4, 77);
    EXPECT_EQ(large->imgCompleted->Score(), 40);
    EXPECT_EQ(large->imgAverage->Score(), 85);
    EXPECT_TRUE(large->imgPicture->HasPicture());
    EXPECT_EQ(learner->imgScore->Score(), 77);
    EXPECT_EQ(learner->imgScore->toolTip(), QString("77%"));
    EXPECT_TRUE(learner->imgSpeaker->HasPicture());
    // The line whose flag is true hides its score picture, and its speaker label gets ": "
    // appended.
    EXPECT_TRUE(teacher->imgScore->isHidden());
    EXPECT_EQ(teacher->lblSpeaker->text(), QString("Teacher: "));
}

TEST(ItemList, CaptionsGoLeftInOrderAndRightBeforeEarlierOnes) {
    TfmeItemList list;
    list.ShowCaptions();
    auto* completed = list.AddCaption("Completed", 119, Qt::AlignRight);
    auto* score = list.AddCaption("Score", 145, Qt::AlignRight);
    auto* blank = list.AddCaption("", 11, Qt::AlignLeft);
    auto* item = list.AddCaption("Item", 50, Qt::AlignLeft);
    list.resize(600, 300);
    list.show();
    QApplication::processEvents();
    // The blank caption is the third added, so it is lbl3.
    EXPECT_EQ(blank->objectName(), QString("lbl3"));
    // Left-aligned captions go left to right in the order added; right-aligned ones are placed
    // right to left, so the later Score sits left of the earlier Completed.
    EXPECT_LT(blank->x(), item->x());
    EXPECT_LT(item->x(), score->x());
    EXPECT_LT(score->x(), completed->x());
}

TEST(Tabs, FourOrThreeTabsChoosePicturesAndReportClicks) {
    TfmeFourTabs tabs;
    int clicked = 0;
    tabs.OnTabClick = [&](int n) { clicked = n; };
    tabs.SetCaptions("Pronunciation", "Pitch", "Timing", "Loudness");
    tabs.resize(480, 34);
    tabs.SelectTab(2);
    // Four tabs with tab 2 current give "HTAB4_2"; SelectTab reports the tab to OnTabClick.
    EXPECT_EQ(tabs.PictureKey(), QString("HTAB4_2"));
    EXPECT_EQ(clicked, 2);
    click(tabs.lbl[3]);
    EXPECT_EQ(tabs.CurrentTab(), 4);
    EXPECT_EQ(clicked, 4);
    // ShowTab changes the tab but fires no callback.
    tabs.ShowTab(1);  // no event
    EXPECT_EQ(clicked, 4);

    // An empty fourth caption leaves three tabs and hides the fourth label; the key reflects tab 1
    // from the earlier ShowTab.
    tabs.SetCaptions("Beginner", "Intermediate", "Advanced", "");
    EXPECT_EQ(tabs.TabCount(), 3);
    EXPECT_TRUE(tabs.lbl[3]->isHidden());
    EXPECT_EQ(tabs.PictureKey(), QString("HTAB3_1"));
    // End moves to the last tab, 3, and reports it; Right then has nowhere to go.
    key(&tabs, Qt::Key_End);
    EXPECT_EQ(clicked, 3);
    key(&tabs, Qt::Key_Right);  // no fourth tab to go to
    EXPECT_EQ(tabs.CurrentTab(), 3);

    TfmeThreeTabs three;
    // A three-tab strip starts on tab 1.
    EXPECT_EQ(three.CurrentTab(), 1);
    three.SelectTab(3);
    EXPECT_EQ(three.PictureKey(), QString("HTAB3_3"));
}

TEST(ImageHover, SwitchesPicturesClearsMissingFilesAndClicksFromKeys) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("nothing.png");
    const QString normal = SkinPictureFile("BTN_NEXT");
    const QString hover = SkinPictureFile("BTN_NEXT_HOVER");
    TImageHover button;
    int clicks = 0;
    button.OnClick = [&](TImageHover*) { ++clicks; };
    button.SetImages(normal, hover);
    EXPECT_EQ(button.ShownFile(), normal);
    enter(&button);
    EXPECT_EQ(button.ShownFile(), hover);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.ShownFile(), normal);

    // The missing file clears the picture even though a hover file is given.
    button.SetImages(missing, hover);
    EXPECT_FALSE(button.HasPicture());
    // A damaged file clears the picture too, without an error.
    QFile damaged(dir.filePath("damaged.svg"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<svg not really");
    damaged.close();
    button.SetImages(damaged.fileName(), QString());
    EXPECT_FALSE(button.HasPicture());

    // Return, Space and a mouse click each click once, giving 3; while disabled, neither a key nor
    // the mouse adds any.
    key(&button, Qt::Key_Return);
    key(&button, Qt::Key_Space);
    click(&button);
    EXPECT_EQ(clicks, 3);
    button.setEnabled(false);
    key(&button, Qt::Key_Return);
    click(&button);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
}

TEST(Pictures, SvgRendersAtTheDevicePixelRatioAndPngStillLoads) {
    const QString svg = SkinPictureFile("BTN_NEXT");
    const QPixmap one = LoadPicture(svg, 1.0);
    const QPixmap two = LoadPicture(svg, 2.0);
    ASSERT_FALSE(one.isNull());
    // At ratio 2 the SVG renders twice the device pixels but keeps the logical size it has at
    // ratio 1.
    EXPECT_EQ(two.size(), one.size() * 2);
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_EQ(two.deviceIndependentSize(), QSizeF(one.size()));

    QTemporaryDir dir;
    QImage image(10, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("plain.png")));
    const QPixmap png = LoadPicture(dir.filePath("plain.png"), 2.0);
    // A PNG loaded at ratio 2 keeps its logical 10x6 size.
    EXPECT_EQ(png.deviceIndependentSize(), QSizeF(10, 6));
    EXPECT_TRUE(LoadPicture(dir.filePath("absent.png")).isNull());
}

TEST(ListView, RowsKeysCaptionAndSelection) {
    TfmeVlvw view;
    view.resize(500, 300);
    // Columns are separated by ";"; a bracket prefix sets the column kind, and the progress column
    // gets width 125.
    view.SetColumns("[IMAGE];Item;[CLR_PROGRESS]Score", true);
    EXPECT_EQ(view.ColumnKinds(),
              (QList<TLvwColumnKind>{TLvwColumnKind::Picture, TLvwColumnKind::Text,
                                     TLvwColumnKind::Progress}));
    EXPECT_EQ(view.lvw->columnWidth(2), 125);
    view.SetCaption("Words");
    // The caption text ends with the row count, and its word is singular only for one row.
    EXPECT_EQ(view.CaptionText(), QString("Words (0 Items)"));
    // Rows are split on "|" and fields on "~"; the first field is the key. "x" is not a number, so
    // that row's key is -1, and the key is left out of Values.
    view.LoadRows("12~1~ship~80||x~2~chip~20|", true, false, true);
    ASSERT_EQ(view.Records().size(), 2);  // the empty row between two "|" adds nothing
    EXPECT_EQ(view.Records()[1].Key, -1);
    EXPECT_EQ(view.Records()[0].Values, (QStringList{"1", "ship", "80"}));
    // Key -1 selects nothing, even though a row has that key.
    EXPECT_FALSE(view.SelectByKey(-1, true).has_value());
    EXPECT_EQ(view.CaptionText(), QString("Words (2 Items)"));
    // In these calls, a true last flag replaces the rows and a false one appends, which is why
    // index 1 exists afterwards.
    view.LoadRows("13~1~thin~0", true, false, true);
    EXPECT_EQ(view.CaptionText(), QString("Words (1 Item)"));
    view.LoadRows("14~1~then~5", true, false, false);

    // SelectByKey returns the row index of the match, 1.
    EXPECT_EQ(view.SelectByKey(14, true), 1);
    EXPECT_EQ(view.SelectedCount(), 1);
    EXPECT_EQ(view.SelectedKey(), 14);
    view.SetSelectedValue(5, "77");
    // Setting value 5 pads the row's values to six entries.
    EXPECT_EQ(view.Records()[1].Values.size(), 6);
    EXPECT_EQ(view.Records()[1].Values[5], QString("77"));
    view.SelectNext();  // past the last row: nothing selected
    EXPECT_EQ(view.SelectedCount(), 0);
    // SelectNext past the last row clears the selection, and a row index out of range has key -1.
    EXPECT_EQ(view.KeyOfRow(7), -1);

    view.LoadRows("1~a|2~b", false, true, true);
    // With the first flag false, the first field is not taken as a key: the key is -1 and "1"
    // stays in Values.
    EXPECT_EQ(view.Records()[0].Key, -1);
    EXPECT_EQ(view.Records()[0].Values, (QStringList{"1", "a"}));
    view.SetDefinitionLookup([](int key) { return QString("def %1").arg(key); });
    // The column-1 tooltip comes from the lookup, called with the row's key, -1.
    EXPECT_EQ(view.model->data(view.model->index(0, 1), Qt::ToolTipRole).toString(),
              QString("def -1"));
}
