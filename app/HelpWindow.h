// The program's help, shown at its contents page. User-interface thread only.
#pragma once

class QWidget;

void ShowHelpContents(QWidget* owner);
