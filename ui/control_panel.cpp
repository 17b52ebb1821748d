// Placeholder until the panel lands: the two checkboxes hold their initial
// values ("Enable" clear, "Cube Mapping" ticked) and nothing is drawn.
#include "ui/control_panel.h"

void createControlPanel(int) {}
void controlCallback(int) {}
int enableCheckboxValue() { return 0; }
int cubeMappingCheckboxValue() { return 1; }
void drawControlPanel() {}
