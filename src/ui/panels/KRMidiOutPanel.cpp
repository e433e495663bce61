#include "ui/panels/KRMidiOutPanel.h"

KRMidiOutPanel::KRMidiOutPanel(KRManager& managerToUse) : KRPlaceholderPage(managerToUse, "KRMidiOutPanel") {}
