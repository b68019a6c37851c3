#include "shell/ui/ShellState.h"

TNavigationState Navigation;
TLumeriser* lumeriser = nullptr;
TThemeCatalogue* themeCatalogue = nullptr;
TfrmSound* frmSound = nullptr;
