// The form registry: every live translatable form, in order of construction.
// It never owns the forms; each form takes itself out when it goes.
#pragma once

class pList;
class TObject;

// The registry, between the unit's initialisation and finalisation.
pList* FormRegistry();
// Appends the form unless it is there already.
void RegisterForm(TObject* form);
void UnregisterForm(TObject* form);

void MasterWinInitialization();
// Lets go of any forms still registered, without freeing them.
void MasterWinFinalization();
