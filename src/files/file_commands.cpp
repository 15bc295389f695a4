#include "app/builder.h"

namespace pagewright {

void ProfessionalHTMLBuilder::open_file() {}
void ProfessionalHTMLBuilder::save() {}
void ProfessionalHTMLBuilder::preview() {}
void ProfessionalHTMLBuilder::open_resource() {}

} // namespace pagewright
