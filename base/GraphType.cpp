/*
 * Holds one process-wide screen density, kDefaultPixelsPerInch until the setter replaces it.
 */
#include "base/GraphType.h"

namespace {
int screenPixelsPerInch = kDefaultPixelsPerInch;
}  // namespace

int ScreenPixelsPerInch() { return screenPixelsPerInch; }
void SetScreenPixelsPerInch(int pixelsPerInch) { screenPixelsPerInch = pixelsPerInch; }
