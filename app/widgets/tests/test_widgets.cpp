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
#include <QTest>

#include <gtest/gtest.h>

#include "widgets/TabStrip.h"
#include "widgets/ItemList.h"
#include "widgets/RecordListView.h"
#include "widgets/PictureButton.h"
#include "widgets/SkinPictures.h"

#include "widgets/tests/ProgramLook.h"

namespace varnolt {

namespace {

void click(QWidget* w) {
    // The press and release are sent at the widget's centre, in its own coordinates and as the
    // matching global point.
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers straight to the widget, so the widget need not be shown or in a window
    // for the click to count.
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

void key(QWidget* w, int k) {
    // Only the key press is sent, with no release.
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

void enter(QWidget* w) {
    // The enter event is placed one pixel in from the widget's top-left corner.
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &e);
}

// A row made elsewhere, as the practice screens make theirs: selection through its own parts.
class PartRow : public ItemListEntry {
  public:
    // The label is created as a child before the row is handed to addRow, which the AddRow test
    // relies on.
    explicit PartRow(QWidget* parent = nullptr) : ItemListEntry(programLook().style(), parent) {
        part = new QLabel("part", this);
    }
    void selectFirstPart() override {
        // Records which part the list asked for before selecting, so the test can see that
        // selectById went through this override.
        chosenPart = 0;
        select();
    }
    // The id the list reports for this row is shifted by 500: a row with id 2 is reported as 502.
    qint32 selectionId() const override { return 500 + id; }
    QLabel* part;
    int chosenPart = -1;
};

}  // namespace

TEST(ItemList, RowsAreNamedBySmallestFreeNumberAndSelectionIsSingle) {
    ItemList list(programLook().style());
    list.resize(500, 400);
    int events = 0;
    // Counts selection events; both the click and selectById below must raise one each.
    list.onItemSelected = [&](ItemListEntry*) { ++events; };
    list.addCaptionRow("THEMES");
    auto* first = list.addItem(7, "Shopping", 1, 50, 72);
    auto* second = list.addItem(8, "Travel", 1, 0, 0);
    list.addDivider();
    auto* line = list.addLineItem(9, "ship", 3, 40);
    // Plain items and line items number independently, each kind by its own prefix.
    EXPECT_EQ(first->objectName(), QString("fmeItem1"));
    EXPECT_EQ(second->objectName(), QString("fmeItem2"));
    EXPECT_EQ(line->objectName(), QString("fmeLineItem1"));
    // Four rows: the caption row, two items and the line item; the divider adds a spacer panel to
    // pnlAll instead.
    EXPECT_EQ(list.rows().size(), 4);
    EXPECT_TRUE(list.pnlAll->findChild<QWidget*>("pnlSpacer1"));

    // The caption row is passed over, so the first selectable id is that of the first item.
    EXPECT_EQ(list.firstSelectableId(), 7);
    click(second->lblCaption);  // a click on a label inside the row selects the row
    EXPECT_EQ(second->state(), ItemListEntry::StateSelected);
    EXPECT_EQ(list.selectedId(), 8);
    // The tag of the selected row comes from the third argument to addItem, here 1; the line
    // item's is 3.
    EXPECT_EQ(list.selectedTag(), 1);
    list.selectById(9);
    // Selecting the line item by id clears the earlier selection, so only one row is ever
    // selected.
    EXPECT_EQ(second->state(), ItemListEntry::StateNormal);
    EXPECT_EQ(line->state(), ItemListEntry::StateSelected);
    EXPECT_EQ(list.selectedTag(), 3);
    EXPECT_EQ(events, 2);

    // A caption row never becomes selected.
    auto* caption = list.rows().first();
    caption->select();
    EXPECT_EQ(caption->state(), ItemListEntry::StateNormal);
    EXPECT_EQ(list.selectedId(), 9);

    // After a row is freed, the next row of its kind takes its number again.
    delete first;
    // The deleted row's name fmeItem1 is free again although fmeItem2 is still in use.
    EXPECT_EQ(list.addItem(10, "Work", 1, 0, 0)->objectName(), QString("fmeItem1"));

    list.clear();
    EXPECT_TRUE(list.rows().isEmpty());
    // After clear nothing is selected, which selectedId reports as -1.
    EXPECT_EQ(list.selectedId(), -1);
    // Clearing the rows frees their names, so numbering starts again at 1.
    EXPECT_EQ(list.addItem(1, "Again", 1, 0, 0)->objectName(), QString("fmeItem1"));
}

TEST(ItemList, HoverIsExclusiveAndNeverOverSelection) {
    ItemList list(programLook().style());
    auto* a = list.addItem(1, "a", 1, 0, 0);
    auto* b = list.addItem(2, "b", 1, 0, 0);
    auto* play = list.addRolePlayItem(3, "Teacher", true, "Hello.");
    enter(a);
    EXPECT_EQ(a->state(), ItemListEntry::StateHovered);
    // The enter event is sent to the caption label, not to the row, yet the row takes the hover
    // from a.
    enter(b->lblCaption);  // the mouse reaching a child hovers its row
    EXPECT_EQ(b->state(), ItemListEntry::StateHovered);
    EXPECT_EQ(a->state(), ItemListEntry::StateNormal);
    b->select();
    // Hovering a selected row keeps it selected.
    b->hover();
    EXPECT_EQ(b->state(), ItemListEntry::StateSelected);
    play->hover();  // role-play lines do not hover
    EXPECT_EQ(play->state(), ItemListEntry::StateNormal);
    // a is hovered again here so the mouse move below has a hover to clear.
    a->hover();
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // A move over the scroll area's viewport, outside any row, clears the hover but leaves the
    // selection.
    QApplication::sendEvent(list.sbox->viewport(), &move);  // over the list's own panel
    EXPECT_EQ(a->state(), ItemListEntry::StateNormal);
    EXPECT_EQ(b->state(), ItemListEntry::StateSelected);
}

TEST(ItemList, CaptionOnlyListHasNoSelectableRowAndKeysMoveSelection) {
    ItemList list(programLook().style());
    list.addCaptionRow("PHONEMES");
    list.addCaptionRow("WORDS");
    EXPECT_EQ(list.firstSelectableId(), -1);
    // With only caption rows, Down has nothing to select.
    key(&list, Qt::Key_Down);
    EXPECT_EQ(list.selectedId(), -1);

    list.addLineItem(4, "ship", 3, 10);
    list.addLineItem(5, "chip", 3, 90);
    // With nothing selected, Down selects the first selectable row.
    key(&list, Qt::Key_Down);
    EXPECT_EQ(list.selectedId(), 4);
    key(&list, Qt::Key_Down);
    key(&list, Qt::Key_Down);  // stops at the last row
    EXPECT_EQ(list.selectedId(), 5);
    // Home returns to the first selectable row.
    key(&list, Qt::Key_Home);
    EXPECT_EQ(list.selectedId(), 4);
}

TEST(ItemList, RowsMadeElsewhereJoinThroughAddRow) {
    ItemList list(programLook().style());
    list.addItem(1, "a", 1, 0, 0);
    // The row is created without a parent; addRow reparents it, names it with the given prefix and
    // wires its children.
    auto* row = new PartRow;
    row->id = 2;
    row->tag = 9;
    list.addRow(row, "phonemeScore");
    EXPECT_EQ(row->objectName(), QString("phonemeScore1"));
    EXPECT_EQ(row->parentWidget(), list.pnlAll);
    click(row->part);  // children added before AddRow are wired by it
    // The list reports the row's selectionId, 500 + 2, and not its id.
    EXPECT_EQ(list.selectedId(), 502);
    EXPECT_EQ(list.selectedTag(), 9);
    list.selectById(1);
    EXPECT_EQ(row->state(), ItemListEntry::StateNormal);
    // Selecting by the reported id 502 goes through selectFirstPart, so chosenPart becomes 0.
    list.selectById(502);
    EXPECT_EQ(row->chosenPart, 0);
    EXPECT_EQ(row->state(), ItemListEntry::StateSelected);
}

TEST(ItemList, UpdatesByIdReachTheirRows) {
    ItemList list(programLook().style());
    // The large item is given the logo file so that its picture is known to load.
    auto* large = list.addLargeItem(3, "Sentences", 0, 0, "hint",
                                    skinPictureFile(programLook().skin, "LOGO_IMAGE"));
    auto* learner = list.addRolePlayItem(4, "You", false, "Fine, thanks.");
    auto* teacher = list.addRolePlayItem(5, "Teacher", true, "How are you?");
    // The id picks the row; the two numbers go to its completed and average score pictures in that
    // order.
    list.setLargeItemProgress(3, 40, 85);
    list.setRolePlayScore(4, 77);
    EXPECT_EQ(large->imgCompleted->score(), 40);
    EXPECT_EQ(large->imgAverage->score(), 85);
    EXPECT_TRUE(large->imgPicture->hasPicture());
    EXPECT_EQ(learner->imgScore->score(), 77);
    // The score tooltip is the score with a percent sign.
    EXPECT_EQ(learner->imgScore->toolTip(), QString("77%"));
    EXPECT_TRUE(learner->imgSpeaker->hasPicture());
    // A teacher's line shows no score picture.
    EXPECT_TRUE(teacher->imgScore->isHidden());
    // The speaker name is shown with ": " after it.
    EXPECT_EQ(teacher->lblSpeaker->text(), QString("Teacher: "));
}

TEST(ItemList, CaptionsGoLeftInOrderAndRightBeforeEarlierOnes) {
    ItemList list(programLook().style());
    list.showCaptions();
    auto* completed = list.addCaption("Completed", 119, Qt::AlignRight);
    auto* score = list.addCaption("Score", 145, Qt::AlignRight);
    auto* blank = list.addCaption("", 11, Qt::AlignLeft);
    auto* item = list.addCaption("Item", 50, Qt::AlignLeft);
    list.resize(600, 300);
    // The captions are placed only once the list is shown and its events run, so x positions are
    // read after processEvents.
    list.show();
    QApplication::processEvents();
    // The blank caption is the third one added, hence lbl3.
    EXPECT_EQ(blank->objectName(), QString("lbl3"));
    // Left-aligned captions run left to right in the order they were added, and each right-aligned
    // caption goes to the left of those added before it: Completed ends up rightmost.
    EXPECT_LT(blank->x(), item->x());
    EXPECT_LT(item->x(), score->x());
    EXPECT_LT(score->x(), completed->x());
}

TEST(Tabs, FourOrThreeTabsChoosePicturesAndReportClicks) {
    TabStrip tabs(programLook().style());
    int clicked = 0;
    tabs.onTabClick = [&](int n) { clicked = n; };
    tabs.setCaptions("Pronunciation", "Pitch", "Timing", "Loudness");
    tabs.resize(480, 34);
    // selectTab both shows tab 2 and calls onTabClick with 2.
    tabs.selectTab(2);
    EXPECT_EQ(tabs.pictureKey(), QString("HTAB4_2"));
    EXPECT_EQ(clicked, 2);
    // lbl[3] is the fourth label, so the click selects tab 4.
    click(tabs.lbl[3]);
    EXPECT_EQ(tabs.currentTab(), 4);
    EXPECT_EQ(clicked, 4);
    // showTab(1) makes tab 1 current, so after the captions change below the picture is HTAB3_1.
    tabs.showTab(1);  // no event
    EXPECT_EQ(clicked, 4);

    // An empty fourth caption turns the strip into three tabs and hides lbl[3].
    tabs.setCaptions("Beginner", "Intermediate", "Advanced", "");
    EXPECT_EQ(tabs.tabCount(), 3);
    EXPECT_TRUE(tabs.lbl[3]->isHidden());
    EXPECT_EQ(tabs.pictureKey(), QString("HTAB3_1"));
    // End goes to the last of the three tabs and reports it as a click.
    key(&tabs, Qt::Key_End);
    EXPECT_EQ(clicked, 3);
    key(&tabs, Qt::Key_Right);  // no fourth tab to go to
    EXPECT_EQ(tabs.currentTab(), 3);

    ThreeTabStrip three(programLook().style());
    // A three-tab strip starts on tab 1 before any caption is set.
    EXPECT_EQ(three.currentTab(), 1);
    three.selectTab(3);
    EXPECT_EQ(three.pictureKey(), QString("HTAB3_3"));
}

TEST(ImageHover, SwitchesPicturesClearsMissingFilesAndClicksFromKeys) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("nothing.png");
    const QString normal = skinPictureFile(programLook().skin, "BTN_NEXT");
    const QString hover = skinPictureFile(programLook().skin, "BTN_NEXT_HOVER");
    PictureButton button;
    int clicks = 0;
    button.onClick = [&](PictureButton*) { ++clicks; };
    // setImages shows the first file until the mouse enters.
    button.setImages(normal, hover);
    EXPECT_EQ(button.shownFile(), normal);
    enter(&button);
    EXPECT_EQ(button.shownFile(), hover);
    QEvent leave(QEvent::Leave);
    // Leave puts the normal picture back.
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.shownFile(), normal);

