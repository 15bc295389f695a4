#include "content/snippets.h"
