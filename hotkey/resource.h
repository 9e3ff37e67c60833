// Resource ids of Panelhop Key.
#pragma once

#define IDS_CAPTION 101
#define IDS_KEY_TAKEN 102
#define IDS_KEY_INVALID 103
