#include "ui/panels/KRSequencerPanel.h"

KRSequencerPanel::KRSequencerPanel(KRManager& managerToUse)
    : KRPlaceholderPage(managerToUse, "KRSequencerPanel")
{
}
