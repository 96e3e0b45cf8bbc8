// Exported from ondrivo.dll: only what is marked dllexport is in its export
// table (with one marked, the linker exports nothing else).
#pragma once

#define ONDRIVO_EXPORT extern "C" __declspec(dllexport)
