// LetterBoxes: the word-guessing input of the word games. A row of one-letter boxes, some
// showing given letters and some blank; a blinking cursor moves over the blank boxes only. The
// learner types letters into the blanks and presses Enter to offer the word. The keys reach the
// boxes through a hidden line edit, or from the screen (typeText, pressKey) while another widget
// such as the word list has the focus.
#pragma once

#include <QLabel>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;

namespace varnolt {

class Skin;
struct WidgetStyle;

class LetterBoxes : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kBoxWidth = 20;
    static constexpr int kBlinkMs = 350;

    // The skin gives the boxes' font and colours, the language texts their spoken name; both
    // outlive the boxes.
    explicit LetterBoxes(const WidgetStyle& style, QWidget* parent = nullptr);
    ~LetterBoxes() override;

    // One box per character of the mask ("_" for a blank); the cursor goes to the first blank.
    // With focus the hidden edit takes the keyboard and the cursor blinks.
    void showMask(const QString& mask, bool focus);
    void clear();
    // Every box's character, blanks as "_".
    QString currentWord() const;
    // The box the cursor is on; -1 when there is no blank.
    int cursor() const { return m_cursor; }

    // Typed text: each character of code 30 or more goes into the cursor's box and the cursor
    // moves on to the next blank (it stays on the last one).
    void typeText(const QString& text);
    // A key: Enter offers the word, Left/Up and Right/Down move the cursor, Delete and Backspace
    // blank the cursor's box. True when the key was one of these.
    bool pressKey(int key);

    QLineEdit* edt;
    QTimer tmr;

  signals:
    // Enter was pressed: the word as the boxes spell it.
    void wordEntered(const QString& word);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void putAtCursor(const QString& text);
    void moveNext();
    void movePrevious();
    void blink();
    void paintBox(int index, bool highlighted);

    const Skin& m_skin;
    QHBoxLayout* m_row;
    QList<QLabel*> m_boxes;
    QList<bool> m_editable;
    int m_cursor = -1;
    bool m_blinkOn = false;
};

}  // namespace varnolt
