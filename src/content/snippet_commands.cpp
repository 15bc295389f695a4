#include "app/builder.h"

namespace pagewright {

void ProfessionalHTMLBuilder::add_form() {}
void ProfessionalHTMLBuilder::add_p() {}
void ProfessionalHTMLBuilder::add_list() {}
void ProfessionalHTMLBuilder::add_radio() {}
void ProfessionalHTMLBuilder::add_check() {}
void ProfessionalHTMLBuilder::add_hero() {}
void ProfessionalHTMLBuilder::add_h1() {}
void ProfessionalHTMLBuilder::add_h2() {}
void ProfessionalHTMLBuilder::add_h3() {}
void ProfessionalHTMLBuilder::add_nav() {}
void ProfessionalHTMLBuilder::add_img_local() {}
void ProfessionalHTMLBuilder::add_footer() {}
void ProfessionalHTMLBuilder::add_custom_button() {}
void ProfessionalHTMLBuilder::add_dynamic_pricing() {}
void ProfessionalHTMLBuilder::add_table() {}
void ProfessionalHTMLBuilder::add_columns() {}
void ProfessionalHTMLBuilder::add_plain_columns() {}
void ProfessionalHTMLBuilder::add_columns_with_divider() {}

} // namespace pagewright
