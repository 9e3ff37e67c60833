// Resource ids of Pivra.
#pragma once

#define IDS_APP_TITLE 103
#define IDC_PIVRA 109
