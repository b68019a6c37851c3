#include "shell/MessageBoxPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>

#include "widgets/SkinStyle.h"

namespace varnolt {

void showMessageBox(MessageKind kind, const QString& caption, const QString& text) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
        return;
    }
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Warning,
                    caption, text, QMessageBox::Ok);
    if (appUtilities) {
        // Errors in the title font, warnings in the item font.
        box.setFont(toFont(kind == MessageKind::Error ? appUtilities->titleFont
                                                      : appUtilities->itemFont));
        const QString okPicture = appUtilities->skinString(QStringLiteral("BTN_OK"), QString());
        if (!okPicture.isEmpty() && QFileInfo::exists(okPicture)) {
            if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon(okPicture));
        }
    }
    if (kind == MessageKind::Warning) QApplication::beep();
    box.exec();
}

}  // namespace varnolt
