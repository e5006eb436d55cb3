/*
 * Holds the forms in one global list; outside its lifetime registering and unregistering do
 * nothing.
 */
#include "framework/MasterWin.h"

#include "framework/Lister.h"

namespace {
pList* registry = nullptr;
}

pList* FormRegistry() { return registry; }

void RegisterForm(TObject* form)
{
    if (registry && registry->IndexOf(form) == -1) registry->Add(form);
}

void UnregisterForm(TObject* form)
{
    if (registry) registry->Remove(form);
}

void MasterWinInitialization() { registry = new pList; }

void MasterWinFinalization()
{
    if (!registry) return;
    // Empties the list first, because freeing it would free the forms still in it.
    registry->RemoveAll();
    FreeAndNil(registry);
}
