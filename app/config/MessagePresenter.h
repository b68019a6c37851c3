// MessagePresenter: how the program tells the user of an error or a warning. Each call returns
// once the user has acknowledged the message. The program shows message boxes
// (shell/MessageBoxPresenter.h); tools and tests without one write to standard error.
#pragma once

#include <QString>

namespace varnolt {

enum class MessageKind { Error, Warning };

class MessagePresenter {
  public:
    virtual ~MessagePresenter() = default;
    virtual void present(MessageKind kind, const QString& caption, const QString& text) = 0;

    // An error, captioned "Error".
    void showError(const QString& text) { present(MessageKind::Error, kErrorCaption, text); }
    // A warning, captioned with the product's name (the skin names it).
    void showWarning(const QString& text) { present(MessageKind::Warning, m_productName, text); }
    void setProductName(const QString& name) { m_productName = name; }

    static inline const QString kErrorCaption = QStringLiteral("Error");

  private:
    QString m_productName = QStringLiteral("Varnolt");
};

// Writes "caption: text" lines to standard error.
class StandardErrorPresenter : public MessagePresenter {
  public:
    void present(MessageKind kind, const QString& caption, const QString& text) override;
};

}  // namespace varnolt