    // A missing file leaves the button with no picture at all.
    button.setImages(missing, hover);
    EXPECT_FALSE(button.hasPicture());
    // A damaged file clears the picture too, without an error.
    QFile damaged(dir.filePath("damaged.svg"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<svg not really");
    damaged.close();
    // The damaged file is given with no hover picture, so nothing else can be shown.
    button.setImages(damaged.fileName(), QString());
    EXPECT_FALSE(button.hasPicture());

    // Return, Space and a mouse click each count as one click, even with no picture shown.
    key(&button, Qt::Key_Return);
    key(&button, Qt::Key_Space);
    click(&button);
    EXPECT_EQ(clicks, 3);
    // A disabled button ignores both the key and the click.
    button.setEnabled(false);
    key(&button, Qt::Key_Return);
    click(&button);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
}

TEST(Pictures, SvgRendersAtTheDevicePixelRatioAndPngStillLoads) {
    const QString svg = skinPictureFile(programLook().skin, "BTN_NEXT");
    const QPixmap one = loadPicture(svg, 1.0);
    const QPixmap two = loadPicture(svg, 2.0);
    ASSERT_FALSE(one.isNull());
    // At ratio 2 the SVG is rendered at twice the pixels while its logical size matches the
    // ratio-1 rendering.
    EXPECT_EQ(two.size(), one.size() * 2);
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_EQ(two.deviceIndependentSize(), QSizeF(one.size()));

    QTemporaryDir dir;
    QImage image(10, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("plain.png")));
    const QPixmap png = loadPicture(dir.filePath("plain.png"), 2.0);
    // The PNG keeps its 10 by 6 logical size at ratio 2.
    EXPECT_EQ(png.deviceIndependentSize(), QSizeF(10, 6));
    // A file that does not exist gives a null pixmap.
    EXPECT_TRUE(loadPicture(dir.filePath("absent.png")).isNull());
}

TEST(ListView, RowsKeysCaptionAndSelection) {
    RecordListView view(programLook().style());
    view.resize(500, 300);
    view.setColumns({{ColumnKind::Picture, QString()},
                     {ColumnKind::Text, "Item"},
                     {ColumnKind::Progress, "Score"}},
                    true);
    EXPECT_EQ(view.model()->columnCount(), 3);
    EXPECT_EQ(view.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole), QVariant("Item"));
    // The Progress column, the third, is 125 pixels wide.
    EXPECT_EQ(view.lvw->columnWidth(2), 125);
    view.setCaption("Words");
    // The caption text carries the row count, "Items" for 0 and 2 and "Item" for 1.
    EXPECT_EQ(view.captionText(), QString("Words (0 Items)"));
    view.setRecords({{12, {1, "ship", 80}}, {-1, {2, "chip", 20}}});
    // A key of -1 marks a row without a key, and searching for -1 finds nothing.
    EXPECT_FALSE(view.selectByKey(-1, true).has_value());  // a row without a key is never found
    EXPECT_EQ(view.captionText(), QString("Words (2 Items)"));
    view.setRecords({{13, {1, "thin", 0}}});
    EXPECT_EQ(view.captionText(), QString("Words (1 Item)"));
    view.model()->appendRecords({{14, {1, "then", 5}}});
    // Rows appended through the model update the caption as well.
    EXPECT_EQ(view.captionText(), QString("Words (2 Items)"));

