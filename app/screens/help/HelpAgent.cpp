/*
 * Keeps the help character's on/off state, the current topic and the script path, and creates the
 * character lazily on the main window. Screens call goToTopic as they appear. playTopic then reads
 * that topic from the script and replaces whatever the character was doing with the topic's
 * commands.
 */
#include "screens/help/HelpAgent.h"

#include <QFileInfo>

#include "screens/help/HelpCharacter.h"
#include "screens/help/HelpScript.h"

namespace varnolt {

// The main window is the QObject parent, so the agent is deleted with it.
HelpAgent::HelpAgent(QWidget* mainWindow) : QObject(mainWindow), m_mainWindow(mainWindow) {}

HelpAgent::~HelpAgent() = default;

bool HelpAgent::scriptExists() const {
    // An empty name never counts as an existing script, and neither does a directory.
    return !m_scriptFile.isEmpty() && QFileInfo(m_scriptFile).isFile();
}

void HelpAgent::setActive(bool active) {
    m_active = active;
    if (active && !m_character) {
        m_character = new HelpCharacter(m_mainWindow);
        // Copied once at creation; changing the agent's speechEnabled later does not reach an
        // existing character.
        m_character->speechEnabled = speechEnabled;
    }
    if (!active && m_character) m_character->hideNow();
}

void HelpAgent::goToTopic(const QString& topic) {
    m_topic = topic;
    // A topic change stops and hides the character, so old help never plays over a new screen.
    if (m_active && m_character) m_character->hideNow();
}

bool HelpAgent::playTopic() {
    if (!m_active || !m_character || m_topic.isEmpty()) return false;
    bool found = false;
    const QList<HelpCommand> commands = HelpScript::readTopic(m_scriptFile, m_topic, &found);
    if (!found || commands.isEmpty()) return false;
    // Drops the rest of any earlier topic before queueing this one.
    m_character->stopAll();
    m_character->enqueue(commands);
    return true;
}

void HelpAgent::stopAndHide() {
    if (m_active && m_character) m_character->hideNow();
}

}  // namespace varnolt
