// The program's four windows, made in their order and kept for the whole run: the main window,
// the pattern window (which owns the picture and the engine), the name dialog and the about
// box. The program entry and the tests make them the same way. User-interface thread only.
#pragma once

#include "app/Unit1.h"
#include "app/UnitAbout.h"
#include "app/UnitCnfName.h"
#include "app/UnitPattern.h"

struct TForms {
    TForms();
    TForm1 Form1;
    TFormPattern FormPattern;
    TFormCnfName FormCnfName;
    TFormAbout FormAbout;
};
