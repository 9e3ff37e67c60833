// Resource ids of the uninstaller.
#pragma once

#define IDS_UNINSTALL_CAPTION 101
#define IDS_UNINSTALL_CONFIRM 102
#define IDS_UNINSTALL_DONE 103
#define IDS_UNINSTALL_AT_RESTART 104
#define IDS_UNINSTALL_STAYS 105 // %1 what stays, %2 Windows' reason
#define IDS_UNINSTALL_NEEDS_ADMIN 106
