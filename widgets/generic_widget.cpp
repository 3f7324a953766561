/*
 * Derives a panel's form name from its short name and loads that form into the panel.
 */
#include "widgets/generic_widget.h"

#include "widgets/form_loader.h"

#include <cctype>

namespace selkora {

std::string short_name_of(const std::string& class_name) {
    std::string name;
    for (std::size_t i = 0; i < class_name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(class_name[i]);
        // "QFileItem" gives "q_file_item", since no underscore goes before the first letter.
        if (i > 0 && std::isupper(c))
            name += '_';
        name += static_cast<char>(std::tolower(c));
    }
    return name;
}

GenericWidget::GenericWidget(Instrument& instrument, const std::string& short_name, QWidget* parent)
    : QWidget(parent), instrument_(instrument) {
    // "file_explorer_widget" loads "widget_file_explorer.ui".
    const std::string stem =
        short_name.substr(0, short_name.size() - std::string("_widget").size());
    load_form(this, QString::fromStdString("widget_" + stem + ".ui"));
}

} // namespace selkora
