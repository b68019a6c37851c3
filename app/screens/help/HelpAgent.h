// HelpAgent: runs the help character from the script file. Each screen names a topic; going to
// a topic stops whatever the character is doing and hides it at once, and playing the topic
// hands the topic's commands to the character, which carries them out in order without making
// anyone wait. While the character is not active every call but setScriptFile and the topic
// choice does nothing, and quick help falls back to the help pages.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "screens/help/HelpCharacter.h"

class QWidget;

namespace varnolt {

class HelpAgent : public QObject {
    Q_OBJECT
  public:
    explicit HelpAgent(QWidget* mainWindow);
    ~HelpAgent() override;

    void setScriptFile(const QString& fileName) { m_scriptFile = fileName; }
    QString scriptFile() const { return m_scriptFile; }
    bool scriptExists() const;

    // Turns the character on (made on first use) or off (hidden at once).
    void setActive(bool active);
    bool isActive() const { return m_active; }

    void goToTopic(const QString& topic);
    QString topic() const { return m_topic; }
    // Runs the remembered topic; false when there is nothing to run (inactive, no file, no such
    // topic).
    bool playTopic();
    void stopAndHide();

    // Null until the character was first made.
    HelpCharacter* character() const { return m_character; }
    // Whether the character may speak aloud (tests turn it off).
    bool speechEnabled = true;

  private:
    QWidget* m_mainWindow;
    // Owned by the main window, like every window of it.
    QPointer<HelpCharacter> m_character;
    QString m_scriptFile;
    QString m_topic;
    bool m_active = false;
};

}  // namespace varnolt
