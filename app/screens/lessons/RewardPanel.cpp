/*
 * Shows one reward picked at random while its sound plays, then hides it and emits rewardFinished.
 * loadFolder fills the list with each sound that has a same-named picture. showReward picks an
 * entry through choose, centres the panel over its parent, shows the picture and starts the
 * single-shot m_hide timer once the sound call returns. The timer's timeout runs finish, which
 * hides the panel and emits the signal. m_showing makes sure each showing emits it once; with no
 * rewards the timer starts at zero, so the signal comes from the event loop.
 */
#include "screens/lessons/RewardPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include "audio/SoundPlayer.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

RewardPanel::RewardPanel(SoundPlayer& player, QWidget* parent) : QLabel(parent), m_player(player) {
    setObjectName(QStringLiteral("fmeCorrect"));
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QLabel { background: white; border: 2px solid #9ab; border-radius: 16px; }"));
    hide();
    m_hide.setSingleShot(true);
    connect(&m_hide, &QTimer::timeout, this, &RewardPanel::finish);
    choose = [](int count) { return int(QRandomGenerator::global()->bounded(count)); };
}

void RewardPanel::loadFolder(const QString& folder) {
    // Cleared first so that an empty or missing folder leaves no rewards from an earlier folder.
    m_rewards.clear();
    if (folder.isEmpty()) return;
    const QDir dir(folder);
    const QFileInfoList sounds = dir.entryInfoList(
        {QStringLiteral("*.mp3"), QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    for (const QFileInfo& sound : sounds) {
        for (const char* ext : {".png", ".svg"}) {
            const QString picture =
                dir.filePath(sound.completeBaseName() + QString::fromLatin1(ext));
            if (QFileInfo(picture).isFile()) {
                m_rewards.append({sound.filePath(), picture});
                // Stops at the first picture found, so a ".png" is taken over a ".svg" of the same
                // name.
                break;
            }
        }
    }
}

void RewardPanel::showReward() {
    m_showing = true;
    if (m_rewards.isEmpty()) {
        // Nothing to show: the exercise still ends as after a reward.
        m_hide.start(0);
        return;
    }
    // Keeps a replaced choose inside the list: with 3 rewards, a returned 7 becomes index 2 and -1
    // becomes 0.
    const int pick = std::clamp(choose(int(m_rewards.size())), 0, int(m_rewards.size()) - 1);
    const RewardItem& reward = m_rewards.at(pick);
    // Over the middle of the screen, half as high as it.
    if (QWidget* screen = parentWidget()) {
        // Half the parent's shorter side, at least 96: an 800x600 parent gives a 300 box at (250,
        // 150).
        const int box = std::max(96, std::min(screen->width(), screen->height()) / 2);
        setGeometry((screen->width() - box) / 2, (screen->height() - box) / 2, box, box);
    }
    // The picture leaves a 12-pixel margin on each side, at least 64: a 300 box gives a 276
    // picture.
    const int side = std::max(64, std::min(width(), height()) - 24);
    setPixmap(loadPicture(reward.pictureFile, devicePixelRatioF(), QSize(side, side)));
    show();
    raise();
    // Lets the panel paint before the sound call, which waits for the sound; otherwise the picture
    // would appear only after it.
    QApplication::processEvents();
    // Waits for the sound; a sound that cannot play only shortens the reward.
    m_player.playTeacher(reward.soundFile, 0, true, -1);
    m_hide.start(hideDelayMs);
}

void RewardPanel::finish() {
    m_hide.stop();
    hide();
    // Hides every time, but emits only when a showing is in progress, so a repeated finish emits
    // nothing more.
    if (!m_showing) return;
    m_showing = false;
    emit rewardFinished();
}

}  // namespace varnolt
