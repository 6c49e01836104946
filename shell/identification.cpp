#include "shell/identification.h"

const char identification[] =
    "@(#)Virturl disk file maker for Vemix(98,98/AT,MS-DOS,etc.) Quillet Version 0.33\n"
    "Written by the quillet developers; free to copy and share.\n";
