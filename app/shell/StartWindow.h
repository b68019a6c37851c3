// The first window of the program: the product's name and version and whether the speech
// engine came up. The real screens replace it as they arrive.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

class TfrmStart : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStart(QWidget* parent = nullptr);

    // "Speech engine: ready" when an engine object could be made, a failure text otherwise.
    QString engineStatus() const;
    static QString versionText();

private:
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblEngine;
};
