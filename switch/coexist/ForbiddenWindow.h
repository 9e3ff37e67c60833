// Refusal to switch while a program listed in Switch.ini has a top-level window.
#pragma once

// 1 when no listed window exists (switching may go on), 0 when one does. Reads the list anew
// from the current settings path on every call.
int CheckForbiddenWindow();
