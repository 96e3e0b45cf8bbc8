// Exported from libondrivo.so: default visibility (everything else is hidden,
// and the version script keeps only the ondrivo_ names).
#pragma once

#define ONDRIVO_EXPORT extern "C" __attribute__((visibility("default")))

// Another name for the function `target` of this unit: the same address.
#define ONDRIVO_ALIAS_OF(target) __attribute__((alias(target)))
