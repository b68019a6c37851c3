// The program folder's pictures and help pages, and screenshots of the components.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "config/tests/RecordingPresenter.h"
#include "widgets/ItemList.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureLists.h"
#include "widgets/SkinPictures.h"
#include "widgets/TabStrip.h"
#include "widgets/tests/ProgramLook.h"

namespace varnolt {

namespace {

// key=value lines of the joined skin whose value names a picture file.
QStringList pictureKeys() {
    // The joined skin file is read as plain text here, not through the Skin object, so every
    // picture key in the file is tried.
    QFile file(programLook().config.skinFile());
    // An unreadable file gives an empty list, which the first test turns into a failure naming the
    // file.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList keys;
    static const QRegularExpression kPicture(QStringLiteral("\\.(png|svg)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf('=');
        // eq > 0 drops lines with no '=' and lines with an empty key; only values ending in .png
        // or .svg, in any case, count.
        if (eq > 0 && kPicture.match(line.mid(eq + 1)).hasMatch()) keys << line.left(eq);
    }
    return keys;
}

}  // namespace

TEST(SkinResources, EveryPictureKeyNamesAFileThatRenders) {
    const QStringList keys = pictureKeys();
    // An empty key list would make the loop below prove nothing, so the test stops here with the
    // skin file's path.
    ASSERT_FALSE(keys.isEmpty()) << programLook().config.skinFile().toStdString();
    for (const QString& key : keys) {
        // Each key must resolve to an existing file that also loads as a picture at a device pixel
        // ratio of 2.
        const QString file = skinPictureFile(programLook().skin, key);
        EXPECT_TRUE(QFileInfo(file).isFile()) << key.toStdString() << " -> " << file.toStdString();
        EXPECT_FALSE(loadPicture(file, 2.0).isNull()) << key.toStdString();
    }
    // The families the screens compose from numbers are complete.
    for (int band = 0; band <= 100; band += 10)
        for (const char* family : {"PB_COLOUR_", "PB_NEUTRAL_"})
            EXPECT_TRUE(keys.contains(family + QString("%1").arg(band, 3, 10, QChar('0'))));
    // Screens build these keys from numbers, so every member of each family must be present, not
    // just those the skin happens to list.
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(keys.contains(QString("HTAB4_%1").arg(n)));
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(keys.contains(QString("HTAB3_%1").arg(n)));
    for (int n = 1; n <= 6; ++n) EXPECT_TRUE(keys.contains(QString("TAB%1_SELECTED").arg(n)));
}

TEST(SkinResources, ShellHelpPagesExist) {
    for (const char* key : {"HLP_LOGIN", "HLP_MAIN", "HLP_USER_MANAGEMENT"}) {
        // The help pages are looked up as skin strings with an empty default, so a missing key
        // gives an empty path and fails isFile.
        const QString file = programLook().skin.skinString(key, QString());
        EXPECT_TRUE(QFileInfo(file).isFile()) << key << " -> " << file.toStdString();
    }
}

TEST(SkinResources, StatusPicturesAndUnreadablePhonemePictures) {
    std::vector<std::pair<QString, QString>> shown;
    // The presenter records each message instead of showing it, so the test can check what the
    // user would have been told.
    RecordingPresenter presenter([&](MessageKind, const QString& caption, const QString& text) {
        shown.emplace_back(caption, text);
    });
    PictureLists images(programLook().skin, presenter);
    // The status list has three entries; only entries 1 and 2 are checked for a picture.
    ASSERT_EQ(images.imgLstStatus.size(), 3);
    EXPECT_FALSE(images.imgLstStatus[1].isNull());
    EXPECT_FALSE(images.imgLstStatus[2].isNull());
    const QString missing = QStringLiteral("/nonexistent/phoneme.png");
    // One readable file and one missing path: the return value counts just the readable one.
    EXPECT_EQ(images.loadPhonemeImageFiles(
                  {skinPictureFile(programLook().skin, "STATUS_PASSED"), missing}),
              1);
    EXPECT_EQ(images.imgLstPhonemes.size(), 2);  // the missing one keeps its place
    // The missing file is reported once, with its path in the text.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, QStringLiteral("Unable to load ") + missing);
}

// A demo of the list and the tab strip, saved at the scale the test runs at (the second run
// sets QT_SCALE_FACTOR=2) so that a person can check that they look sharp and finished.
TEST(Screenshot, DemoListAndTabs) {
    QWidget window;
    window.setWindowTitle("components");
    // The window background uses the skin's own background colour so the screenshot looks as the
    // program does.
    paintBackground(&window, skinColour(programLook().skin, SkinColour::Background));
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new TabStrip(programLook().style(), &window);
    tabs->setCaptions(programLook().texts.txtBeginner, programLook().texts.txtIntermediate,
                      programLook().texts.txtAdvanced, programLook().texts.txtCompleted);
    // showTab selects tab 2 without calling any click handler.
    tabs->showTab(2);
    auto* list = new ItemList(programLook().style(), &window);
    list->showCaptions();
    list->addCaption(programLook().texts.txtCompleted, 119, Qt::AlignRight);
    list->addCaption(programLook().texts.txtScore, 145, Qt::AlignRight);
    list->addCaption("", 11, Qt::AlignLeft);
    list->addCaption(programLook().texts.txtItem, 50, Qt::AlignLeft);
    list->addCaptionRow("Assessments");
    list->addItem(1, "Assessment 1", 0, 100, 64);
    list->addCaptionRow("Themes");
    list->addItem(2, "At the shop", 1, 80, 91);
    // One row is selected and another hovered so the screenshot shows both states beside normal
    // rows.
    list->addItem(3, "Travel", 1, 30, 47)->select();
    list->addItem(4, "Family", 1, 10, 15)->hover();
    list->addDivider();
    list->addLargeItem(8, "Sentences", 60, 83, "Sentences",
                       skinPictureFile(programLook().skin, "THEMES_SENTENCES_IMAGE"));
    list->addLineItem(5, "thought", 3, 55);
    list->addRolePlayItem(6, "Teacher", true, "Good morning. How can I help you?");
    list->addRolePlayItem(7, "You", false, "I would like a return ticket, please.")->setScore(72);
    auto* buttons = new QHBoxLayout;
    for (const char* key : {"BTN_PREVIOUS", "BTN_NEXT", "BTN_CANCEL", "BTN_DONE", "BTN_LOGIN",
                            "BTN_CREATE_USER", "BTN_HELP", "BTN_BACK", "BTN_LANGUAGE",
                            "BTN_PLAY_ENABLED", "BTN_RECORD_ENABLED", "BTN_PLAY_SMALL"}) {
        auto* b = new PictureButton(&window);
        // Every button gets its "_HOVER" picture as the second image.
        b->setSkinImages(programLook().skin, key, QString(key) + "_HOVER");
        buttons->addWidget(b);
    }
    auto* logo = new PictureButton(&window);
    // An empty second key gives the logo no hover picture.
    logo->setSkinImages(programLook().skin, "LOGO_IMAGE", "");
    auto* top = new QHBoxLayout;
    top->addWidget(logo);
    top->addLayout(buttons, 1);
    layout->addLayout(top);
    layout->addWidget(tabs);
    layout->addWidget(list, 1);
    window.resize(760, 720);
    window.show();
    // Events are processed so that layouts and paints happen before the window is grabbed.
    QApplication::processEvents();

    const QString dir = QStringLiteral(VARNOLT_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    // The scale is rounded to a whole percentage for the file name: a ratio of 2.0 gives
    // "components-demo-200.png", 1.0 gives "-100".
    const int percent = int(window.devicePixelRatioF() * 100 + 0.5);
    const QPixmap shot = window.grab();
    // The grab is in device pixels, so at a ratio of 2 the 760-pixel-wide window gives a
    // 1520-pixel-wide image.
    EXPECT_EQ(shot.width(), int(760 * window.devicePixelRatioF()));
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/components-demo-%1.png").arg(percent)));

    // Every skin picture on one sheet, each at its own size, for a look at the whole set.
    const qreal dpr = window.devicePixelRatioF();
    // The sheet is allocated in device pixels but drawn on in logical units through its device
    // pixel ratio.
    QImage sheet(QSize(1200, 1400) * dpr, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int x = 8, y = 8, rowHeight = 0;
    for (const QString& key : pictureKeys()) {
        const QPixmap picture = skinPicture(programLook().skin, key, dpr);
        const QSizeF size = picture.deviceIndependentSize();
        // A picture that would pass the right margin at 1192 starts a new row 8 pixels below the
        // tallest picture of the row before.
        if (x + size.width() > 1192) {
            x = 8;
            y += rowHeight + 8;
            rowHeight = 0;
        }
        painter.drawPixmap(QPointF(x, y), picture);
        x += int(size.width()) + 8;
        rowHeight = std::max(rowHeight, int(size.height()));
    }
    painter.end();
    // The sheet is cropped to the last row plus an 8-pixel margin, scaled back to device pixels.
    EXPECT_TRUE(sheet.copy(0, 0, int(1200 * dpr), int((y + rowHeight + 8) * dpr))
                    .save(dir + QStringLiteral("/skin-pictures-%1.png").arg(percent)));
}

}  // namespace varnolt
