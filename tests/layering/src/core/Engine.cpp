// An engine file that reaches into the editor side: the check refuses it.

#include "editor/Look.h"
