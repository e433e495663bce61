#include "library/KRLibraryPanel.h"

KRLibraryPanel::KRLibraryPanel(KRManager& managerToUse) : KRPlaceholderPage(managerToUse, "KRLibraryPanel") {}
