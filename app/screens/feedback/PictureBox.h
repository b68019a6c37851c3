// PictureBox: an image or a picture file (SVG or PNG) scaled proportionally and centred; a click
// calls onClick.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

namespace varnolt {

class PictureBox : public QWidget {
    Q_OBJECT
  public:
    explicit PictureBox(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    void setPictureFile(const QString& file);  // SVG or PNG; missing: cleared
    void clear();
    bool hasPicture() const { return !m_image.isNull() || !m_file.isEmpty(); }
    const QImage& image() const { return m_image; }
    QString file() const { return m_file; }
    std::function<void()> onClick;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

  private:
    QRectF target(const QSizeF& size) const;
    QImage m_image;
    QString m_file;
};

}  // namespace varnolt
