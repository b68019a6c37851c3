/*
 * Lays out the top bar in two rows. The first row holds four menu buttons with their actions. The
 * second is a gradient band with five breadcrumb labels, a status label and three skin buttons.
 * setBreadcrumb fills the labels and decides which of them show, and breadcrumbText reads back
 * only the shown ones. The home and section labels are underlined links; eventFilter turns
 * left-button releases on them into the homeClicked and sectionClicked signals.
 */
#include "shell/TopBar.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/SkinPictures.h"
#include "widgets/GradientPanel.h"
#include "widgets/SkinButton.h"

namespace varnolt {

namespace {

QToolButton* menuButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    // InstantPopup opens the menu as soon as the button is pressed, with no separate arrow part.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    // The menu is the button's child, so it lives and dies with the button.
    button->setMenu(new QMenu(button));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

TopBar::TopBar(const WidgetStyle& style, QWidget* parent) : QFrame(parent), m_style(style) {
    setObjectName(QStringLiteral("fmeCoolbar"));
    paintBackground(this, m_style.colour(SkinColour::Control));

    btnFile = menuButton(QStringLiteral("File"), this);
    btnSettings = menuButton(QStringLiteral("Settings"), this);
    btnTools = menuButton(QStringLiteral("Tools"), this);
    btnHelp = menuButton(QStringLiteral("Help"), this);
    actLogout = btnFile->menu()->addAction(QStringLiteral("Logout"));
    actExit = btnFile->menu()->addAction(QStringLiteral("&Exit"));
    actAppSettings = btnSettings->menu()->addAction(QStringLiteral("Application Settings"));
    actUserManagement = btnSettings->menu()->addAction(QStringLiteral("User Management"));
    actSoundWizard = btnTools->menu()->addAction(QStringLiteral("Sound Check Wizard"));
    actDownloadPacks = btnTools->menu()->addAction(QStringLiteral("Download Language Packs"));
    actAbout = btnHelp->menu()->addAction(QStringLiteral("&About"));
    actHelp = btnHelp->menu()->addAction(QStringLiteral("Help"));
    // QKeySequence::Quit gives Exit the platform's standard quit shortcut.
    actExit->setShortcut(QKeySequence::Quit);

    auto* menus = new QHBoxLayout;
    menus->setContentsMargins(6, 2, 6, 2);
    menus->setSpacing(2);
    for (QToolButton* b : {btnFile, btnSettings, btnTools, btnHelp}) menus->addWidget(b);
    menus->addStretch(1);

    pnlBand = new GradientPanel(this);
    pnlBand->setObjectName(QStringLiteral("pnlBand"));
    pnlBand->setColor1(m_style.colour(SkinColour::Background));
    pnlBand->setColor2(m_style.colour(SkinColour::Control));
    pnlBand->setHorizontal(true);
    pnlBand->setMinimumHeight(48);

    const QFont crumb = m_style.breadcrumbFont();
    // Every label starts hidden, and setBreadcrumb decides which ones show. Only links get the
    // pointing cursor and this bar's event filter.
    auto makeLabel = [&](const char* name, bool link) {
        auto* label = new QLabel(pnlBand);
        label->setObjectName(QLatin1String(name));
        QFont font = crumb;
        font.setUnderline(link);
        label->setFont(font);
        if (link) {
            label->setCursor(Qt::PointingHandCursor);
            label->installEventFilter(this);
        }
        label->hide();
        return label;
    };
    // lbl2 and lbl4 carry the separators. lbl1 and lbl3 are the clickable home and section links,
    // and lbl5 is the sub-page.
    lbl1 = makeLabel("lbl1", true);
    lbl2 = makeLabel("lbl2", false);
    lbl3 = makeLabel("lbl3", true);
    lbl4 = makeLabel("lbl4", false);
    lbl5 = makeLabel("lbl5", false);
    lblStatus = new QLabel(pnlBand);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFont(m_style.itemFont());
    lblStatus->hide();

    imgHelp = new SkinButton(m_style, QStringLiteral("BTN_HELP"),
                             m_style.text(QStringLiteral("HELP_BUTTON"), QStringLiteral("Help")),
                             pnlBand);
    imgHelp->setObjectName(QStringLiteral("imgHelp"));
    imgBack = new SkinButton(m_style, QStringLiteral("BTN_BACK"),
                             m_style.text(QStringLiteral("BACK_BUTTON"), QStringLiteral("Back")),
                             pnlBand);
    imgBack->setObjectName(QStringLiteral("imgBack"));
    imgLanguage = new SkinButton(
        m_style, QStringLiteral("BTN_LANGUAGE"),
        m_style.text(QStringLiteral("LANGUAGE_BUTTON"), QStringLiteral("Display language")),
        pnlBand);
    imgLanguage->setObjectName(QStringLiteral("imgLanguage"));

    auto* band = new QHBoxLayout(pnlBand);
    band->setContentsMargins(16, 6, 12, 6);
    band->setSpacing(6);
    for (QLabel* l : {lbl1, lbl2, lbl3, lbl4, lbl5}) band->addWidget(l);
    band->addStretch(1);
    band->addWidget(lblStatus);
    band->addSpacing(12);
    band->addWidget(imgBack);
    band->addWidget(imgHelp);
    band->addWidget(imgLanguage);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(menus);
    layout->addWidget(pnlBand);
    // The fixed vertical policy keeps the bar at its own height while the window grows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString TopBar::sectionText(int section) const {
    // Any section outside 1 to 7, 0 included, gives an empty text, which hides the section label
    // and its separator.
    switch (section) {
        case 1:
            return m_style.text(QStringLiteral("THEMES"), QStringLiteral("Themes"));
        case 2:
            return m_style.text(QStringLiteral("ASSESSMENTS"), QStringLiteral("Assessments"));
        case 3:
            return m_style.text(QStringLiteral("SOUND_WIZ"), QStringLiteral("Sound Check"));
        case 4:
            return m_style.text(QStringLiteral("SOUND_LESSON"), QStringLiteral("Sound Lessons"));
        case 5:
            return m_style.text(QStringLiteral("PROGRESS"), QStringLiteral("Progress"));
        case 6:
            return m_style.text(QStringLiteral("DICTIONARY"), QStringLiteral("Dictionary"));
        case 7:
            return m_style.text(QStringLiteral("SUGGESTED_WORDS"),
                                QStringLiteral("Suggested Words"));
        default:
            return QString();
    }
}

void TopBar::setBreadcrumb(const QString& homeText, int section,
                                       const QString& subText) {
    m_section = section;
    for (QLabel* l : {lbl1, lbl2, lbl3, lbl4, lbl5}) l->hide();
    lbl1->clear();
    lbl3->clear();
    lbl1->setText(homeText);
    lbl5->setText(subText);
    lbl3->setText(sectionText(m_section));
    lbl2->setText(QStringLiteral(" > "));
    lbl4->setText(QStringLiteral(" > "));
    // The first separator needs both a home text and a section text; the second needs only a
    // sub-page text. Example: ("Home", 1, "") shows Home > Themes, ("Home", 0, "Words") shows Home
    // > Words through lbl4, and ("", 1, "") shows Themes alone.
    lbl1->setVisible(!lbl1->text().isEmpty());
    lbl2->setVisible(!lbl3->text().isEmpty() && !lbl1->text().isEmpty());
    lbl3->setVisible(!lbl3->text().isEmpty());
    lbl4->setVisible(!lbl5->text().isEmpty());
    lbl5->setVisible(!lbl5->text().isEmpty());
}

QString TopBar::breadcrumbText() const {
    QString text;
    // isHidden is used rather than isVisible, so the text is the same whether or not the bar
    // itself is on screen.
    for (const QLabel* l : {lbl1, lbl2, lbl3, lbl4, lbl5})
        if (!l->isHidden()) text += l->text();
    return text;
}

void TopBar::setStatus(const QString& text) {
    lblStatus->setText(text);
    // An empty text hides the label, so it takes no room in the band.
    lblStatus->setVisible(!text.isEmpty());
}

bool TopBar::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release on lbl1 or lbl3 emits a signal; other buttons, events and widgets
    // pass through untouched.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lbl1) emit homeClicked();
        if (watched == lbl3) emit sectionClicked();
    }
    // The event is never consumed here, so it still reaches the label after the signal.
    return QFrame::eventFilter(watched, event);
}

}  // namespace varnolt
