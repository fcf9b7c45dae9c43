// The display settings every display variant shares.
#include <cstdint>

#include "display/display.h"

int DisplayLevel = 0;
int SpeedLevel = 0;
int ZoomLevel = 0;
int EventInterval = 10000;
int64_t CyclesPerPixel = INT64_MAX;
int WarriorColour[MAX_WARRIORS] = {};
int WarriorDeathColour[MAX_WARRIORS] = {};
int OutputWarrior = 0;
int NTextPanels = 1;
int CurrentPanel = 1;