    // Key 14 is in row 1 after the appended row.
    EXPECT_EQ(view.selectByKey(14, true), 1);
    EXPECT_EQ(view.selectedCount(), 1);
    EXPECT_EQ(view.selectedKey(), 14);
    // A value stored into the selected row repaints it, even past its last value.
    QList<int> repainted;
    QObject::connect(view.model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&) { repainted << from.row(); });
    view.setSelectedValue(5, 77);
    // Only row 1, the selected one, is reported changed.
    EXPECT_EQ(repainted, QList<int>{1});
    // The value went to position 5, past the three values the row had, and the score in the third
    // value is still 5.
    EXPECT_EQ(view.model()->data(view.model()->index(1, 2), RecordListModel::ScoreRole), 5);
    EXPECT_EQ(view.model()->records()[1].values.value(5), QVariant(77));
    // selectNext from the last row leaves no row selected instead of wrapping.
    view.selectNext();  // past the last row: nothing selected
    EXPECT_EQ(view.selectedCount(), 0);
    // A row number past the end gives the no-key value -1.
    EXPECT_EQ(view.keyOfRow(7), -1);

    view.model()->setDefinitionLookup([](int key) { return QString("def %1").arg(key); });
    // Tooltips stay off until setShowTips, even with a definition lookup set.
    EXPECT_FALSE(view.model()->data(view.model()->index(0, 1), Qt::ToolTipRole).isValid());
    view.model()->setShowTips(true);
    EXPECT_EQ(view.model()->data(view.model()->index(0, 1), Qt::ToolTipRole).toString(),
              QString("def 13"));
}

