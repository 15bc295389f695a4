#include "content/multi_input_dialog.h"
