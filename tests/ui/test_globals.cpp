// The program's two global records, which the control panel and the
// recording use; the program itself defines them in its entry file.
#include "app/globals.h"

Simulation simulation;
ViewState viewState;
