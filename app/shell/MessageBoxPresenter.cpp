/*
 * Shows an error or warning as a modal box with a Critical or Warning icon and one OK button,
 * styled from the skin when one was given, or on standard error when no widget application runs.
 */
#include "shell/MessageBoxPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include "config/Skin.h"
#include "widgets/SkinStyle.h"

namespace varnolt {

void MessageBoxPresenter::present(MessageKind kind, const QString& caption, const QString& text) {
    // The cast fails when the instance is a plain QCoreApplication or absent, and widgets cannot
    // be made then.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        StandardErrorPresenter().present(kind, caption, text);
        return;
    }
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Warning,
                    caption, text, QMessageBox::Ok);
    if (m_skin) {
        // Errors in the title font, warnings in the item font.
        box.setFont(toFont(kind == MessageKind::Error ? m_skin->titleFont : m_skin->itemFont));
        const QString okPicture = m_skin->skinString(QStringLiteral("BTN_OK"), QString());
        // An empty skin value or a missing file leaves the OK button's default look.
        if (!okPicture.isEmpty() && QFileInfo::exists(okPicture)) {
            if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon(okPicture));
        }
    }
    if (kind == MessageKind::Warning) QApplication::beep();
    box.exec();
}

}  // namespace varnolt
