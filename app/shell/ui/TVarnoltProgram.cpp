/*
 * Builds the program's services in a fixed order and tears them down in the reverse order. start
 * configures and checks the utilities module, loads the language and skin, and connects the
 * database. It then makes the images, theme catalogue, log, optional analyser, accounts and main
 * window, and runs every screen registrar before updateSections. The shell globals themeCatalogue,
 * lumeriser and frmSound are pointed at the objects this class owns. The destructor clears each
 * global before the object it points to is released.
 */
#include "shell/ui/TVarnoltProgram.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QIcon>
#include <QMediaDevices>

#include "audio/TfrmSound.h"
#include "audio/client/THalvikDLLUnit.h"
#include "data/DDatabaseDataModule.h"
#include "data/DatabaseOperations.h"
#include "data/Logs.h"
#include "data/ThemeCatalogue.h"
#include "screens/components/DImagesDatamodule.h"
#include "shell/DUtilitiesDatamodule.h"
#include "shell/ui/ShellState.h"
#include "shell/ui/ShellWidgets.h"
#include "shell/ui/TfrmMain.h"
#include "shell/ui/UserAccounts.h"

TVarnoltProgram::TVarnoltProgram(const QStringList& arguments) : m_arguments(arguments) {}

bool TVarnoltProgram::start() {
    // 1. The configuration module and the start-up check.
    m_utilities = std::make_unique<TdtmUtilities>();
    m_utilities->utf8Text = true;
    m_utilities->audioOutputProbe = [] { return !QMediaDevices::audioOutputs().isEmpty(); };
    // Debug mode needs DEBUG, in any letter case, as the first argument.
    m_utilities->debugMode =
        !m_arguments.isEmpty() && m_arguments.first().toUpper() == QLatin1String("DEBUG");
    // A failed check ends start-up with false before any service has been created.
    if (!m_utilities->startupCheck()) return false;

    // Language and skin; a first start without a chosen language takes English.
    if (m_utilities->languageCh == QLatin1String("NONE")) {
        m_utilities->languageCh = QStringLiteral("ENGLISH");
        m_utilities->writeConfiguration();
    }
    m_utilities->loadLanguage();
    m_utilities->loadSkin();
    // An empty or missing help file falls back to the default one.
    if (m_utilities->helpFile.isEmpty() || !QFileInfo::exists(m_utilities->helpFile))
        m_utilities->helpFile = m_utilities->helpFileDef;
    QApplication::setApplicationDisplayName(m_utilities->productName);
    const QString icon = m_utilities->programFolder + QStringLiteral("varnolt.svg");
    if (QFileInfo::exists(icon)) QApplication::setWindowIcon(QIcon(icon));

    // 2. The services, in order, then the connection.
    m_database = std::make_unique<TdtmDatabase>();
    // The operations object is built over the database before the database connects; the accounts
    // receive it later.
    m_operations = std::make_unique<TDatabaseOperations>(*m_database);
    if (!m_database->connect()) {
        m_utilities->showError(shellText(QStringLiteral("DB_CONNECT_ERROR"),
                                       QStringLiteral("The database could not be opened:")) +
                             QLatin1Char(' ') + m_database->connectError());
        return false;
    }
    // unitsMode is read from the database only after a successful connect.
    m_utilities->unitsMode = m_database->unitsMode;
    m_images = std::make_unique<TdtmImages>();
    m_catalogue = std::make_unique<TThemeCatalogue>();
    themeCatalogue = m_catalogue.get();
    m_log = std::make_unique<TUserLog>(m_database.get());
    // With createAnalyser false, m_analyser and lumeriser stay null and the accounts get a null
    // analyser.
    if (createAnalyser) {
        m_analyser = std::make_unique<TLumeriser>();
        lumeriser = m_analyser.get();
    }
    m_accounts = std::make_unique<TUserAccounts>(*m_operations, *m_utilities);
    m_accounts->lumeriser = m_analyser.get();
    m_mainForm = std::make_unique<TfrmMain>(*m_accounts);
    m_mainForm->userLog = m_log.get();
    // Registrars run before updateSections, so the sections can see every registered frame.
    for (const auto& registerScreens : screenRegistrars) registerScreens(*m_mainForm);
    m_mainForm->updateSections();
    m_sound = std::make_unique<TfrmSound>();
    frmSound = m_sound.get();
    return true;
}

void TVarnoltProgram::showMainWindow() {
    if (!m_mainForm) return;
    m_mainForm->resize(950, 700);
    m_mainForm->showMaximized();
}

TVarnoltProgram::~TVarnoltProgram() {
    // The main window closes first, while the accounts, log and database it uses still exist.
    if (m_mainForm && m_mainForm->isVisible()) m_mainForm->close();
    m_mainForm.reset();
    frmSound = nullptr;
    if (m_sound) m_sound->formClose();
    m_sound.reset();
    m_accounts.reset();
    lumeriser = nullptr;
    m_analyser.reset();  // waits for a model load, then releases the engine
    // userLog is cleared only if it points at this program's log.
    if (userLog == m_log.get()) userLog = nullptr;
    m_log.reset();
    themeCatalogue = nullptr;
    m_catalogue.reset();
    m_images.reset();
    m_operations.reset();
    if (m_database) m_database->disconnect();
    m_database.reset();
    m_utilities.reset();
    // The navigation state is reset to its default, so a later program in the same process starts
    // from scratch.
    navigation = TNavigationState{};
}
