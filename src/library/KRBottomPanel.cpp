#include "library/KRBottomPanel.h"

KRBottomPanel::KRBottomPanel(KRManager& managerToUse) : KRPlaceholderPage(managerToUse, "KRBottomPanel") {}
