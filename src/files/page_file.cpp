#include "files/page_file.h"
