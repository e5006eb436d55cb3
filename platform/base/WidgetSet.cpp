/*
 * Keeps one program-wide pointer to the active widget set, without owning it.
 */
#include "WidgetSet.h"

namespace {
TWidgetSet* current = nullptr;
}

TWidgetSet* WidgetSet() { return current; }
void SetWidgetSet(TWidgetSet* widgetSet) { current = widgetSet; }
