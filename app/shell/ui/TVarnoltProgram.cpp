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

TVarnoltProgram::TVarnoltProgram(const QStringList& arguments_) : arguments(arguments_) {}

bool TVarnoltProgram::Start() {
    // 1. The configuration module and the start-up check.
    utilities = std::make_unique<TdtmUtilities>();
    utilities->Utf8Text = true;
    utilities->AudioOutputProbe = [] { return !QMediaDevices::audioOutputs().isEmpty(); };
    utilities->DebugMode =
        !arguments.isEmpty() && arguments.first().toUpper() == QLatin1String("DEBUG");
    if (!utilities->StartupCheck()) return false;

    // Language and skin; a first start without a chosen language takes English.
    if (utilities->LanguageCh == QLatin1String("NONE")) {
        utilities->LanguageCh = QStringLiteral("ENGLISH");
        utilities->WriteConfiguration();
    }
    utilities->LoadLanguage();
    utilities->LoadSkin();
    if (utilities->HelpFile.isEmpty() || !QFileInfo::exists(utilities->HelpFile))
        utilities->HelpFile = utilities->HelpFileDef;
    QApplication::setApplicationDisplayName(utilities->ProductName);
    const QString icon = utilities->ProgramFolder + QStringLiteral("varnolt.svg");
    if (QFileInfo::exists(icon)) QApplication::setWindowIcon(QIcon(icon));

    // 2. The services, in order, then the connection.
    database = std::make_unique<TdtmDatabase>();
    operations = std::make_unique<TDatabaseOperations>(*database);
    if (!database->Connect()) {
        utilities->ShowError(ShellText(QStringLiteral("DB_CONNECT_ERROR"),
                                       QStringLiteral("The database could not be opened:")) +
                             QLatin1Char(' ') + database->ConnectError());
        return false;
    }
    utilities->UnitsMode = database->UnitsMode;
    images = std::make_unique<TdtmImages>();
    catalogue = std::make_unique<TThemeCatalogue>();
    themeCatalogue = catalogue.get();
    log = std::make_unique<TUserLog>(database.get());
    if (CreateAnalyser) {
        analyser = std::make_unique<TLumeriser>();
        lumeriser = analyser.get();
    }
    accounts = std::make_unique<TUserAccounts>(*operations, *utilities);
    accounts->Lumeriser = analyser.get();
    mainForm = std::make_unique<TfrmMain>(*accounts);
    mainForm->UserLog = log.get();
    for (const auto& registerScreens : ScreenRegistrars) registerScreens(*mainForm);
    mainForm->UpdateSections();
    sound = std::make_unique<TfrmSound>();
    frmSound = sound.get();
    return true;
}

void TVarnoltProgram::ShowMainWindow() {
    if (!mainForm) return;
    mainForm->resize(950, 700);
    mainForm->showMaximized();
}

TVarnoltProgram::~TVarnoltProgram() {
    if (mainForm && mainForm->isVisible()) mainForm->close();
    mainForm.reset();
    frmSound = nullptr;
    if (sound) sound->FormClose();
    sound.reset();
    accounts.reset();
    lumeriser = nullptr;
    analyser.reset();  // waits for a model load, then releases the engine
    if (userLog == log.get()) userLog = nullptr;
    log.reset();
    themeCatalogue = nullptr;
    catalogue.reset();
    images.reset();
    operations.reset();
    if (database) database->Disconnect();
    database.reset();
    utilities.reset();
    Navigation = TNavigationState{};
}
