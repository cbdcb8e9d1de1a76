// An engine file that stays in its layer.

#include "Engine.h"
