/*
 * Defines the shared navigation state and three service pointers, which stay null until start-up
 * sets them.
 */
#include "shell/ui/ShellState.h"

TNavigationState navigation;
TLumeriser* lumeriser = nullptr;
TThemeCatalogue* themeCatalogue = nullptr;
TfrmSound* frmSound = nullptr;
