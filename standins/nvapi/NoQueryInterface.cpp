// A library called nvapi64.dll that lacks nvapi_QueryInterface: Switch must treat it as no NVAPI.
#include <windows.h>

extern "C" int __cdecl nvapi_Unrelated()
{
    return 0;
}
