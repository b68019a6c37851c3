// ProgressDownloadDialog: "Downloading User Progress", shown after a log-on against the progress
// server while the learner's progress is copied down. Five rows, each a tick box and a label, in
// the order of the work; a box turns to yes or no as its step ends. The work starts once the
// window shows, and the window closes itself when it is done.
#pragma once

#include <QDialog>
#include <QList>

#include "progress/ProgressDownload.h"
#include "widgets/WidgetStyle.h"

class QLabel;

namespace varnolt {

struct Session;

class ProgressDownloadDialog : public QDialog {
    Q_OBJECT
  public:
    ProgressDownloadDialog(WidgetStyle style, ProgressDownload& download, const Session& session,
                           QWidget* parent = nullptr);

    // The outcome once it has run: whether the local progress was replaced.
    bool replaced() const { return m_replaced; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void runDownload();
    void setTick(ProgressDownload::Step step, const QString& pictureKey);

    WidgetStyle m_style;
    ProgressDownload& m_download;
    const Session& m_session;
    QList<QLabel*> m_ticks;
    bool m_started = false;
    bool m_replaced = false;
};

}  // namespace varnolt
