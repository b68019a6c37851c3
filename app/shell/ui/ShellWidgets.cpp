/*
 * Supplies the shell's language texts and skin fonts, with built-in defaults when dtmUtilities is
 * absent. It also builds TShellButton, which wraps either a hover picture or a plain text button.
 * build chooses and makes the inner widget from the skin key, and SetSkinKey rebuilds it only when
 * the key changes. Both kinds of inner widget send their clicks through Click, so OnClick and the
 * clicked signal behave the same either way.
 */
#include "shell/ui/ShellWidgets.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "screens/components/ImageHover.h"
#include "screens/components/SkinPictures.h"
#include "shell/DUtilitiesDatamodule.h"

// Without dtmUtilities the English default comes back unchanged, and each font function below
// falls back to a default QFont.
QString ShellText(const QString& key, const QString& englishDefault) {
    return dtmUtilities ? dtmUtilities->Text(key, englishDefault) : englishDefault;
}

QFont TitleFont() {
    return dtmUtilities ? dtmUtilities->TitleFont.ToFont() : QFont();
}
QFont ItemFont() {
    return dtmUtilities ? dtmUtilities->ItemFont.ToFont() : QFont();
}
QFont BreadcrumbFont() {
    return dtmUtilities ? dtmUtilities->BreadcrumbFont.ToFont() : QFont();
}

// The layout is made before build, because build adds the inner widget to layout().
TShellButton::TShellButton(const QString& skinKey, const QString& caption_, QWidget* parent)
    : QWidget(parent), key(skinKey), caption(caption_) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

void TShellButton::SetSkinKey(const QString& skinKey) {
    // An unchanged key keeps the current inner widget and its state.
    if (skinKey == key) return;
    key = skinKey;
    build();
}

void TShellButton::SetCaption(const QString& text) {
    caption = text;
    // Only one cast matches: a text button shows the caption as its text, and a picture shows it
    // as a tooltip.
    if (auto* button = qobject_cast<QPushButton*>(inner)) button->setText(caption);
    if (auto* picture = qobject_cast<TImageHover*>(inner)) picture->setToolTip(caption);
    setAccessibleName(caption);
}

bool TShellButton::HasPicture() const {
    return qobject_cast<TImageHover*>(inner) != nullptr;
}

void TShellButton::Click() {
    // OnClick runs before the clicked signal is emitted.
    if (!isEnabled() || isHidden()) return;
    if (OnClick) OnClick();
    emit clicked();
}

void TShellButton::build() {
    // The old inner widget is deleted first, so a rebuild never leaves two inner widgets in the
    // layout.
    delete inner;
    inner = nullptr;
    const QString file = SkinPictureFile(key);
    // A picture is used only when the skin has a file for the key and that file's size can be
    // read; otherwise the text button stands in.
    if (!file.isEmpty() && PictureSize(file).isValid()) {
        auto* picture = new TImageHover(this);
        picture->SetSkinImages(key, key + QStringLiteral("_HOVER"));
        picture->setToolTip(caption);
        picture->OnClick = [this](TImageHover*) { Click(); };
        inner = picture;
    } else {
        auto* button = new QPushButton(caption, this);
        button->setFont(TitleFont());
        button->setMinimumHeight(34);
        button->setMinimumWidth(110);
        // With autoDefault off, the button never becomes a dialog's default button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this] { Click(); });
        inner = button;
    }
    // The inner name follows the outer one: imgLogin gives imgLoginInner. The name is read when
    // build runs, so an object name set afterwards shows up only after a rebuild.
    inner->setObjectName(objectName().isEmpty() ? QStringLiteral("inner") : objectName() + "Inner");
    layout()->addWidget(inner);
    setFocusProxy(inner);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(caption);
}