// Walking the list with the keys only moves the highlight: the owner hears of a row when it is
// chosen by Enter or a click, once, and leaving the list puts the highlight back on the row in
// use.
TEST(ListView, KeysMoveTheHighlightAndOnlyEnterOrAClickChooses) {
    QWidget window;
    auto* view = new RecordListView(programLook().style(), &window);
    auto* elsewhere = new QLabel("elsewhere", &window);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    view->setGeometry(0, 0, 400, 300);
    elsewhere->setGeometry(0, 310, 100, 20);
    view->setColumns({{ColumnKind::Text, "Item"}}, true);
    view->setRecords({{21, {"ship"}}, {22, {"chip"}}, {23, {"sheep"}}, {24, {"cheap"}}});
    QList<int> chosen;
    view->onSelect = [&chosen](int key) { chosen << key; };
    window.show();
    // The window is made active so that focus, and its loss below, reach the list.
    QApplication::setActiveWindow(&window);
    view->lvw->setFocus();

    const auto clickRow = [view](int row) {
        const QRect r = view->lvw->visualRect(view->model()->index(row, 0));
        // QTest clicks the centre of the row's first cell on the viewport, where the view takes
        // mouse input.
        QTest::mouseClick(view->lvw->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    };
    clickRow(0);
    EXPECT_EQ(chosen, QList<int>{21});
    // Three Downs move the highlight from row 0 to row 3, key 24.
    for (int i = 0; i < 3; ++i) QTest::keyClick(view->lvw, Qt::Key_Down);
    EXPECT_EQ(view->selectedKey(), 24);
    EXPECT_EQ(chosen, QList<int>{21}) << "a key that moves chose a row";
    // The row in use is still the last one chosen, 21.
    EXPECT_EQ(view->chosenKey(), 21);
    QTest::keyClick(view->lvw, Qt::Key_Up);
    QTest::keyClick(view->lvw, Qt::Key_Return);
    EXPECT_EQ(chosen, (QList<int>{21, 23}));
    // Enter on 23, already in use, is not reported again, and neither is the click on row 2, which
    // is 23.
    QTest::keyClick(view->lvw, Qt::Key_Enter);  // the row in use already
    clickRow(2);
    EXPECT_EQ(chosen, (QList<int>{21, 23}));

    // Walked away and left without choosing: the highlight returns to the row in use.
    QTest::keyClick(view->lvw, Qt::Key_Up);
    // Two Ups from 23 leave the highlight on 21.
    QTest::keyClick(view->lvw, Qt::Key_Up);
    EXPECT_EQ(view->selectedKey(), 21);
    // Moving focus out of the list puts the highlight back on the row in use, 23.
    elsewhere->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(view->selectedKey(), 23);
    // A click on a highlighted row that is not the one in use chooses it.
    view->lvw->setFocus();
    // Down moves the highlight from 23 to 24, and the click on row 3 then chooses 24.
    QTest::keyClick(view->lvw, Qt::Key_Down);
    clickRow(3);
    EXPECT_EQ(chosen, (QList<int>{21, 23, 24}));

    // A list whose highlighted row is the one in use chooses as the keys move.
    view->setMovingChooses(true);
    // In this mode an Up from 24 reports 23 at once, without Enter.
    QTest::keyClick(view->lvw, Qt::Key_Up);
    EXPECT_EQ(chosen.last(), 23);
}

// The rows reach the screen as they were given: no separator inside a value is special, and a
// row never tried (no score value) draws no score and no picture.
TEST(ListView, ModelShowsValuesAsGivenAndNothingForAMissingScore) {
    RecordListModel model;
    QPixmap status(8, 8);
    status.fill(Qt::green);
    // Two small pictures are set for the picture column.
    model.setSmallPictures({status, status});
    model.setColumns({{ColumnKind::Picture, QString()},
                      {ColumnKind::Text, "Item"},
                      {ColumnKind::Text, "Overall"},
                      {ColumnKind::Progress, "Progress"}});
    // Record 8 gives the picture and the two numbers as empty values, as a row never tried.
    model.setRecords({{7, {1, "fish~chips|peas", 64, 64}}, {8, {QVariant(), "a|b", {}, {}}}});
    const auto at = [&](int row, int column, int role) {
        return model.data(model.index(row, column), role);
    };
    EXPECT_EQ(model.rowOfKey(8), 1);
    // A key with no row gives -1.
    EXPECT_EQ(model.rowOfKey(9), -1);

    const struct {
        int row, column, role;
        QVariant expected;
    } cases[] = {
        {0, 1, Qt::DisplayRole, "fish~chips|peas"},
        {1, 1, Qt::DisplayRole, "a|b"},
        {0, 2, Qt::DisplayRole, "64"},
        {0, 3, RecordListModel::ScoreRole, 64},
        {1, 2, Qt::DisplayRole, QVariant()},
        {1, 3, RecordListModel::ScoreRole, QVariant()},
        {1, 3, Qt::AccessibleTextRole, QVariant()},
        {1, 0, Qt::DecorationRole, QVariant()},
        {0, 1, RecordListModel::ValueRole, "fish~chips|peas"},
        {1, 2, RecordListModel::ValueRole, QVariant()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(c.row, c.column, c.role), c.expected)
            << c.row << "," << c.column << " role " << c.role;
    // Row 0 holds the picture value 1, so its picture cell has a decoration.
    EXPECT_FALSE(at(0, 0, Qt::DecorationRole).isNull());
}

}  // namespace varnolt
