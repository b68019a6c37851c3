// RewardPanel: the reward after a finished exercise: a picture shown while its short sound plays,
// chosen at random from the rewards folder (every sound file with a picture of the same name),
// then hidden again. It always ends with rewardFinished, also when the folder is empty or
// missing, so that whatever waits for the reward goes on.
#pragma once

#include <QLabel>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>

namespace varnolt {

class SoundPlayer;

struct RewardItem {
    QString soundFile;
    QString pictureFile;
};

class RewardPanel : public QLabel {
    Q_OBJECT
  public:
    // The pause after the sound before the picture goes.
    static constexpr int kHideDelayMs = 150;

    RewardPanel(SoundPlayer& player, QWidget* parent = nullptr);

    // Reads the folder's rewards: each "*.mp3" or "*.wav" with a ".png" or ".svg" picture of the
    // same base name. A missing folder gives none.
    void loadFolder(const QString& folder);
    const QList<RewardItem>& rewards() const { return m_rewards; }

    // Shows a reward at random and plays its sound; rewardFinished follows once it is hidden.
    // Without rewards it follows at once (from the event loop, never inside this call).
    void showReward();
    bool isShowing() const { return m_showing; }

    // Chooses a reward's index in 0..count-1; tests replace it.
    std::function<int(int count)> choose;
    // How long the picture stays after its sound (tests lengthen it to look at it).
    int hideDelayMs = kHideDelayMs;

  signals:
    void rewardFinished();

  private:
    void finish();

    SoundPlayer& m_player;
    QList<RewardItem> m_rewards;
    QTimer m_hide;
    bool m_showing = false;
};

}  // namespace varnolt
