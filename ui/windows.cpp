/*
 * Defines the shared window pointers, null until the windows are assigned.
 */
#include "windows.h"

TForm1* Form1 = nullptr;
TAboutBox* AboutBox = nullptr;
TForm3* Form3 = nullptr;
TForm5* Form5 = nullptr;
