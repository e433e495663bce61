#include "ui/panels/KRControlPanel.h"

KRControlPanel::KRControlPanel(KRManager& managerToUse) : KRPlaceholderPage(managerToUse, "KRControlPanel") {}
