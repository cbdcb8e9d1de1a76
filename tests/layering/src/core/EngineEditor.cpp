// The editor-side file of an engine class: allowed to include the editor.

#include "editor/Look.h"
