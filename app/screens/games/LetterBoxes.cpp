/*
 * Builds and drives the row of letter boxes: showMask makes one QLabel per mask character and
 * records which of them are blanks, and the cursor index only ever rests on a blank. Keys reach
 * the off-screen line edit, where the event filter hands Enter, arrows and deletion to pressKey,
 * and the edit's textEdited signal feeds the typed characters to typeText. A repeating timer
 * repaints the blanks so the cursor's box alternates with the highlight colour, and it stops
 * itself once there is no cursor.
 */
#include "screens/games/LetterBoxes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

#include "config/Skin.h"
#include "widgets/SkinPictures.h"
#include "widgets/SkinStyle.h"
#include "widgets/WidgetStyle.h"

namespace varnolt {

LetterBoxes::LetterBoxes(const WidgetStyle& style, QWidget* parent)
    : QWidget(parent), m_skin(style.skin) {
    setObjectName(QStringLiteral("fmeHangmanControl"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(2);
    m_row->addStretch(1);
    // The keyboard goes to an edit that is there but not seen.
    edt = new QLineEdit(this);
    edt->setObjectName(QStringLiteral("edt"));
    // A 1x1 edit placed outside the widget cannot be seen, but unlike a hidden widget it can still
    // take the focus and the keyboard.
    edt->setFixedSize(1, 1);
    edt->move(-10, -10);
    // The filter sees the edit's key presses before the edit does, so a handled key such as
    // Backspace never changes the edit's text.
    edt->installEventFilter(this);
    // What a screen reader says when the typing goes into the boxes.
    edt->setAccessibleName(style.text("LETTER_BOXES", "Letters of the word"));
    tmr.setInterval(kBlinkMs);
    connect(&tmr, &QTimer::timeout, this, &LetterBoxes::blink);
    connect(edt, &QLineEdit::textEdited, this, [this](const QString& text) {
        typeText(text);
        // Clearing after each edit keeps the edit empty, so the next textEdited carries only what
        // was typed next.
        edt->clear();
    });
}

LetterBoxes::~LetterBoxes() {
    tmr.stop();
}

void LetterBoxes::clear() {
    tmr.stop();
    // The labels are owned through m_boxes, and deleting them also takes them out of the row; with
    // the cursor at -1, the next blink tick stops the timer.
    qDeleteAll(m_boxes);
    m_boxes.clear();
    m_editable.clear();
    m_cursor = -1;
}

void LetterBoxes::showMask(const QString& mask, bool focus) {
    clear();
    QFont font = toFont(m_skin.itemFont);
    font.setPointSize(14);
    font.setBold(true);
    for (qsizetype i = 0; i < mask.size(); ++i) {
        auto* box = new QLabel(QString(mask.at(i)), this);
        box->setObjectName(QStringLiteral("lblBox%1").arg(i));
        box->setAlignment(Qt::AlignCenter);
        box->setFont(font);
        box->setMinimumWidth(kBoxWidth);
        box->setMinimumHeight(28);
        box->setAutoFillBackground(true);
        box->setFrameShape(QFrame::Box);
        m_boxes << box;
        m_editable << (mask.at(i) == QLatin1Char('_'));
        // Inserting at index i puts each box before the stretch added in the constructor, so the
        // boxes stay left-aligned in mask order.
        m_row->insertWidget(int(i), box);
        paintBox(int(i), false);
    }
    // From -1, moveNext searches from box 0. For the mask "c_t" the cursor lands on 1, and a mask
    // with no "_" leaves it at -1, so no blinking starts.
    moveNext();
    if (focus) {
        if (m_cursor >= 0) tmr.start();
        edt->setFocus();
    }
}

void LetterBoxes::paintBox(int index, bool highlighted) {
    // The boxes to fill are white on the control-coloured panel; given letters take the
    // background colour and the cursor's box blinks in the highlight colour.
    const QColor colour = highlighted            ? skinColour(m_skin, SkinColour::Highlight)
                          : m_editable.at(index) ? QColor(Qt::white)
                                                 : skinColour(m_skin, SkinColour::Background);
    paintBackground(m_boxes.at(index), colour);
}

QString LetterBoxes::currentWord() const {
    QString word;
    for (const QLabel* box : m_boxes) word += box->text();
    return word;
}

void LetterBoxes::moveNext() {
    // The search starts after the cursor; when no later box is blank, the cursor does not move.
    for (int i = std::max(m_cursor + 1, 0); i < m_boxes.size(); ++i) {
        if (m_editable.at(i)) {
            m_cursor = i;
            return;
        }
    }
}

void LetterBoxes::movePrevious() {
    // Searches backwards from the box before the cursor; on the first blank the cursor stays where
    // it is.
    for (int i = std::max(m_cursor - 1, 0); i >= 0; --i) {
        if (m_editable.at(i)) {
            m_cursor = i;
            return;
        }
    }
}

void LetterBoxes::putAtCursor(const QString& text) {
    if (m_cursor < 0 || m_cursor >= m_boxes.size()) return;
    // Empty text blanks the box back to "_" without moving the cursor, so repeated Backspace keeps
    // clearing the same box.
    if (text.isEmpty()) {
        m_boxes.at(m_cursor)->setText(QStringLiteral("_"));
        return;
    }
    m_boxes.at(m_cursor)->setText(text.left(1));
    moveNext();
}

void LetterBoxes::typeText(const QString& text) {
    // Example: with mask "c__" and the cursor on 1, typing "ab" puts a in box 1 and moves to 2,
    // then puts b in box 2, and the cursor stays on 2.
    for (const QChar c : text)
        if (c.unicode() >= 30) putAtCursor(QString(c));
}

bool LetterBoxes::pressKey(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit wordEntered(currentWord());
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            movePrevious();
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            moveNext();
            break;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            putAtCursor(QString());
            break;
        default:
            return false;
    }
    // A handled key also clears any stray text in the edit.
    edt->clear();
    return true;
}

bool LetterBoxes::eventFilter(QObject* watched, QEvent* event) {
    // Handled keys are consumed here; the others go on to the edit and reach typeText through
    // textEdited.
    if (watched == edt && event->type() == QEvent::KeyPress &&
        pressKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    // Regaining focus restarts the blink, which showMask starts only when it is asked to take the
    // focus.
    if (watched == edt && event->type() == QEvent::FocusIn && m_cursor >= 0) tmr.start();
    return QWidget::eventFilter(watched, event);
}

void LetterBoxes::blink() {
    if (m_cursor < 0) {
        tmr.stop();
        return;
    }
    // Only blank boxes are repainted; given letters keep the colour showMask painted once.
    m_blinkOn = !m_blinkOn;
    for (int i = 0; i < m_boxes.size(); ++i)
        if (m_editable.at(i)) paintBox(i, i == m_cursor && m_blinkOn);
}

}  // namespace varnolt
