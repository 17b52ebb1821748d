// The program's two global records, defined once: the Simulation that owns
// every particle, spring and parameter, and the view state of the main window.
#include "app/globals.h"

Simulation simulation;
ViewState viewState;
