// Loading of a vendor's driver library by full path: the program's own folder first (an install
// beside a replacement), then the system folder, where the driver puts it. Never the current
// folder or PATH, where anyone could plant a library of that name. A full path works on every
// Windows version; the LOAD_LIBRARY_SEARCH_* flags need Windows 8, or Windows 7 with KB2533623.
#pragma once

#include "switch/common/UniqueHandle.h"

// The library, or an empty handle when neither folder holds one that loads.
UniqueModule LoadVendorLibrary(const wchar_t* fileName);
