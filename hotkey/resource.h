// Resource ids of Panelhop Key. The messages take %1 the key text, %2 the settings file and
// %3 the default key.
#pragma once

#define IDS_CAPTION 101
#define IDS_KEY_TAKEN 102
#define IDS_KEY_INVALID 103
#define IDS_KEY_RESERVED 104
