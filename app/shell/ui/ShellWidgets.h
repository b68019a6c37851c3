// Small pieces the shell's screens share: language texts, skin fonts and colours, and picture
// buttons that fall back to a plain text button when the skin has no picture for them, so a
// screen stays usable with an incomplete skin.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// The language text of key, or its English default.
QString ShellText(const QString& key, const QString& englishDefault = QString());

QFont TitleFont();
QFont ItemFont();
QFont BreadcrumbFont();

// A button showing the skin pictures key and key + "_HOVER". Without a picture it becomes a text
// button with the caption. Either way it takes the keyboard focus and Enter/Space click it.
class TShellButton : public QWidget {
    Q_OBJECT
  public:
    TShellButton(const QString& skinKey, const QString& caption, QWidget* parent = nullptr);

    void SetSkinKey(const QString& skinKey);
    QString SkinKey() const { return key; }
    void SetCaption(const QString& caption);
    // Clicks as the mouse would; nothing while disabled or hidden.
    void Click();
    bool HasPicture() const;
    QWidget* Inner() const { return inner; }

    std::function<void()> OnClick;

  signals:
    void clicked();

  private:
    void build();

    QString key;
    QString caption;
    QWidget* inner = nullptr;
};
