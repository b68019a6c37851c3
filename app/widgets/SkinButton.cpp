/*
 * Wraps one inner control that build chooses: a PictureButton when the skin key names a readable
 * picture, otherwise a QPushButton with the caption. Both send their clicks to click, which runs
 * onClick and then emits clicked. setSkinKey rebuilds the inner control, while setCaption updates
 * it in place.
 */
#include "widgets/SkinButton.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "widgets/PictureButton.h"
#include "widgets/SkinPictures.h"
#include "widgets/SkinStyle.h"

namespace varnolt {

SkinButton::SkinButton(const WidgetStyle& style, const QString& skinKey, const QString& caption,
                       QWidget* parent)
    : QWidget(parent), m_style(style), m_key(skinKey), m_caption(caption) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

void SkinButton::setSkinKey(const QString& skinKey) {
    // With the same key the current inner control is kept and nothing is rebuilt.
    if (skinKey == m_key) return;
    m_key = skinKey;
    build();
}

void SkinButton::setCaption(const QString& text) {
    m_caption = text;
    if (auto* button = qobject_cast<QPushButton*>(m_inner)) button->setText(m_caption);
    if (auto* picture = qobject_cast<PictureButton*>(m_inner)) {
        picture->setToolTip(m_caption);
        picture->setAccessibleName(m_caption);
    }
    setAccessibleName(m_caption);
}

bool SkinButton::hasPicture() const {
    return qobject_cast<PictureButton*>(m_inner) != nullptr;
}

void SkinButton::click() {
    // Guards calls made by the program as well as the inner control's own clicks.
    if (!isEnabled() || isHidden()) return;
    if (onClick) onClick();
    emit clicked();
}

void SkinButton::build() {
    // The old inner control is deleted first, so the layout holds only one inner child at a time.
    delete m_inner;
    m_inner = nullptr;
    const QString file = m_style.pictureFile(m_key);
    if (!file.isEmpty() && pictureSize(file).isValid()) {
        auto* picture = new PictureButton(this);
        picture->setSkinImages(m_style.skin, m_key, m_key + QStringLiteral("_HOVER"));
        picture->setToolTip(m_caption);
        // The picture takes the focus, so it is what a screen reader names: the caption.
        picture->setAccessibleName(m_caption);
        picture->onClick = [this](PictureButton*) { click(); };
        m_inner = picture;
    } else {
        auto* button = new QPushButton(m_caption, this);
        button->setFont(m_style.titleFont());
        button->setMinimumHeight(34);
        button->setMinimumWidth(110);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this] { click(); });
        m_inner = button;
    }
    m_inner->setObjectName(objectName().isEmpty() ? QStringLiteral("inner") : objectName() + "Inner");
    layout()->addWidget(m_inner);
    // Focus given to the wrapper passes to the inner control, so keyboard activation reaches
    // whichever kind was built.
    setFocusProxy(m_inner);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_caption);
}

}  // namespace varnolt
