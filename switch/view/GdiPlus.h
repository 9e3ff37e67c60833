// GDI+ needs min and max, which NOMINMAX takes away from the Windows headers.
#pragma once

#include <windows.h>

#include <algorithm>
using std::max;
using std::min;
#include <objidl.h>
#include <gdiplus.h>
