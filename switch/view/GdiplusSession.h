// GDI+ draws only what GDI cannot: PNG artwork (the scalings above 100 %) and the resolution text.
// The library is delay-loaded and started when first needed, so a start whose first frame has
// neither never loads it, nor the COM libraries it imports.
#pragma once

// Starts GDI+ on the first call; true while it runs. A failed start is not tried again.
bool StartGdiplus();

// After the message loop: shuts GDI+ down if it was started.
void ShutdownGdiplus();
