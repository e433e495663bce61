#include "ui/panels/KRHeaderPanel.h"

KRHeaderPanel::KRHeaderPanel(KRManager& managerToUse) : KRPlaceholderPage(managerToUse, "KRHeaderPanel") {}
