// SkinButton: a button showing a skin picture that falls back to a plain text button when the
// skin has no picture for it, so a screen stays usable with an incomplete skin.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

#include "widgets/WidgetStyle.h"

class QLabel;

namespace varnolt {

// A button showing the skin pictures key and key + "_HOVER". Without a picture it becomes a text
// button with the caption. Either way it takes the keyboard focus and Enter/Space click it.
class SkinButton : public QWidget {
    Q_OBJECT
  public:
    SkinButton(const WidgetStyle& style, const QString& skinKey, const QString& caption,
               QWidget* parent = nullptr);

    void setSkinKey(const QString& skinKey);
    QString skinKey() const { return m_key; }
    void setCaption(const QString& caption);
    // Clicks as the mouse would; nothing while disabled or hidden.
    void click();
    bool hasPicture() const;
    QWidget* inner() const { return m_inner; }

    std::function<void()> onClick;

  signals:
    void clicked();

  private:
    void build();

    WidgetStyle m_style;
    QString m_key;
    QString m_caption;
    QWidget* m_inner = nullptr;
};

}  // namespace varnolt
