/*
 * Constructs Form1 first, since the others take it, then passes it their addresses.
 */
#include "app/Forms.h"

TForms::TForms() : FormPattern(Form1, Form1.ScreenSize), FormCnfName(&Form1), FormAbout(&Form1) {
    Form1.SetForms(&FormPattern, &FormCnfName, &FormAbout);
}
