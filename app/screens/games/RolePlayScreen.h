// RolePlayScreen: a conversation with the teacher. The teacher's lines are played; each of the
// learner's lines is recorded by a recorder that is not shown and analysed. A line passes with an
// overall score of 50; after a failed try the teacher asks again, and after the third failure the
// line counts 30 and the conversation goes on. At the end the learner's lines are saved as his
// scores of those items.
#pragma once

#include <QFrame>
#include <QList>
#include <QTimer>

#include <functional>
#include <memory>

#include "audio/AudioCapture.h"
#include "data/QueryRows.h"
#include "data/Records.h"
#include "screens/feedback/PracticeServices.h"

class QLabel;

namespace varnolt {

class GradientPanel;
class ItemList;
class PictureButton;
class RewardPanel;
class VoiceRecorderWidget;

struct RolePlayLine {
    ThemeItem item;  // kind "T": the teacher's line, otherwise the learner's
    // What is saved: the passing try (the best, as every earlier one was below the pass), or
    // 30 each after three failed tries.
    Scores scores;
    int tries = 0;   // analysed or failed tries of the learner's line
    bool teacher() const { return item.kind == QLatin1String("T"); }
};

class RolePlayScreen : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kPassScore = 50;
    static constexpr int kTries = 3;
    static constexpr int kScoreAfterTries = 30;
    static constexpr int kSorryMs = 2000;
    static constexpr int kFlashMs = 250;

    // capture: the recorder's capture component (null: the system's default input).
    explicit RolePlayScreen(const PracticeServices& services, QWidget* parent = nullptr,
                            std::unique_ptr<AudioCapture> capture = nullptr);
    ~RolePlayScreen() override;

    // The way in: the theme's conversation, ready to start.
    void showThemeRolePlay(int themeId);
    // Start (again) from the first line.
    void start();
    // Stops playing and recording (the screen is going away).
    void stop();

    const QList<RolePlayLine>& lines() const { return m_lines; }
    int currentLine() const { return m_current; }
    bool running() const { return m_running; }
    VoiceRecorderWidget* recorder() const { return m_recorder; }
    // Called when the analyser has scored the learner's line, or the try failed.
    void lineAnalysed(const Scores& scores);
    void lineFailed();

    // Starts recording the learner's line; false when the recording could not start. The
    // default loads the line into the unseen recorder and presses its Record.
    std::function<bool(const ThemeItem& line)> recordLine;

    ItemList* lineList;
    QLabel* lblTeacherBubble;
    QLabel* lblLearnerBubble;
    PictureButton* imgStart;
    PictureButton* imgRecord;
    RewardPanel* reward;
    QTimer tmrSorry;
    QTimer tmrButtonFlash;

  private:
    QString text(const char* key, const char* defaultText) const;
    void nextLine();
    void playLine();
    void sorry();
    void stopFlashing();
    void saveConversation();

    PracticeServices m_services;
    GradientPanel* m_background;
    VoiceRecorderWidget* m_recorder;
    int m_themeId = -1;
    QList<RolePlayLine> m_lines;
    int m_current = -1;
    bool m_running = false;
    bool m_flashOn = false;
};

}  // namespace varnolt
