// The game camera object. Its settings are not built yet: the field of view
// answers the default the settings will start from.
#include "Game/Camera/GmCamStateApi.h"

float GmCamGetFovSetting() { return GM_CAM_FOV_DEFAULT; }
