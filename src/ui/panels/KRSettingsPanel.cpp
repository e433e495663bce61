#include "ui/panels/KRSettingsPanel.h"

KRSettingsPanel::KRSettingsPanel(KRManager& managerToUse) : KRPlaceholderPage(managerToUse, "KRSettingsPanel")
{
}
