/*
 * Returns the key text compiled in through the VELTRIN_MANIFEST_KEY macro.
 */
#include "signing/manifest_key_text.h"

std::string_view ManifestKeyText() { return VELTRIN_MANIFEST_KEY; }
