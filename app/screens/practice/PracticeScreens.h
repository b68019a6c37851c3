// Plugs the practice screens into the main window: the theme chooser ("fmeThemes") and the
// practice list ("fmeSpeech"), with the destinations that open them.
#pragma once

class TfrmMain;

// Call once after the main window exists (TVarnoltProgram::Start). The screens take the
// program's analyser client and sound player when they are made.
void registerPracticeScreens(TfrmMain& main);
