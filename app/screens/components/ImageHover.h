// TImageHover: a picture button with a normal and a hover picture.
//
// SetImages loads the normal picture at once; the mouse entering shows the hover picture, leaving
// shows the normal one. A file that does not exist (or cannot be read) clears the picture; no
// error is shown. The picture is centred and rendered sharp at the screen's scale. The button
// takes keyboard focus (Tab), draws a focus ring, and Enter, Return or Space click it like the
// mouse. A disabled button neither hovers nor clicks.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class TImageHover : public QWidget {
    Q_OBJECT
  public:
    explicit TImageHover(QWidget* parent = nullptr);

    // File names (placeholders already resolved). An empty hover file keeps the normal picture
    // on hover.
    void SetImages(const QString& normalFile, const QString& hoverFile);
    // The same with the files that two skin keys name.
    void SetSkinImages(const QString& normalKey, const QString& hoverKey);

    QString NormalFile() const { return normalFile; }
    QString HoverFile() const { return hoverFile; }
    // The file shown now; empty when the picture is cleared.
    QString ShownFile() const { return shownFile; }
    bool HasPicture() const { return !shownFile.isEmpty(); }
    bool IsHovered() const { return hovered; }

    // The click event the owner sets (also delivered as the clicked() signal).
    std::function<void(TImageHover*)> OnClick;

    // Shows the hover or normal picture as the mouse would.
    void SetHovered(bool on);
    // Clicks the button as the mouse would (nothing while disabled).
    void Click();

    QSize sizeHint() const override;

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;

  private:
    void showFile(const QString& file);

    QString normalFile;
    QString hoverFile;
    QString shownFile;
    bool hovered = false;
    bool pressed = false;
};
