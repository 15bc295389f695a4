#include "editor/highlight_scan.h"
