// The program's windows, created once by the main block and living until the
// program ends; every window reaches the others through these.
#pragma once

class TForm1;
class TAboutBox;
class TForm3;
class TForm5;

extern TForm1* Form1;
extern TAboutBox* AboutBox;
extern TForm3* Form3;
extern TForm5* Form5;
