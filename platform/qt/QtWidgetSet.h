// The Qt 6 Widgets backend of the class library: peers are QWidgets, the
// event loop is Qt's. Nothing outside this folder sees Qt.
#pragma once

// Unit entries: the backend comes up before the application object exists.
void QtWidgetSetInitialization();
void QtWidgetSetFinalization();
