// Resource ids of the view tests; clear of Switch's own ids.
#pragma once

#define IDB_TEST_KEYED 900
#define IDB_TEST_DAMAGED 901
