/*
 * Publishes a menu item's Caption and Hint as properties, and registers the class at
 * initialisation until finalisation takes it out again.
 */
#include "platform/Menus.h"

#include "base/ClassDecl.h"

const TClassInfo& TMenuItem::StaticClass()
{
    static const TClassInfo info = TClassDecl<TMenuItem>("TMenuItem")
        .Str<&TMenuItem::Caption, &TMenuItem::SetCaption>("Caption")
        .Str<&TMenuItem::Hint, &TMenuItem::SetHint>("Hint");
    return info;
}

void MenusInitialization() { RegisterClass(&TMenuItem::StaticClass()); }
void MenusFinalization() { UnRegisterClass(&TMenuItem::StaticClass()); }
