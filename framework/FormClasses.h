// The classes the programs' forms are made of, registered with the class
// library's reader for the tools and tests that read those forms outside a
// program: the class library's controls, the docking pack's control and the
// editor pack's edit. A program registers them itself, unit by unit, in its
// start-up order (app/CMakeLists.txt).
#pragma once

void RegisterFormClasses();
