/*
 * Builds the wizard's closing page: a message label in the title font, left empty here for the
 * caller to fill through lblMessage, above an instruction line taken from the style's language
 * texts.
 */
#include "shell/StartAgainPage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace varnolt {

StartAgainPage::StartAgainPage(const WidgetStyle& style, QWidget* parent)
    : QFrame(parent), m_style(style) {
    setObjectName(QStringLiteral("fmeUserStartAgain"));
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setFont(m_style.titleFont());
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lblIns = new QLabel(m_style.text(QStringLiteral("USA_PRESS_NEXT_OR_DONE"),
                                     QStringLiteral("Press Next to do more, or Done to finish.")),
                        this);
    lblIns->setObjectName(QStringLiteral("lblIns"));
    lblIns->setFont(m_style.itemFont());
    lblIns->setAlignment(Qt::AlignCenter);
    lblIns->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    // The stretches above and below keep both labels centred vertically at any page height.
    layout->addStretch(1);
    layout->addWidget(lblMessage);
    layout->addSpacing(16);
    layout->addWidget(lblIns);
    layout->addStretch(1);
}

}  // namespace varnolt
