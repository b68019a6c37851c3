// PictureButton: a picture button with a normal and a hover picture.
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

namespace varnolt {

class Skin;

class PictureButton : public QWidget {
    Q_OBJECT
  public:
    explicit PictureButton(QWidget* parent = nullptr);

    // File names (placeholders already resolved). An empty hover file keeps the normal picture
    // on hover.
    void setImages(const QString& normalFile, const QString& hoverFile);
    // The same with the files that two skin keys name.
    void setSkinImages(const Skin& skin, const QString& normalKey, const QString& hoverKey);

    QString normalFile() const { return m_normalFile; }
    QString hoverFile() const { return m_hoverFile; }
    // The file shown now; empty when the picture is cleared.
    QString shownFile() const { return m_shownFile; }
    bool hasPicture() const { return !m_shownFile.isEmpty(); }
    bool isHovered() const { return m_hovered; }

    // The click event the owner sets (also delivered as the clicked() signal).
    std::function<void(PictureButton*)> onClick;

    // Shows the hover or normal picture as the mouse would.
    void setHovered(bool on);
    // Clicks the button as the mouse would (nothing while disabled).
    void click();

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

    QString m_normalFile;
    QString m_hoverFile;
    QString m_shownFile;
    bool m_hovered = false;
    bool m_pressed = false;
};

}  // namespace varnolt
