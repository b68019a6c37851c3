/*
 * Shows the program's title, its version text and one line saying whether a speech engine object
 * could be made. The engine is tried only once, in the constructor, so the status never changes
 * afterwards; engineStatus reads it back from the label.
 */
#include "shell/StartWindow.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

#include "lumerise.h"
#include "version.h"

namespace {

// Makes and releases one engine object: proves the library is loaded and usable.
bool engineAvailable() {
    auto* engine = static_cast<LumeriseObject*>(CreateLumerise());
    // A null object from CreateLumerise counts as the engine not being available. Otherwise the
    // object is released at once, because making it is the whole test.
    if (!engine) return false;
    engine->ops->Release(engine);
    return true;
}

}  // namespace

TfrmStart::TfrmStart(QWidget* parent) : QWidget(parent) {
    setObjectName("frmStart");
    setWindowTitle(tr("Varnolt"));

    lblTitle = new QLabel(tr("Varnolt"), this);
    lblTitle->setObjectName("lblTitle");
    QFont big = lblTitle->font();
    // The title is two and a half times the label's default size; for example, 9 pt becomes 22.5
    // pt.
    big.setPointSizeF(big.pointSizeF() * 2.5);
    big.setBold(true);
    lblTitle->setFont(big);
    lblTitle->setAlignment(Qt::AlignCenter);

    lblVersion = new QLabel(versionText(), this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setAlignment(Qt::AlignCenter);

    lblEngine = new QLabel(engineAvailable() ? tr("Speech engine: ready")
                                             : tr("Speech engine: could not be started"),
                           this);
    lblEngine->setObjectName("lblEngine");
    lblEngine->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(12);
    layout->addWidget(lblTitle);
    layout->addWidget(lblVersion);
    layout->addWidget(lblEngine);
    resize(420, 220);
}

QString TfrmStart::engineStatus() const { return lblEngine->text(); }

QString TfrmStart::versionText() {
    return tr("Pronunciation trainer, version %1").arg(QStringLiteral(VARNOLT_VERSION));
}
